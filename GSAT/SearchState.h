#ifndef GSAT_SEARCHSTATE_H
#define GSAT_SEARCHSTATE_H

#include <cstdint>

#include "BestTracker.h"
#include "FalseClauseSet.h"
#include "PodVector.h"
#include "Problem.h"
#include "StopPoll.h"

// The incremental bookkeeping of one search over a shared Problem.
//
// Invariant, for the components that are valid (see Track):
//   clause[c]     one word per clause: the number of its distinct true
//                 literals in the low countBits bits, and above them the XOR
//                 of the variables of those literals, which is the clause's
//                 critical variable when the count is 1 (always valid; a
//                 clause holding v and -v is always true and never updated)
//   nFalse        number of false clauses, empty clauses included (always valid)
//   brk[v]        clauses whose only true literal is one of v's (BREAK)
//   gain[v]       make[v] - brk[v], make[v] being the false clauses holding v
//                 (MAKE); flipping v leaves nbSatisfied() + gain[v] clauses true
//   falseSet      the false clauses, for the k-th in increasing index (FALSE_SET)
//   best          the variables of highest gain (BEST)
//   falseList     the false clauses in no particular order (FALSE_LIST; for
//                 the choices whose replayed order binds no trace); a false
//                 clause has no true literal to XOR, so while the list is kept
//                 its word holds its position in the list instead, and a
//                 removal costs O(1) without an array of positions
// Each heuristic asks for what it reads, so that a try keeps no more up to
// date than its choices need: a random walk keeps only the true counts.
class SearchState {
  public:
    enum Track : unsigned {
        BREAK = 1,
        MAKE = 2,  // implies BREAK
        FALSE_SET = 4,
        BEST = 8,  // implies MAKE
        // Implies BREAK; kept instead of FALSE_SET and BEST: asking for it
        // drops them, asking for either of them drops it.
        FALSE_LIST = 16,
    };

    // The most bytes one worker's search takes beyond the shared problem,
    // whatever its heuristic, for the loader's memory check, which holds
    // every worker's: this state's arrays for all its tracks at once, and the
    // worker's own arrays (CFormula::searchBytes), configuration checking's
    // weighted state (ConfigurationChecking) included. The longest clause
    // decides the width of the clause words (see wideWords).
    static uint64_t estimatedBytes(uint64_t nVars, uint64_t nClauses, uint64_t maxClauseLength);
    // The worker's own arrays, per variable: the assignment (1), the best
    // assignment kept (1) and its trail (a 4-byte entry per 4 variables),
    // the flip stamps of the age-based heuristics (4), the scores of the
    // distribution choices (4); and, whatever the size, probSAT's table of
    // break weights and the trail's margin.
    static constexpr uint64_t kWorkerBytesPerVariable = 1 + 1 + 1 + 4 + 4;
    static constexpr uint64_t kWorkerFixedBytes = 1024 * 8 + 16 * 4;
    // Whether the clause words of a problem of this shape are 64-bit: the
    // true count's bits and the larger of a variable and a list position
    // must fit in 32.
    static bool wideWords(uint64_t nVars, uint64_t nClauses, uint64_t maxClauseLength);
    // Bytes this state holds now (the capacity of its arrays).
    uint64_t allocatedBytes() const;

    // Sizes the state for the problem; the assignment array (nVars entries)
    // belongs to the caller. Only the clause words are allocated (not yet
    // written: the first evaluation writes them, in the thread that
    // searches); the arrays of the tracks come with the first evaluation that
    // keeps them.
    void attach(const Problem& problem, bool* assignment);

    // Gives the pages of the clause words back to the system while another
    // bookkeeping (configuration checking) searches: the state is invalid,
    // every clause reads as false, until the next evaluation writes them all
    // again. Their address space is kept.
    void releaseWords();

    // Allocates, without writing them, the arrays that keeping `track` needs.
    void reserve(unsigned track);

    // Recomputes everything from the assignment, keeping `track` up to date
    // from now on (BEST is built on demand by require()). With a pacer, the
    // work is counted and polled: false when the poll asked to stop, and the
    // state is then left invalid (every component; nbFalse() unknown) until
    // the next evaluation.
    bool evaluate(unsigned track, WorkPacer* pacer = nullptr);
    // Makes the components in `track` valid (from scratch where they are not).
    void require(unsigned track);
    unsigned tracked() const { return valid; }

    // Negates variable v (0 is allowed: it belongs to no clause) and updates
    // the valid components.
    void flip(uint32_t v) { (this->*flipFn)(v); }

