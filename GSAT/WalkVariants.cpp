// The strategies outside the replayed mix: Novelty+ with adaptive noise,
// WalkSAT with linear-make tie-breaking, configuration checking with clause
// weights; and the noise they take from the formula's clause lengths. Their
// draws come from the formula's engine, one engine step per draw (Draws.h),
// and their false clauses from the unordered list, which costs O(1) per
// change.
#include <climits>

#include "CFormula.h"
#include "Draws.h"

namespace {

inline uint32_t variableOf(Literal l) {
    return static_cast<uint32_t>(l < 0 ? -l : l);
}

// Mean clause length, rounded: what the noise tables are indexed by (uniform
// random k-SAT has k; a structured formula its typical clause, not its longest).
uint32_t meanClauseLength(const Problem& pb) {
    const uint32_t n = pb.nbClausesRead();
    if (n == 0) return 0;
    return static_cast<uint32_t>((uint64_t{pb.fStats.nLits} * 2 + n) / (2 * uint64_t{n}));
}

// WalkSAT/SKC's noise by clause length. 0.567 is the known optimum for random
// 3-SAT; the values for 5 and 7 were found here by tuning on generated uniform
// random k-SAT near the threshold (bench/noise-tune.sh: 8 formulas x 3 seeds
// of k = 5, 400 variables at ratio 20, noise 0.1 to 0.567: best median flips
// at 0.22; 6 x 3 of k = 7, 150 variables at ratio 80, noise 0.05 to 0.3: most
// solved at 0.05, none with a median under the 4 s cap: SKC is weak there);
// 4 and 6 interpolated, 2 and below as 3.
float skcNoiseFor(uint32_t k) {
    static const float kByLength[] = {0.567f, 0.567f, 0.567f, 0.567f, 0.40f, 0.22f, 0.13f, 0.05f};
    return kByLength[k < 8 ? k : 7];
}

// WalkSATlm's noise by clause length, tuned like SKC's on the same formulas:
// k = 5 best at 0.30 to 0.33 (23 and 22 of 24 solved within 3 s), k = 7 at
// 0.10 to 0.15 (15 of 18 within 4 s); 3 and below as SKC, 4 and 6 interpolated.
float lmNoiseFor(uint32_t k) {
    static const float kByLength[] = {0.567f, 0.567f, 0.567f, 0.567f, 0.43f, 0.30f, 0.21f, 0.12f};
    return kByLength[k < 8 ? k : 7];
}

// Novelty+ (Hoos 1999): the walk probability of its random-walk step.
constexpr double kNoveltyWalk = 0.01;
// Adaptive noise (Hoos 2002, "An adaptive noise mechanism for WalkSAT"):
// without an improvement for theta * m steps the noise rises by (1 - noise) *
// phi; at each improvement it falls by noise * phi / 2.
constexpr double kAdaptTheta = 1.0 / 6.0;
constexpr double kAdaptPhi = 0.2;

// WalkSATlm's linear make, w1 * make1 + w2 * make2 (Cai, Luo and Su 2015,
// "Improving WalkSAT by effective tie-breaking and efficient implementation");
// the weights 3 and 2 here favour make1 and were not tuned.
constexpr int kLmW1 = 3;
constexpr int kLmW2 = 2;

}  // namespace

float CFormula::noiseFor(int heuristic) const {
    const uint32_t k = problem != nullptr ? meanClauseLength(*problem) : 3;
    switch (heuristic) {
        case WALK_SAT_SKC:
            return noise >= 0 ? noise : skcNoiseFor(k);
        case WALK_SAT_LM:
            return lmNoise >= 0 ? lmNoise : lmNoiseFor(k);
        case NOVELTY_PLUS:
            return noveltyNoise;
        default:
            return 0.0f;
    }
}

void CFormula::prepareTry(int heuristic) {
    if (flipStamp.size() != nVars) flipStamp.resize(nVars);
    tryNoise = noiseFor(heuristic);
    adaptive = heuristic == NOVELTY_PLUS && tryNoise < 0;
    if (adaptive) tryNoise = 0.0f;
    adaptStep = flipStep;
    adaptFalse = state.nbFalse();
}

// Novelty+ (Hoos 1999, after Novelty of McAllester, Selman and Kautz 1997):
// in a random false clause, with probability kNoveltyWalk a random variable;
// otherwise the variable of best gain (ties: the one flipped longest ago),
// unless it is the clause's most recently flipped variable, in which case the
// second best with probability noise.
int CFormula::noveltyPlusChoice() {
    if (flipStamp.size() != nVars) prepareTry(NOVELTY_PLUS);     // chosen outside a try
    state.require(SearchState::MAKE | SearchState::FALSE_LIST);  // it reads the gains
    const uint32_t nFalse = state.nbFalse();
    if (nFalse == 0) return 0;
    if (adaptive) {
        const uint64_t m = problem->nbClausesRead();
        if (nFalse < adaptFalse) {
            tryNoise -= static_cast<float>(tryNoise * kAdaptPhi / 2);
            adaptStep = flipStep;
            adaptFalse = nFalse;
        } else if (static_cast<double>(flipStep - adaptStep) > kAdaptTheta * m) {
            tryNoise += static_cast<float>((1 - tryNoise) * kAdaptPhi);
            adaptStep = flipStep;
            adaptFalse = nFalse;
        }
    }
    const uint32_t c = state.falseClauseAt(nFalse == 1 ? 0 : drawBelow(rndEngine, nFalse));
    const Clause clause = problem->distinctLiterals(c);
    if (clause.empty()) return 0;
    uint32_t chosen;
    if (drawChance(rndEngine, kNoveltyWalk)) {
        chosen = variableOf(clause[clause.size() == 1 ? 0 : drawBelow(rndEngine, clause.size())]);
    } else {
        const int* gain = state.gains();
        const uint32_t* age = flipStamp.data();
        auto before = [&](uint32_t a, uint32_t b) {  // a ranks before b
            return gain[a] > gain[b] || (gain[a] == gain[b] && age[a] < age[b]);
        };
        uint32_t best = 0, second = 0, youngest = 0;
        for (Literal l : clause) {
            const uint32_t v = variableOf(l);
            if (youngest == 0 || age[v] > age[youngest]) youngest = v;
            if (best == 0 || before(v, best)) {
                second = best;
                best = v;
            } else if (second == 0 || before(v, second)) {
                second = v;
            }
        }
        chosen = best;
        if (best == youngest && second != 0 && drawChance(rndEngine, tryNoise)) chosen = second;
    }
    stampFlip(chosen);
    return static_cast<int>(chosen);
}

