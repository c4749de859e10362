#include "Race.h"

#include <algorithm>
#include <climits>
#include <new>

#include "Portfolio.h"
#include "Report.h"

namespace gsatlib {

SearchOutcome race(const std::shared_ptr<const Problem>& problem, const SearchSettings& s) {
    SearchOutcome outcome;
    Options options;
    options.hMethod = s.heuristic;
    options.rndMethod = s.fill;
    options.noise = s.noise;
    options.cb = s.probSat.cb;
    options.eps = s.probSat.eps;
    options.greedyFactor = s.greedyFactor;
    options.gwFactor = s.gwFactor;
    options.maxTry = s.flipsPerTry > 0 ? s.flipsPerTry : INT_MAX;
    options.unorderedFalseClauses = true;
    RaceSettings settings;
    settings.workers = static_cast<int>(std::max(1u, s.threads));
    settings.hasSeed = true;
    settings.seed = s.seed;
    settings.timeLimit = s.timeLimit;
    settings.flipLimit = s.flipLimit;
    settings.stop = s.stop;
    settings.workerOptions.push_back(options);

    Portfolio portfolio(settings);
    std::string failure;
    if (!portfolio.load(problem, &failure)) {
        outcome.error =
            failure.empty() ? "the problem cannot be searched" : withoutErrorPrefix(failure);
        return outcome;
    }
    const bool won = portfolio.solve();
    for (int i = 0; i < settings.workers; ++i) {
        outcome.flips += portfolio.workerFormula(i).getNbFlips();
        outcome.tries += portfolio.workerFormula(i).getNbIterations();
    }
    if (portfolio.startFailed()) {
        outcome.error = withoutErrorPrefix(portfolio.startError());
    } else if (portfolio.hasInternalError()) {
        outcome.error = withoutErrorPrefix(portfolio.internalError());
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
