#include "Race.h"

#include <algorithm>
#include <climits>
#include <new>

#include "Configurations.h"
#include "Portfolio.h"
#include "Report.h"

namespace gsatlib {

namespace {

// The configurations of a race by shape, worker i running rows[i].
struct ShapeRace {
    std::vector<Configuration> rows;
    int fill = UNIFORM_FILL;
};

bool shapeTry(void* context, int worker, GSAT& gsat, int flips) {
    const ShapeRace& race = *static_cast<const ShapeRace*>(context);
    const Configuration& row = race.rows[static_cast<size_t>(worker)];
    CFormula& f = *gsat.formula;
    if (f.getNbIterations() == 0) {
        applyConfiguration(row, f);
        f.setRestartFromBest(row.restartFromBest);
    }
    return gsat.start(flips);
}

}  // namespace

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
    ShapeRace byShape;
    if (s.byShape) {
        byShape.fill = s.fill;
        byShape.rows =
            chooseConfigurations(shapeOf(*problem), static_cast<unsigned>(settings.workers));
        for (const Configuration& row : byShape.rows) {
            options.knobs.set(HEURISTIC, row.heuristic);
            options.knobs.set(TRY_FLIPS, s.flipsPerTry > 0 ? s.flipsPerTry : row.flipsPerTry);
            settings.workerOptions.push_back(options);
        }
        settings.tryOnce = {&shapeTry, &byShape};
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