void CFormula::makeCounts(uint32_t v, int& make1, int& make2) const {
    // The literal of v that flipping makes true.
    const Literal made = fVars[v] ? -static_cast<Literal>(v) : static_cast<Literal>(v);
    make1 = make2 = 0;
    for (const uint32_t *it = problem->varMap.begin(made), *e = problem->varMap.end(made); it != e;
         ++it) {
        const uint32_t n = state.trueCount(*it);
        make1 += n == 0;
        make2 += n == 1;
    }
}

// WalkSATlm (Cai, Luo and Su 2015): WalkSAT/SKC in a random false clause,
// the ties of least break broken by the linear make, then by age. Only break
// counts are kept; the make counts of the tied variables are counted from
// their occurrence lists when there is a tie, which costs less than keeping
// every variable's make up to date in every flip.
int CFormula::walkSatLmChoice() {
    if (flipStamp.size() != nVars) prepareTry(WALK_SAT_LM);  // chosen outside a try
    state.require(SearchState::FALSE_LIST);
    const uint32_t nFalse = state.nbFalse();
    if (nFalse == 0) return 0;
    const uint32_t c = state.falseClauseAt(nFalse == 1 ? 0 : drawBelow(rndEngine, nFalse));
    const Clause clause = problem->distinctLiterals(c);
    if (clause.empty()) return 0;
    int least = INT_MAX;
    uint32_t ties = 0;
    for (Literal l : clause) {
        const int b = state.breakOf(variableOf(l));
        if (b < least) {
            least = b;
            ties = 1;
        } else if (b == least) {
            ++ties;
        }
    }
    uint32_t chosen = 0;
    if (least > 0 && drawChance(rndEngine, tryNoise)) {
        chosen = variableOf(clause[clause.size() == 1 ? 0 : drawBelow(rndEngine, clause.size())]);
    } else if (ties == 1) {
        for (Literal l : clause)
            if (state.breakOf(variableOf(l)) == least) chosen = variableOf(l);
    } else {
        int bestMake = INT_MIN;
        for (Literal l : clause) {
            const uint32_t v = variableOf(l);
            if (state.breakOf(v) != least) continue;
            int make1, make2;
            makeCounts(v, make1, make2);
            const int lmake = kLmW1 * make1 + kLmW2 * make2;
            if (lmake > bestMake || (lmake == bestMake && flipStamp[v] < flipStamp[chosen])) {
                bestMake = lmake;
                chosen = v;
            }
        }
    }
    stampFlip(chosen);
    return static_cast<int>(chosen);
}

// The try polls through the pacer as it works (its start and smoothing
// included). Cut short in its start, it leaves the shared state as the try
// found it; cut short later, it leaves the false-clause count to the
// checking state; finished, the shared state follows the assignment again.
bool CFormula::configurationCheckingTry(int maxTry, BestAssignment* tracker) {
    if (!checking) {
        checking = std::make_unique<ConfigurationChecking>();
        checking->attach(*problem, fVars.data());
    }
    ConfigurationChecking& cc = *checking;
    cc.setParameters(checkingParameters);
    cc.setPacer(&pacer);
    // The shared state's clause words are not read until the try ends and
    // evaluates them again: their pages go back before the checking state
    // takes its own.
    state.releaseWords();
    if (!cc.start()) {
        // Nothing flipped: the shared state is whole again, as the try found it.
        state.evaluate(0);
        stopped = true;
        return false;
    }
    countsInChecking = true;
    bool solved = false, halt = false;
    for (int j = 0; j < maxTry; ++j) {
        const uint32_t v = cc.choose(rndEngine);
        if ((halt = cc.halted())) break;
        cc.flip(v);
        ++nbFlips;
        if (tracker != nullptr) {
            tracker->flipped(v);
            tracker->reached(fVars.data(), cc.nbFalse());
        }
        if (cc.nbFalse() == 0) {
            solved = true;
            break;
        }
        if ((halt = cc.halted() || (nbFlips >= flipMark && pacer.pollNow()))) break;
    }
    nbSatisfiedClausesSolve = problem->nbClausesRead() - cc.nbFalse();
    if (!solved && halt) {
        stopped = true;
        return false;
    }
    cc.releasePages();
    state.evaluate(0);
    countsInChecking = false;
    return solved;
}
