// gsat-parallel: a portfolio of solver threads racing on one formula.
#include <cstdio>

#include "Portfolio.h"
#include "RunSettings.h"
#include "SingleSearch.h"

namespace {

const ExitStatuses& status = kPortfolioStatuses;

int run(int argc, char** argv) {
    // Lives until the process exits: the workers' file names point into it.
    static RunSettings settings;
    const SettingsResult parsed = portfolioSettings(argc, argv, settings);
    if (!parsed.run) {
        std::fputs(parsed.usage.c_str(), stderr);
        std::fputs(parsed.output.c_str(), stdout);
        return endStatus(status, parsed.outcome);
    }
    // Never destroyed: the portfolio lives until the process exits.
    Portfolio& portfolio = *new Portfolio(raceSettings(settings, signalStop()));
    LoadMessages said;
    const bool loaded = portfolio.load(said);
    printLoadMessages(said);
    if (!loaded) {
        std::printf("\n");
        return endStatus(status, Outcome::kRefused);
    }
    printCounts(-1, settings.workers, portfolio.getNbVariables(), portfolio.getNbClauses());
    portfolio.solve();
    if (portfolio.startFailed()) {
        std::printf("%s\n", markedError(portfolio.startError()).c_str());
        return endStatus(status, Outcome::kRefused);
    }
    return endStatus(status, reportRace(portfolio.report(), settings.verbose, settings.witness));
}

}  // namespace

int main(int argc, char** argv) {
    return guardedMain(argc, argv, status, run);
}
