#ifndef GSAT_CFORMULA_H
#define GSAT_CFORMULA_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ArrayFiller.h"
#include "BestAssignment.h"
#include "ConfigurationChecking.h"
#include "FillMethod.h"
#include "HeuristicMethod.h"
#include "Knobs.h"
#include "PodVector.h"
#include "Problem.h"
#include "Random.h"
#include "SearchState.h"
#include "StopPoll.h"

// Tuning of the opt-in heuristics.
struct ProbSatParameters {
    float cb = 0.0f;  // 0: the published default for the longest clause
    float eps = static_cast<float>(knobRow(EPS).byDefault);  // polynomial break function only
};

// One problem and the state of one search on it (GSAT: Selman, Levesque and
// Mitchell 1992; WalkSAT: Selman, Kautz and Cohen 1994).
//
// The problem (clauses, occurrence lists, counts, ratios) is immutable and can
// be shared by several formulas; `problem` holds it, with the fields fType,
// fComments, fStats, fPortions, tPortion, nLit, varMap and cFormula. What
// belongs to this search is here: the assignment, the clause states and flip
// scores (kept incrementally by `state`), the random source and the
// statistics of the last try.
class CFormula {
  public:
    // Seeds the engine with the millisecond tick.
    CFormula();
    // Seeds this formula's engine and the filler it creates with `seed`.
    explicit CFormula(uint32_t seed);
    explicit CFormula(const SeedSource& seed);
    ~CFormula();
    CFormula(const CFormula&) = delete;
    CFormula& operator=(const CFormula&) = delete;

    // Searches a problem that is already loaded (shared, read-only). False
    // when its search state cannot be allocated, with the message in
    // `failure` when given. Nothing is printed.
    bool initFormula(std::shared_ptr<const Problem> loaded, std::string* failure = nullptr);

    void setGreedyFactor(float factor) { greedyFactor = factor; }
    void setGWFactor(float factor) { gwFactor = factor; }
    // WalkSAT/SKC's noise; below 0: by the formula's clause lengths.
    void setNoise(float value) {
        noise = value;
        resolveSkcNoise();
    }
    // WalkSATlm's noise; below 0 (the default): by the formula's clause lengths.
    void setWalkSatLmNoise(float value) { lmNoise = value; }
    // Novelty+'s noise; below 0 (the default): adaptive.
    void setNoveltyNoise(float value) { noveltyNoise = value; }
    void setCheckingParameters(const CheckingParameters& p) { checkingParameters = p; }
    // The noise a try of the heuristic uses on this formula (-1: adaptive).
    float noiseFor(int heuristic) const;
    void setProbSatParameters(const ProbSatParameters& parameters);
    // Asked between tries and, through the pacer, as a try works (its start
    // included), about every WorkPacer::kBudget units of work.
    void setStopPoll(StopPoll poll) {
        stopPoll = poll;
        pacer.setPoll(poll);
    }
    // Also poll right after the flip that brings the flip count to `flips`
    // (a race in rounds ends them there); UINT64_MAX: never.
    void setFlipMark(uint64_t flips) { flipMark = flips; }
    // Polls after a flip: at the flip mark, or when the work is spent.
    bool pollAfterFlip(uint64_t work) {
        return nbFlips >= flipMark ? pacer.pollNow() : pacer.spend(work);
    }
    // With true, probSAT and WalkSAT/SKC draw their false clause from an
    // unordered list, kept in O(1) per change, instead of the ordered set
    // (O(log m) per change and per draw) that fixes the order of the clauses
    // their replayed traces draw from. The draw is uniform either way; the
    // search differs, seed for seed. From the next try on.
    void setUnorderedFalseClauses(bool value) { unorderedFalseClauses = value; }

