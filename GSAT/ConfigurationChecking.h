#ifndef GSAT_CONFIGURATIONCHECKING_H
#define GSAT_CONFIGURATIONCHECKING_H

#include <cstdint>

#include "Knobs.h"
#include "PodVector.h"
#include "Problem.h"
#include "Random.h"
#include "StopPoll.h"

// Configuration checking with aspiration over clause weights that grow in
// local minima and are scaled down past a threshold of their mean, for
// structured formulas: the strategy of Cai and Su's CCAnr (Cai and Su 2013,
// "Local search for Boolean satisfiability with configuration checking and
// subscore"), with a variant of the SWT scheme of their Swcc
// ("Configuration checking with aspiration in local search for SAT", 2012;
// CheckingParameters).
//
// Its own bookkeeping over a shared Problem, apart from SearchState because
// its scores are weighted. Per clause c, one record (one cache line fetch per
// clause of a flip): a word and the clause's weight (1 at the start of a try).
// The word holds, from its low bits:
//   count         distinct true literals (a tautology: 1, never updated)
//   waiting       how many of its variables wait for the configuration check
//   field         the XOR of the variables of its true literals (the critical
//                 one at count 1); a false clause has none to XOR, and its
//                 field holds its place in the false list instead
// count and waiting take countBits bits each (both are at most the clause's
// distinct literals); the word is 32-bit when the field fits, else 64-bit.
// Per variable v, in one record:
//   score         weight of the false clauses holding v minus the weight of
//                 the clauses whose only true literal is v's: the weighted
//                 gain of flipping v
//   rank          the step of v's last flip (its age; below 2^31, as a try
//                 makes at most INT_MAX flips), with kWaiting set while v
//                 waits: no variable sharing a clause with it was flipped
//                 since its own last flip (the configuration check)
//   heapPos       v's place in the heap, kAbsent outside
// and
//   heap          the variables of positive score, the candidates (only a
//                 variable in a false clause can have one), ranked in the
//                 order of the choice: configuration changed first, then
//                 higher score, then older, then smaller index. Above
//                 kOrderAbove of them they form a binary heap (`ordered`):
//                 every change of a score or a rank restores the order along
//                 one path, and a choice reads the top. Below kOrderBelow
//                 they are an unordered set (O(1) changes) that a choice
//                 scans, which costs less for the few that most steps have.
//   falseList     the false clauses, unordered, O(1) updates
// The heap and the false list grow as they fill; every array is first
// written by the try's start, in the thread that searches.
// A flip reads the literals of a clause only when it turns true or false or
// when another of its variables waits: a waiting variable is released once,
// and its release updates its clauses' counts, which a flip pays for at most
// once on average.
struct CheckingParameters {
    // SWT: when the mean clause weight exceeds `threshold`, every weight w
    // becomes keep * w (at least 1): the mean falls to about keep *
    // threshold and grows again from there. Swcc's rule, keep * w + (1 -
    // keep) * mean (gamma = 300, rho = 0.3), leaves the mean at the threshold
    // and smooths again every few hundred steps. Measured on ccswt in one long
    // try (5 s cap, seeds 1 to 5 on up to 10 files per family, 10 on qg and
    // ais): par16 solved in 7 of 20 runs against 0, flat125 and flat150 in 50
    // of 50 against 44 and 38, flat175 in every run against 15 of 20, ais in
    // 40 of 40 against 34, planted 5-SAT of 300 variables and 6000 clauses in
    // 6 of 10 against 1; qg, blocksworld, logistics, ii, uf250 unchanged (no
    // smoothing before a solution).
    double threshold = knobRow(SWT_THRESHOLD).byDefault;
    double keep = knobRow(SWT_KEEP).byDefault;
    // In a local minimum, the variable of the random false clause flipped
    // longest ago (Swcc's diversification) rather than its best.
    bool walkOldest = knobRow(OLDEST_WALK).byDefault != 0;
};

class ConfigurationChecking {
  public:
    void setParameters(const CheckingParameters& p) { parameters = p; }

    // Sizes the state for the problem (nothing written yet). Throws
    // std::bad_alloc when it cannot be held.
    void attach(const Problem& problem, bool* assignment);
    // The most bytes the state takes for a problem of this shape (its arrays
    // at their largest), and the bytes it holds now.
    static uint64_t estimatedBytes(uint64_t nVars, uint64_t nClauses, uint64_t maxClauseLength);
    uint64_t allocatedBytes() const;
    // Work is counted and polled with the pacer (none: never); once a poll
    // asks to stop, halted() holds, and the state may be left half updated
    // (a start or a smoothing cut short): the try must end. nbFalse() is
    // right after any flip, even then.
    void setPacer(WorkPacer* p) { pacer = p; }
    bool halted() const { return stopAsked; }
    // Everything from the assignment, weights reset to 1, every variable
    // allowed by the configuration check (false: halted on the way).
    bool start() { return wide ? startWith<uint64_t>() : startWith<uint32_t>(); }
    // Gives the pages of the clause and variable records back to the system
    // between tries (the next start writes them all again), so that they and
    // the shared state's clause words are never resident at once. Small
    // arrays are kept.
    void releasePages();
    // The variable to flip next (0 when the false clause drawn is empty).
    uint32_t choose(RandomEngine& engine) {
        return wide ? chooseWith<uint64_t>(engine) : chooseWith<uint32_t>(engine);
    }
    void flip(uint32_t v) { wide ? flipWith<uint64_t>(v) : flipWith<uint32_t>(v); }
    uint32_t nbFalse() const { return nFalse; }
    // Recounts everything; empty when it agrees, else what differs (tests only).
    const char* checkInvariants() const {
        return wide ? checkWith<uint64_t>() : checkWith<uint32_t>();
    }

