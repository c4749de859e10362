#ifndef GSAT_MAXSATSEARCH_H
#define GSAT_MAXSATSEARCH_H

// Local search for weighted partial MaxSAT with dynamic clause weights.
//
// The search minimises a weighted count of false clauses in which every
// clause has a dynamic weight: hard clauses start at a set weight, soft ones
// at their tuned weight (their weight relative to the average soft weight,
// in set units, at least 1). A step flips the best of a sample of improving
// variables (the oldest among equals); at a local optimum the weights move
// first, with a small probability smoothed (satisfied clauses lose a step)
// and otherwise raised (false hard clauses gain a step, false soft ones a
// set raise, up to a cap), and a variable of a false clause (a hard one while
// any is false) with the best score is flipped. The structures are updated
// per flip in time proportional to the clauses that change state, a raise
// walks only the false clauses below their cap, and the smoothing only the
// clauses above their starting weight.
//
// A search is anytime: every assignment that satisfies the hard clauses and
// costs less than the best so far is kept, and reported through a callback.

#include <cstdint>
#include <functional>
#include <vector>

#include "PodVector.h"
#include "StopPoll.h"
#include "Wcnf.h"

namespace maxsat {

using wcnf::Cost;

// The search's view of a formula: tautologies dropped, literals repeated in a
// clause kept once, empty clauses counted apart. Shared read-only by every
// worker.
struct Instance {
    uint32_t nVars = 0;
    std::vector<int32_t> literals;
    std::vector<uint32_t> start;     // clause c: literals[start[c], start[c + 1])
    std::vector<uint64_t> weight;    // wcnf::kHard or the soft weight
    std::vector<uint32_t> occStart;  // literal l (index 2v + (l < 0)): occurrences [occStart, ...)
    std::vector<uint32_t> occClause;
    uint64_t hardClauses = 0;
    uint64_t softClauses = 0;
    bool emptyHard = false;  // an empty hard clause: no assignment satisfies the hard clauses
    Cost constantCost = 0;   // the empty soft clauses', paid by every assignment
    Cost softTotal = 0;      // all soft weights, the empty ones included

    explicit Instance(const wcnf::Formula& formula) : Instance(formula, {}) {}
    // `stop`, when set, is asked as the instance is built: when it says
    // stop, `stopped` is set and the instance is incomplete (not to search).
    Instance(const wcnf::Formula& formula, const std::function<bool()>& stop);
    bool stopped = false;
    uint32_t clauses() const { return static_cast<uint32_t>(weight.size()); }
};

// What unit propagation on the hard clauses proves: the literals every model
// of the hard clauses makes true (fixed[v]: 1 true, -1 false, 0 free), or
// that there is no such model; and a lower bound on every model's cost, the
// constant cost and the soft clauses the fixed literals falsify.
struct Propagation {
    bool refuted = false;
    std::vector<int8_t> fixed;
    Cost lowerBound = 0;
};
Propagation propagateHard(const Instance& instance);

struct Settings {
    uint64_t seed = 1;
    uint64_t flipLimit = 0;  // 0: none
    unsigned sample = 15;    // improving variables sampled per step
    double smoothProbability = 0.01;
    // Measured with bench/maxsat-bench.sh: soft clauses kept near their tuned
    // weights, in units fine enough to tell weights apart, and hard ones
    // raised as fast, find models where a cap of 1000 tuned weights left hard
    // clauses false for the whole run.
    uint64_t hardIncrement = 10;
    uint64_t hardStart = 10;  // a hard clause's starting weight
    uint64_t softUnit = 10;   // the tuned weight of a soft clause of the average weight
    uint64_t softCap = 3;     // a soft clause's weight stays within this many tuned weights
    // With capByUnit, within softCap times softUnit (the average soft clause's
    // tuned weight) instead, or at its start when that is above.
    bool capByUnit = false;
    // Start a free variable at the value whose literal more hard clauses hold
    // (drawn on a tie); else drawn. Measured: models on files where a drawn
    // start left hard clauses false for the whole run.
    bool hardMajorityStart = true;
    bool softOnlyFeasible = false;  // raise soft clauses only while no hard one is false
    // A false soft clause's raise: 0 its tuned weight, else this. Measured
    // (5 s, the benchmark's 33 files, one search, start by decimation): steps
    // of 1, a tenth of the average tuned weight, against steps of the tuned
    // weight, score 29.2 to 30.3, better on max-cut, random weighted Max-3-SAT
    // and satellite02ac.
    uint64_t softRaise = 1;
    // Polled after every 2^16 units of work (a clause or occurrence
    // visited) and before the first flip; true stops the search.
    std::function<bool()> stop;
    // Called with each new best cost of this search (its model in best()).
    std::function<void(Cost)> improved;
    // When set, the start's values by variable: 1 true, -1 false, 0 drawn.
    std::vector<int8_t> start;
    // A cost no assignment beats: the search ends when it reaches it (the
    // instance's constant cost when lower).
    Cost lowerBound = 0;
};

class Search {
  public:
    Search(const Instance& instance, Settings settings);