    unsigned int getNbClauses() const { return nClauses; }
    unsigned int getNbVariables() const { return nVars; }
    unsigned int getNbSatisfiedClausesFill() const { return nbSatisfiedClausesFill; }
    unsigned int getNbSatisfiedClausesSolve() const { return nbSatisfiedClausesSolve; }
    unsigned int getHeuristicFill() const { return lastFillMethod; }
    unsigned int getHeuristicSolve() const { return lastHeuristic; }
    unsigned int getNbIterations() const { return ite; }
    // Flips made since construction (for benchmarks and reports).
    uint64_t getNbFlips() const { return nbFlips; }
    // False clauses under the current assignment of the search.
    // False clauses of the current assignment; UINT32_MAX while unknown (a
    // try stopped during its first evaluation).
    uint32_t nbFalseClauses() const {
        if (countsInChecking) return checking->nbFalse();
        return stateEvaluated ? state.nbFalse() : UINT32_MAX;
    }
    // True when the problem line was read, so there is something to search.
    bool isSearchable() const { return problem != nullptr && problem->hasProblemLine; }
    // True when the last startGSAT call ended because the stop poll asked so.
    bool wasStopped() const { return stopped; }

    // Full evaluation of the current assignment: true when every clause is
    // true; clNum receives the number of true clauses.
    bool evalFormula(int& clNum);
    // The same after the caller negated fVars[varIndex].
    bool evalFormulaQ(unsigned int varIndex, int& clNum);
    // Truth value of clause c as last evaluated.
    bool clauseTrue(uint32_t c) const { return state.clauseTrue(c); }

    // Runs up to `iterations` tries of up to `maxTry` flips; fillMethod and
    // hMethod are fixed values or -1 to draw one per try. True when a try
    // satisfied every clause; the assignment is then in fVars.
    bool startGSAT(int iterations, int maxTry, int fillMethod, int hMethod);

    // With true, the tries keep the assignment with the fewest false clauses
    // seen so far, across tries (BestAssignment, at every flip); without, they
    // flip a little faster. From the next try on.
    void setKeepBest(bool value) { keepBest = value; }
    // With true, the best assignment is kept and every try but the first
    // starts from it instead of a fill (the fill method is drawn all the same
    // when it is -1, so the draws do not depend on this choice).
    void setRestartFromBest(bool value) { restartFromBest = value; }
    // The fewest false clauses the tries reached while they kept the best
    // (UINT32_MAX before such a try).
    uint32_t fewestFalse() const { return best ? best->fewestFalse() : UINT32_MAX; }
    // Bytes this formula's search holds now beyond the shared problem
    // (its search state, its own arrays and configuration checking's state),
    // which SearchState::estimatedBytes bounds.
    uint64_t searchBytes() const;
    // Asks the stop poll now (between tries).
    bool stopRequested() const { return stopPoll(); }

    std::shared_ptr<const Problem> problem;
    uint32_t nVars = 0;        // declared variable count plus one
    uint32_t nClauses = 0;     // declared clause count
    PodVector<bool> fVars;     // the current assignment, nVars entries
    PodVector<int> evalArray;  // flip scores of the last evalMove (filled on demand)
    // Until applyKnobs sets them: gsat-sequential's defaults.
    float greedyFactor = static_cast<float>(knobRow(GREEDY_FACTOR).sequentialDefault);
    float gwFactor = static_cast<float>(knobRow(GW_FACTOR).sequentialDefault);
    float noise = static_cast<float>(knobRow(NOISE).sequentialDefault);  // WalkSAT/SKC noise
    std::unique_ptr<ArrayFiller> arrayFiller;
    RandomEngine rndEngine;
    RealDistribution rndReal{0.0f, 1.0f};
    IntDistribution rndMethod{2, 5};
    IntDistribution rndHeuristic{0, 6};
    uint32_t nbSatisfiedClausesFill = 0;
    uint32_t nbSatisfiedClausesSolve = 0;
    uint32_t lastFillMethod = 0;
    uint32_t lastHeuristic = 0;
    uint32_t ite = 0;

  private:
    friend struct CFormulaTestAccess;

