#include "Race.h"

#include <algorithm>
#include <climits>
#include <new>

#include "Configurations.h"
#include "Portfolio.h"
#include "Report.h"

namespace gsatlib {

SearchOutcome race(const std::shared_ptr<const Problem>& problem, const SearchSettings& s) {
    SearchOutcome outcome;
    Options options;
    options.knobs = SearchKnobs::engineDefaults();
    options.knobs.set(HEURISTIC, s.heuristic);
    options.knobs.set(FILL, s.fill);
    if (s.noise >= 0) options.knobs.set(NOISE, s.noise);
    if (s.probSat.cb > 0) options.knobs.set(CB, s.probSat.cb);
    options.knobs.set(EPS, s.probSat.eps);
    options.knobs.set(GREEDY_FACTOR, s.greedyFactor);
    options.knobs.set(GW_FACTOR, s.gwFactor);
    if (s.flipsPerTry > 0) options.knobs.set(TRY_FLIPS, s.flipsPerTry);
    options.unorderedFalseClauses = true;
    // The library's noise was always WalkSAT/SKC's alone.
    options.skcNoiseOnly = true;
    RaceSettings settings;
    settings.workers = static_cast<int>(std::max(1u, s.threads));
    settings.hasSeed = true;
    settings.seed = s.seed;
    settings.timeLimit = s.timeLimit;
    settings.flipLimit = s.flipLimit;
    settings.stop = s.stop;
    if (s.byShape) {
        // The rows' own parameters, as they always were: the noise of all
        // three walks, probSAT's cb and eps by default.
        SearchKnobs base = options.knobs;
        base.clear(NOISE);
        base.clear(CB);
        base.set(EPS, knobRow(EPS).byDefault);
        for (const Configuration* row :
             chooseConfigurations(shapeOf(*problem), static_cast<unsigned>(settings.workers))) {
            options.knobs = base;
            applyConfiguration(*row, options.knobs);
            if (s.flipsPerTry > 0) options.knobs.set(TRY_FLIPS, s.flipsPerTry);
            options.skcNoiseOnly = false;
            settings.workerOptions.push_back(options);
        }
    } else {
        settings.workerOptions.push_back(options);
    }

    Portfolio portfolio(settings);
    std::string failure;
    if (!portfolio.load(problem, &failure)) {
        outcome.error = failure.empty() ? "the problem cannot be searched" : failure;
        return outcome;
    }
    const bool won = portfolio.solve();
    for (int i = 0; i < settings.workers; ++i) {
        outcome.flips += portfolio.workerFormula(i).getNbFlips();
        outcome.tries += portfolio.workerFormula(i).getNbIterations();
    }
    if (portfolio.startFailed()) {
        outcome.error = portfolio.startError();
    } else if (portfolio.hasInternalError()) {
        outcome.error = portfolio.internalError();
    } else if (won) {
        const int id = portfolio.getResult().threadId;
        const CFormula& w = portfolio.workerFormula(id);
        outcome.solved = true;
        outcome.winner = id;
        outcome.winnerSeed = s.seed + static_cast<uint32_t>(id);
        outcome.model.resize(w.fVars.size());
        std::copy(w.fVars.data(), w.fVars.data() + w.fVars.size(), outcome.model.data());
    }
    return outcome;
}

}  // namespace gsatlib
