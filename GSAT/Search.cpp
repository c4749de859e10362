// The restart loop: tries of local search, each from a generated assignment,
// flipping one variable at a time for a bounded number of flips.
#include "CFormula.h"

namespace {

// What a try must keep up to date for its heuristic's choices (the best-gain
// tree of the mixed heuristics is built on the first flip that needs it).
unsigned trackFor(int heuristic) {
    switch (heuristic) {
        case FIRST_BEST:
        case RND_BEST:
            return SearchState::BEST;
        case RND_DIST:
        case RND_GREEDY:
            return SearchState::MAKE;
        case WALK_SAT:
        case GSAT_WSAT:
            return SearchState::MAKE | SearchState::FALSE_SET;
        case PROB_SAT:
        case WALK_SAT_SKC:
            return SearchState::BREAK | SearchState::FALSE_SET;
        case NOVELTY_PLUS:
        case WALK_SAT_LM:
            return SearchState::FALSE_LIST;
        default:
            return 0;  // RND, and unknown heuristics that flip nothing
    }
}

// Flips between two looks at the stop poll: no clock is read inside a try.
constexpr int kPollInterval = 4096;

}  // namespace

bool CFormula::startGSAT(int iterations, int maxTry, int fillMethod, int hMethod) {
    stopped = false;
    if (!isSearchable()) return false;  // no problem line: no assignment to search
    for (int i = 0; i < iterations; ++i) {
        const int fMethod = fillMethod == -1 ? getRandomMethod() : fillMethod;
        ++ite;
        lastFillMethod = static_cast<uint32_t>(fMethod);
        const int heuristic = hMethod == -1 ? getRandomHeuristic() : hMethod;
        lastHeuristic = static_cast<uint32_t>(heuristic);
        arrayFiller->fillArray(static_cast<FillMethod>(fMethod));
        state.evaluate(trackFor(heuristic));
        nbSatisfiedClausesFill = state.nbSatisfied();
        if (state.nbFalse() == 0) return true;
        if ((heuristic >= NOVELTY_PLUS && heuristic <= kLastHeuristic) ||
            (heuristic == WALK_SAT_SKC && noise < 0))
            prepareTry(heuristic);
        if (heuristic == CC_SWT) {
            if (configurationCheckingTry(maxTry)) return true;
            if (stopped) return false;
            continue;
        }
        for (int j = 0; j < maxTry; ++j) {
            if (j % kPollInterval == 0 && j != 0 && stopPoll()) {
                stopped = true;
                return false;
            }
            state.flip(static_cast<uint32_t>(chooseFlip(heuristic)));
            ++nbFlips;
            if (state.nbFalse() == 0) {
                nbSatisfiedClausesSolve = state.nbSatisfied();
                return true;
            }
        }
        nbSatisfiedClausesSolve = state.nbSatisfied();
    }
    return false;
}