    FillMethod getRandomMethod();
    HeuristicMethod getRandomHeuristic();
    bool takeBestChoice();
    bool takeGW();
    void evalMove(int& min, int& max);
    std::vector<int> evalUnsatClause(int clIndex, int& min, int& max);
    int getBestChoice(bool retFirst);
    int scanBestChoice(bool retFirst);
    int getRndBest(bool exponential);
    int getUnsatClause(bool retFirst);
    int walkSatChoice(bool retFirst);
    int randomChoice();
    int probSatChoice();
    int walkSatSkcChoice();
    int noveltyPlusChoice();
    int walkSatLmChoice();
    // Per try, before the first flip of the heuristics from NOVELTY_PLUS on.
    void prepareTry(int heuristic);
    // The flips of one try with the heuristic (Search.cpp).
    template <bool kKeepBest>
    bool flipsOfATry(int maxTry, int heuristic);
    // One try of CC_SWT, which keeps its own weighted state; true when solved.
    // The pacer's units of a step beyond its flip, and of each occurrence the
    // flip visits.
    struct StepWork {
        uint64_t choice;
        uint32_t perOccurrence;
    };
    StepWork stepWork(int heuristic) const;
    bool configurationCheckingTry(int maxTry, BestAssignment* tracker);
    // Clauses flipping v would turn from no true literal to one (make1) and
    // from one to two (make2).
    void makeCounts(uint32_t v, int& make1, int& make2) const;
    // The variable the heuristic flips next (0 when it has no candidate).
    int chooseFlip(int heuristic);
    // Position int(float(count) * r) of one draw r, kept below count.
    uint32_t drawPosition(uint32_t count);
    // A false clause chosen uniformly (one draw unless there is one), or -1:
    // from the unordered list when the try keeps it, else from the ordered set.
    int randomFalseClause();
    // What a try keeps up to date for the heuristic's choices.
    unsigned trackFor(int heuristic) const;

    SeedSource fillerSeed;
    SearchState state;
    StopPoll stopPoll;
    WorkPacer pacer;
    uint64_t flipMark = UINT64_MAX;
    // The false count lives in the checking state (a configuration-checking
    // try is running or was cut short) or is unknown (an evaluation was).
    bool countsInChecking = false;
    bool stateEvaluated = true;
    ProbSatParameters probSat;
    std::vector<double> probSatWeights;  // f(break) for the break values up to 1023
    bool probSatPolynomial = true;
    double probSatBase = 2.06;
    double probSatWeight(int breaks) const;
    uint64_t nbFlips = 0;
    bool stopped = false;
    bool unorderedFalseClauses = false;
    // Ages and the noise of the strategies from NOVELTY_PLUS on (kept after
    // the members the flip loop of the other heuristics reads).
    float lmNoise = -1.0f;
    float noveltyNoise = -1.0f;
    // Per variable, the step of its last flip, in 32 bits: past 2^32 - 1
    // steps every stamp is brought down by 2^31 (those older than that many
    // steps to 0, as old as can be), so that the order of the last 2^31
    // flips stays exact at a cost of one pass over the variables per 2^31
    // flips.
    PodVector<uint32_t> flipStamp;
    uint64_t flipStep = 0;
    uint32_t stampStep = 0;  // the stamp of the last flip
    void stampFlip(uint32_t v) {
        ++flipStep;
        if (stampStep == UINT32_MAX) lowerStamps();
        flipStamp[v] = ++stampStep;
    }
    void lowerStamps();
    float tryNoise = 0.0f;
    float skcNoise = noise;  // noise, or by clause length when noise < 0 (resolveSkcNoise)
    void resolveSkcNoise() { skcNoise = noiseFor(WALK_SAT_SKC); }
    bool adaptive = false;
    uint64_t adaptStep = 0;   // step of the last noise change
    uint32_t adaptFalse = 0;  // false clauses then
    std::unique_ptr<ConfigurationChecking> checking;
    CheckingParameters checkingParameters;
    bool keepBest = false;
    bool restartFromBest = false;
    std::unique_ptr<BestAssignment> best;  // while the tries keep the best assignment
};

#endif
