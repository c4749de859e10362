// gsat-sequential: one solver instance, restarting until the formula is
// satisfied (or until the time limit or a stop signal), one progress line per try.
#include <cstdio>

#include "RunSettings.h"
#include "SingleSearch.h"

namespace {

const ExitStatuses& status = kSequentialStatuses;

int run(int argc, char** argv) {
    RunSettings settings;
    const SettingsResult parsed = sequentialSettings(argc, argv, settings);
    if (!parsed.run) {
        std::fputs(parsed.output.c_str(), stdout);
        return endStatus(status, parsed.outcome);
    }
    GSAT gsat;
    gsat.setOptions(settings.solver);
    LoadMessages said;
    const bool loaded = gsat.initialize(said);
    printLoadMessages(said);
    if (!loaded) {
        std::printf("\n");
        return endStatus(status, Outcome::kRefused);
    }
    printCounts(-1, -1, gsat.getNbVariables(), gsat.getNbClauses());
    SingleSearch search{settings.timeLimit, signalStop(), sequentialProgress()};
    const SingleResult result = searchAlone(gsat, search);
    return endStatus(status, reportSingle(result, *gsat.formula, settings.witness));
}

}  // namespace

int main(int argc, char** argv) {
    return guardedMain(argc, argv, status, run);
}