    // Searches until the stop poll, the flip limit, or a cost that cannot be
    // beaten (the lower bound).
    void run();

    bool found() const { return foundBest; }
    Cost bestCost() const { return bestSoFar; }                  // the constant cost included
    const std::vector<bool>& best() const { return bestModel; }  // indexed by variable
    uint64_t flips() const { return flipCount; }

    // For tests: the scores, false counts and costs recomputed from the
    // assignment agree with the kept ones.
    bool consistent() const;

  private:
    // A clause's state as every flip of one of its variables reads it: the
    // dynamic weight, the true literals and the xor of their variables.
    struct ClauseState {
        uint64_t weight;
        uint32_t count;
        uint32_t x;
    };
    // What a clause's changes of state read, in one half cache line: its
    // weight in the formula, its place in a false list, its tuned weight
    // (soft) and its variables (for a longer clause, the place of its first
    // literal in the instance).
    static constexpr uint32_t kInline = 3;
    struct ClauseInfo {
        uint64_t weight;  // wcnf::kHard or the soft weight
        uint32_t falsePos;
        uint32_t tuned;
        uint32_t size;
        uint32_t vars[kInline];
    };

    static_assert(sizeof(ClauseInfo) == 32, "two records a cache line");

    template <typename F>
    void forEachVariable(const ClauseInfo& ci, F f) const;
    // False when the stop poll asked to stop before it was done.
    bool initialise(WorkPacer& pacer);
    void flip(uint32_t var);
    uint32_t pickVariable();
    void updateWeights();
    void smooth();
    uint64_t softStep(const ClauseInfo& info) const;
    uint64_t softLimit(const ClauseInfo& info) const;
    uint64_t baseWeight(const ClauseInfo& info) const;
    void raiseWeight(uint32_t c, uint64_t by);
    void addScore(uint32_t var, int64_t delta);
    void setFalse(uint32_t c);
    void setTrue(uint32_t c);
    // A false clause into a list and out of it (its place kept in falsePos).
    void listAdd(PodVector<uint32_t>& list, uint32_t c);
    void listRemove(PodVector<uint32_t>& list, uint32_t c);
    Cost softFalseCost() const { return wideCost ? softFalseWide : Cost{softFalseNarrow}; }
    void keepBest();
    uint64_t draw();
    uint32_t below(size_t n);  // drawn in [0, n), n < 2^32

    const Instance& in;
    Settings settings;
    PodVector<uint8_t> value;  // by variable
    // Per variable: its score (the weight of the clauses a flip makes true
    // less those it makes false) alone, dense, as the samples and the score
    // updates read it; and together what its flip reads and writes: when it
    // was last flipped, where its literals' occurrences start and end in the
    // instance (the positive literal's first), and its place among the
    // improving variables.
    struct VarState {
        uint64_t lastFlip;
        uint32_t occ[3];
        uint32_t goodPos;
        uint64_t pad;  // to half a cache line
    };
    static_assert(sizeof(VarState) == 32, "two records a cache line");
    // The search's arrays are on huge pages where the system gives them
    // (their first large allocation is aligned to one), and sized at the
    // start: the search allocates nothing after it.
    PodVector<int64_t> score;
    PodVector<VarState> vs;
    PodVector<uint32_t> goodVars;  // variables of positive score
    PodVector<ClauseState> cs;
    bool prefetch = false;        // fetch clause records ahead (they exceed the cache)
    PodVector<uint32_t> turning;  // a flip's clauses turning true or false
    PodVector<ClauseInfo> info;
    // The false clauses: the hard ones, the soft ones below their cap (a
    // raise walks only them) and those at it.
    PodVector<uint32_t> falseHard, softBelow, softCapped;
    // The clauses above their starting weight (in no order, each once).
    PodVector<uint32_t> heavy;
    // The weight of the false soft clauses, modulo 2^64; and exact, beside
    // it, when the soft weights sum to 2^64 or more.
    uint64_t softFalseNarrow = 0;
    bool wideCost = false;
    Cost softFalseWide = 0;
    Cost bestSoFar = 0;
    bool foundBest = false;
    std::vector<bool> bestModel;
    uint64_t flipCount = 0;
    uint64_t work = 0;  // memory accesses of the current step, for the stop's pace
    uint64_t rng;
};

}  // namespace maxsat

#endif