    uint32_t nbFalse() const { return nFalse; }
    uint32_t nbSatisfied() const { return nRead - nFalse; }
    bool clauseTrue(uint32_t c) const;
    int gainOf(uint32_t v) const { return gain[v]; }
    int breakOf(uint32_t v) const { return brk[v]; }
    // Number of clauses left true if v alone were flipped (needs MAKE).
    int scoreOf(uint32_t v) const { return static_cast<int>(nbSatisfied()) + gain[v]; }
    const int* gains() const { return gain.data(); }
    const FalseClauseSet& falseClauses() const { return falseSet; }
    // The i-th false clause of the unordered list (needs FALSE_LIST, i < nbFalse()).
    uint32_t falseClauseAt(uint32_t i) const { return falseList[i]; }
    // Distinct true literals of clause c (a tautology counts as one).
    uint32_t trueCount(uint32_t c) const { return trueCountKept(c); }
    // Below this many variables the best gains are found by scanning all
    // gains at each choice, which costs less than keeping the tree in step.
    static constexpr uint32_t kDefaultScanLimit = 1024;
    void setBestScanLimit(uint32_t limit) { scanLimit = limit; }
    bool scansForBest() const { return nVars <= scanLimit; }
    const BestTracker& bestVariables() const { return best; }

    // Recounts everything from the assignment and compares with the kept
    // state; returns an empty string when they agree, else what differs.
    // For tests and debugging only: it costs a full evaluation.
    const char* checkInvariants() const;

  private:
    template <typename Word>
    bool evaluateWith(unsigned track, WorkPacer* pacer);
    template <typename Word, unsigned T>
    bool evaluateClauses(WorkPacer* pacer);
    template <typename Word, unsigned T>
    void flipWith(uint32_t v);
    template <typename Word, unsigned T>
    void flipBreaks(uint32_t v);
    // What a flip of v walks: the occurrences of the literal it makes true
    // and of the one it makes false.
    struct FlipLists {
        const uint32_t* madeBegin;
        const uint32_t* madeEnd;
        const uint32_t* lostBegin;
        const uint32_t* lostEnd;
    };
    // Negates v (not 0) in the assignment; its lists, their clause words
    // fetched ahead on large formulas.
    template <typename Word>
    FlipLists assignFlip(uint32_t v);
    // Clause c turns true (false) in a flip: the false count, and the set or
    // the list of false clauses where T keeps one.
    // `word`: c's word as the flip of v left it (with the list: its position
    // XOR v above the count when it turns true, no variable when it turns
    // false), which these complete.
    template <typename Word, unsigned T>
    void clauseTurnsTrue(Word* cw, uint32_t c, Word word, uint32_t v, uint32_t& falseCount);
    template <typename Word, unsigned T>
    void clauseTurnsFalse(Word* cw, uint32_t c, Word word, uint32_t& falseCount);
    template <typename Word>
    void selectFlip();
    void selectFlip();
    template <typename Word>
    Word* words();
    template <typename Word>
    const Word* words() const;
    uint32_t trueCountKept(uint32_t c) const;
    // Makes the unordered list hold at least `need` entries (need <= nRead).
    void growFalseList(size_t need);
    void buildBest();

    bool isTrue(Literal l) const { return assignment[l < 0 ? -l : l] != (l < 0); }
    uint32_t trueCountOf(uint32_t c) const;
    // Variable of a true literal of clause c other than variable `skip`.
    uint32_t trueVariable(uint32_t c, uint32_t skip) const;

    const Problem* problem = nullptr;
    bool* assignment = nullptr;
    uint32_t nVars = 0;
    uint32_t nRead = 0;
    uint32_t nFalse = 0;
    unsigned valid = 0;
    // Clause words are 32-bit when the count and the largest variable fit,
    // else 64-bit.
    uint32_t scanLimit = kDefaultScanLimit;
    // Clause words beyond this size are fetched ahead in a flip.
    static constexpr size_t kCacheFriendlyBytes = size_t{256} << 10;
    bool prefetchClauses = false;
    bool wordsWritten = false;  // by an evaluation, since attach
    bool wide = false;
    unsigned countBits = 1;
    PodVector<uint32_t> clause32;
    PodVector<uint64_t> clause64;
    PodVector<int> brk;
    PodVector<int> gain;
    FalseClauseSet falseSet;
    BestTracker best;
    PodVector<uint64_t> packed;       // the evaluation's copy of the assignment, a bit each
    PodVector<uint8_t> bestDirty;     // per variable: gain changed in this flip
    PodVector<uint32_t> bestTouched;  // those variables, in the order they changed
    void (SearchState::*flipFn)(uint32_t) = &SearchState::flipWith<uint32_t, 0>;
    // Last: the members the flips of the replayed heuristics read keep their places.
    PodVector<uint32_t> falseList;
};

#endif