    int64_t scoreOf(uint32_t v) const { return vars[v].score; }
    uint32_t weightOf(uint32_t c) const { return wide ? slots64[c].weight : slots32[c].weight; }
    bool configurationChanged(uint32_t v) const { return (vars[v].rank & kWaiting) == 0; }
    uint32_t candidates() const { return static_cast<uint32_t>(heap.size()); }
    bool wideWords() const { return wide; }

  private:
    template <typename Word>
    struct Slot {
        Word word;
        uint32_t weight;
    };
    struct VarState {
        int64_t score;
        uint32_t rank;
        uint32_t heapPos;
    };
    static constexpr uint32_t kWaiting = uint32_t{1} << 31;
    static constexpr uint32_t kAbsent = UINT32_MAX;
    static constexpr uint32_t kOrderAbove = 24;
    static constexpr uint32_t kOrderBelow = 8;

    // Whether the words must be 64-bit for a problem of this shape.
    static bool wideSlots(uint64_t nVars, uint64_t nClauses, unsigned countBits);
    template <typename Word>
    Slot<Word>* slots() {
        if constexpr (sizeof(Word) == 4)
            return slots32.data();
        else
            return slots64.data();
    }
    template <typename Word>
    const Slot<Word>* slots() const {
        if constexpr (sizeof(Word) == 4)
            return slots32.data();
        else
            return slots64.data();
    }
    template <typename Word>
    bool startWith();
    template <typename Word>
    uint32_t chooseWith(RandomEngine& engine);
    template <typename Word>
    void flipWith(uint32_t v);
    template <typename Word>
    const char* checkWith() const;
    template <typename Word>
    void increaseWeights();
    template <typename Word>
    bool recomputeScores();
    // Clause c turns false: its place at the end of the false list.
    void pushFalse(uint32_t c) {
        if (nFalse == falseList.capacity()) growFalseList();
        falseList[nFalse++] = c;
    }
    void growFalseList();
    void addScore(uint32_t v, int64_t delta);
    // v's configuration changed: it may move again.
    template <typename Word>
    void release(uint32_t v);
    bool ranksBefore(uint32_t a, uint32_t b) const;
    void siftUp(uint32_t i);
    void siftDown(uint32_t i);
    void heapInsert(uint32_t v);
    void heapify();
    uint32_t firstCandidate() const;
    void heapRemove(uint32_t v);
    void rebuildHeap();
    bool isTrue(Literal l) const { return assignment[l < 0 ? -l : l] != (l < 0); }
    // Clause c's distinct literals, read through the pointers kept at attach
    // unless the formula repeats a literal somewhere.
    Clause literalsOf(uint32_t c) const {
        if (repeats) return problem->distinctLiterals(c);
        return Clause(literals + clauseStart[c], literals + clauseStart[c + 1]);
    }
    // The clauses of literal l (index as in OccurrenceLists), begin and end.
    const uint32_t* occBegin(uint32_t index) const { return occEntries + occStart[index]; }
    const uint32_t* occEnd(uint32_t index) const { return occEntries + occStart[index + 1]; }

    bool spend(uint64_t units) {
        if (pacer != nullptr && pacer->spend(units)) stopAsked = true;
        return stopAsked;
    }

    CheckingParameters parameters;
    WorkPacer* pacer = nullptr;
    bool stopAsked = false;
    const Problem* problem = nullptr;
    bool* assignment = nullptr;
    // The problem's arrays, read on every flip.
    const Literal* literals = nullptr;
    const uint32_t* clauseStart = nullptr;
    const uint32_t* occStart = nullptr;
    const uint32_t* occEntries = nullptr;
    bool repeats = false;
    uint32_t nVars = 0;
    uint32_t nRead = 0;
    uint32_t nFalse = 0;
    uint32_t step = 0;
    uint64_t totalWeight = 0;  // over the clauses that are not tautologies
    uint32_t nWeighted = 0;    // those clauses
    bool wide = false;
    unsigned countBits = 1;  // also the shift of the waiting count
    PodVector<Slot<uint32_t>> slots32;
    PodVector<Slot<uint64_t>> slots64;
    PodVector<VarState> vars;
    PodVector<uint32_t> heap;
    bool ordered = false;
    // Entries [0, nFalse) are written; its capacity grows as needed.
    PodVector<uint32_t> falseList;
};

#endif
