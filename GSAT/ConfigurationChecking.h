#ifndef GSAT_CONFIGURATIONCHECKING_H
#define GSAT_CONFIGURATIONCHECKING_H

#include <cstdint>

#include "Knobs.h"
#include "PodVector.h"
#include "Problem.h"
#include "Random.h"

// Configuration checking with aspiration over clause weights smoothed by the
// SWT scheme, for structured formulas: the strategy of Cai and Su's CCAnr
// (Cai and Su 2013, "Local search for Boolean satisfiability with
// configuration checking and subscore"; SWT from their Swcc, "Configuration
// checking with aspiration in local search for SAT", 2012).
//
// Its own bookkeeping over a shared Problem, apart from SearchState because
// its scores are weighted:
//   trueCount[c]  distinct true literals of clause c (a tautology: 1, never updated)
//   critical[c]   XOR of the variables of those literals (the critical one at count 1)
//   weight[c]     clause weight, 1 at the start of a try
//   score[v]      weight of the false clauses holding v minus the weight of
//                 the clauses whose only true literal is v's: the weighted
//                 gain of flipping v
//   changed[v]    the configuration check: 1 when a variable sharing a
//                 clause with v was flipped since v's last flip
//   heap          the variables of positive score (only a variable in a false
//                 clause can have one), a binary heap in the order of the
//                 choice: configuration changed first, then higher score,
//                 then older (smaller stamp), then smaller index; heapPos[v]
//                 is v's place, kAbsent outside. Every score, stamp or check
//                 change restores the order along one path, so that a choice
//                 reads the top instead of scanning the candidates.
//   falseList     the false clauses, unordered (falsePos: positions), O(1) updates
//   stamp[v]      the step of v's last flip (its age)
struct CheckingParameters {
    // SWT: when the mean clause weight exceeds `threshold`, every weight
    // becomes keep * w + (1 - keep) * mean (Swcc's gamma = 300, rho = 0.3).
    double threshold = knobRow(SWT_THRESHOLD).byDefault;
    double keep = knobRow(SWT_KEEP).byDefault;
    // In a local minimum, the variable of the random false clause flipped
    // longest ago (Swcc's diversification) rather than its best.
    bool walkOldest = knobRow(OLDEST_WALK).byDefault != 0;
};

class ConfigurationChecking {
  public:
    void setParameters(const CheckingParameters& p) { parameters = p; }

    void attach(const Problem& problem, bool* assignment);
    // Everything from the assignment, weights reset to 1, every variable
    // allowed by the configuration check.
    void start();
    // The variable to flip next (0 when the false clause drawn is empty).
    uint32_t choose(RandomEngine& engine);
    void flip(uint32_t v);
    uint32_t nbFalse() const { return nFalse; }
    // Recounts everything; empty when it agrees, else what differs (tests only).
    const char* checkInvariants() const;

    int64_t scoreOf(uint32_t v) const { return score[v]; }
    uint32_t weightOf(uint32_t c) const { return weight[c]; }
    bool configurationChanged(uint32_t v) const { return changed[v] != 0; }

  private:
    void addScore(uint32_t v, int64_t delta);
    // v's configuration changed: it may move again.
    void markChanged(uint32_t v);
    bool ranksBefore(uint32_t a, uint32_t b) const;
    void siftUp(uint32_t i);
    void siftDown(uint32_t i);
    void heapRemove(uint32_t v);
    void rebuildHeap();
    void increaseWeights();
    void recomputeScores();
    bool isTrue(Literal l) const { return assignment[l < 0 ? -l : l] != (l < 0); }

    CheckingParameters parameters;
    const Problem* problem = nullptr;
    bool* assignment = nullptr;
    uint32_t nVars = 0;
    uint32_t nRead = 0;
    uint32_t nFalse = 0;
    uint64_t step = 0;
    uint64_t totalWeight = 0;  // over the clauses that are not tautologies
    uint32_t nWeighted = 0;    // those clauses
    PodVector<uint32_t> trueCount;
    PodVector<uint32_t> critical;
    PodVector<uint32_t> weight;
    PodVector<int64_t> score;
    PodVector<uint8_t> changed;
    PodVector<uint64_t> stamp;
    PodVector<uint32_t> heap, heapPos;
    PodVector<uint32_t> falseList, falsePos;
    static constexpr uint32_t kAbsent = UINT32_MAX;
};

#endif
