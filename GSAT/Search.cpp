// The restart loop: tries of local search, each from a generated assignment,
// flipping one variable at a time for a bounded number of flips.
#include <cstring>

#include "CFormula.h"

namespace {

inline uint32_t occurrencesOf(const Problem& pb, uint32_t v) {
    if (v == 0) return 0;
    const Literal l = static_cast<Literal>(v);
    return pb.varMap.count(l) + pb.varMap.count(-l);
}

}  // namespace

// What a step of `heuristic` costs in the pacer's units beyond its flip: a
// pass over every variable for the choices that scan them, a false clause's
// literals and their scores for the others; and what a visited occurrence
// costs in the flip (with the best-gain tree, an update of it).
CFormula::StepWork CFormula::stepWork(int heuristic) const {
    const uint64_t clauseWork =
        4 * (problem->fStats.nLits / (problem->nbClausesRead() + uint64_t{1}) + 1);
    const uint64_t all = 2 * uint64_t{nVars};
    const bool scans = state.scansForBest();
    switch (heuristic) {
        case FIRST_BEST:
        case RND_BEST:
            return {scans ? all : 64, scans ? 1u : 16u};
        case GSAT_WSAT:
            return {scans ? all : 64 + clauseWork, scans ? 1u : 16u};
        case RND_DIST:
        case RND_GREEDY:
            return {all, 16};
        case RND:
            return {1, 1};
        default:
            return {clauseWork, 1};
    }
}

// The best-gain tree of the mixed heuristics is built on the first flip that
// needs it.
unsigned CFormula::trackFor(int heuristic) const {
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
            return SearchState::BREAK |
                   (unorderedFalseClauses ? SearchState::FALSE_LIST : SearchState::FALSE_SET);
        case NOVELTY_PLUS:
            return SearchState::MAKE | SearchState::FALSE_LIST;
        case WALK_SAT_LM:
            return SearchState::FALSE_LIST;  // make counts on demand, for ties only
        default:
            return 0;  // RND, and unknown heuristics that flip nothing
    }
}

// The flips of one try: the step (choose, flip, count and, when the tries
// keep the best assignment, keep it: a branch the compiler settles, so that
// the other tries pay nothing for it), until the formula is satisfied (true),
// maxTry flips are made or the stop poll says so (false; `stopped`).
template <bool kKeepBest>
bool CFormula::flipsOfATry(int maxTry, int heuristic) {
    const StepWork work = stepWork(heuristic);
    for (int j = 0; j < maxTry; ++j) {
        const uint32_t v = static_cast<uint32_t>(chooseFlip(heuristic));
        state.flip(v);
        ++nbFlips;
        if constexpr (kKeepBest) {
            best->flipped(v);
            best->reached(fVars.data(), state.nbFalse());
        }
        if (state.nbFalse() == 0) break;
        if (pollAfterFlip(work.choice + work.perOccurrence * occurrencesOf(*problem, v))) {
            stopped = true;
            return false;
        }
    }
    nbSatisfiedClausesSolve = state.nbSatisfied();
    return state.nbFalse() == 0;
}

bool CFormula::startGSAT(int iterations, int maxTry, int fillMethod, int hMethod) {
    stopped = false;
    if (!isSearchable()) return false;  // no problem line: no assignment to search
    const bool keeping = keepBest || restartFromBest;
    if (keeping && !best) {
        best = std::make_unique<BestAssignment>();
        best->resize(nVars);
    }
    for (int i = 0; i < iterations; ++i) {
        const int fMethod = fillMethod == -1 ? getRandomMethod() : fillMethod;
        ++ite;
        lastFillMethod = static_cast<uint32_t>(fMethod);
        const int heuristic = hMethod == -1 ? getRandomHeuristic() : hMethod;
        lastHeuristic = static_cast<uint32_t>(heuristic);
        if (restartFromBest && best->fewestFalse() != UINT32_MAX)
            std::memcpy(fVars.data(), best->assignment(), nVars);
        else
            arrayFiller->fillArray(static_cast<FillMethod>(fMethod));
        countsInChecking = false;
        // The start is polled too: on a large formula it is the longest step.
        // Its polls read no count of false clauses until the count is whole.
        stateEvaluated = false;
        stateEvaluated = !pacer.spend(nVars) && state.evaluate(trackFor(heuristic), &pacer);
        if (!stateEvaluated) {
            stopped = true;
            return false;
        }
        nbSatisfiedClausesFill = state.nbSatisfied();
        if (keeping) best->startTry(fVars.data(), state.nbFalse());
        if (state.nbFalse() == 0) return true;
        // Configuration checking keeps its own ages: no flip stamps.
        if (heuristic >= NOVELTY_PLUS && heuristic <= kLastHeuristic && heuristic != CC_SWT)
            prepareTry(heuristic);
        const bool solved = heuristic == CC_SWT
                                ? configurationCheckingTry(maxTry, keeping ? best.get() : nullptr)
                            : keeping ? flipsOfATry<true>(maxTry, heuristic)
                                      : flipsOfATry<false>(maxTry, heuristic);
        if (solved) return true;
        if (stopped) return false;
    }
    return false;
}
