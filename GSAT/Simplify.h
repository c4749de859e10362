#ifndef GSAT_SIMPLIFY_H
#define GSAT_SIMPLIFY_H

#include <cstdint>
#include <memory>
#include <string>

#include "PodVector.h"
#include "Problem.h"
#include "StopPoll.h"

// What simplification removed.
struct SimplifyStats {
    uint32_t unitVariables = 0;    // variables fixed by unit propagation
    uint32_t pureVariables = 0;    // variables fixed because only one of their literals is left
    uint32_t clausesRemoved = 0;   // clauses satisfied by a fixed variable, and tautologies
    uint32_t literalsRemoved = 0;  // false literals and repeats dropped from the clauses kept
};

// The outcome of simplifying a problem.
//
// Unit propagation runs to a fixpoint, then pure literals are fixed (which
// may make further literals pure, never a new unit); satisfied clauses and
// false literals are removed as they appear. The reduced problem keeps the
// variable numbering of the original: fixed variables simply occur in none of
// its clauses, so an assignment of the reduced problem is indexed like one of
// the original, and restore() writes the fixed values over it.
//
// Every assignment that satisfies the reduced problem, once restored,
// satisfies the original: a removed clause holds a true fixed literal, a
// removed literal is false under the fixed values. When an empty clause is
// read or derived by unit propagation the original is unsatisfiable (pure
// literals never falsify a clause): `refuted` is then a proof, and `problem`
// is null.
struct Simplified {
    bool refuted = false;
    // The stop poll ended it: nothing else is set, and nothing is proved.
    bool stopped = false;
    std::shared_ptr<const Problem> problem;
    // Per variable of the original (nVars entries): 0 free, 1 fixed true, -1 fixed false.
    PodVector<int8_t> fixed;
    SimplifyStats stats;

    // Sets every fixed variable of `assignment` (nVars entries) to its value.
    void restore(bool* assignment) const;
};

// Simplifies a problem that has its problem line. The original is not changed.
// `stop`, when set, is asked as it works (Stage::SIMPLIFYING, and
// Stage::BUILDING for the reduced problem).
Simplified simplify(const Problem& problem, const StagePoll& stop = StagePoll());
// The same, but when simplification fixes no variable by unit propagation,
// removes no literal and removes fewer than one clause in kSmallReduction, the
// problem searched is the original itself: rebuilding it would cost about as
// much as reading it (and as much memory again) for a search no easier. The
// statistics and the fixed (pure) values are kept, and restore() stays
// sound: every clause kept holds no fixed variable, every clause removed a
// true fixed literal.
Simplified simplify(const std::shared_ptr<const Problem>& problem,
                    const StagePoll& stop = StagePoll());
constexpr uint32_t kSmallReduction = 20;

// Builds a searchable problem from clauses (as simplify produces them): the
// occurrence lists, counts and ratios by the reader's own builder. `nVars` is the
// variable count plus one; the declared clause count is the clauses' count.
// Null when `stop` said stop.
std::shared_ptr<Problem> problemFromClauses(uint32_t nVars, Formulae clauses, bool hasEndLine,
                                            const StagePoll& stop = StagePoll());

// The problem as DIMACS text. With `compact`, the variables that occur are
// renumbered 1, 2, ... in increasing order (for measuring what the unused
// numbers of a reduced problem cost the search).
std::string toDimacs(const Problem& problem, bool compact);

#endif
