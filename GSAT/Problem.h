#ifndef GSAT_PROBLEM_H
#define GSAT_PROBLEM_H

#include <cstdint>
#include <string>

#include "Bitset.h"
#include "Formulae.h"
#include "PodVector.h"

struct FormulaStats {
    uint32_t nPosLits = 0;  // positive literal occurrences
    uint32_t nNegLits = 0;  // negative literal occurrences
    uint32_t nLits = 0;     // all literal occurrences
};

// The problem as read from a DIMACS file: immutable once the reader returns
// it, and shared read-only by every solver instance of a portfolio. The search
// state (assignment, clause states, scores, engines) lives in each CFormula.
//
// Variable-indexed arrays have nVars entries; entry 0 belongs to no variable.
// Clause-indexed data covers the clauses actually read (cFormula.size()),
// which may be fewer than the declared nClauses.
struct Problem {
    // Bytes the problem takes, for the loader's memory check: per variable
    // (occurrence offsets, counts, ratios), per literal occurrence (the
    // literal and its occurrence-list entry) and per clause (its offset).
    static constexpr uint64_t kBytesPerVariable = 16;
    static constexpr uint64_t kBytesPerLiteral = 8;
    static constexpr uint64_t kBytesPerClause = 4;

    std::string fType;      // the format of the problem line: cnf
    std::string fComments;  // comment lines without their leading c, one per line
    uint32_t nVars = 0;     // declared variable count plus one
    uint32_t nClauses = 0;  // declared clause count
    FormulaStats fStats;
    // After an end line ("%"): positive occurrences / all occurrences of each
    // variable (0/0, not a number, for a variable that never occurs). Without
    // one: the raw positive-occurrence counts.
    PodVector<float> fPortions;
    float tPortion = 0.0f;   // nPosLits / nLits, set at the end line
    PodVector<int> nLit;     // all occurrences of each variable, repeats included
    Formulae cFormula;       // the clauses, in file order
    OccurrenceLists varMap;  // per literal, the clauses it occurs in (see OccurrenceLists)

    // Clauses the search treats specially: a clause holding v and -v is always
    // true; a clause repeating a literal must count that literal once. For the
    // latter (rare) clauses, their distinct literals are kept aside.
    Bitset fTautology;
    Bitset fRepeats;
    Bitset fSpecial;                    // fTautology or fRepeats: one test on the common path
    PodVector<uint32_t> repeatClauses;  // indices of the fRepeats clauses, increasing
    Formulae distinctRepeats;           // their distinct literals, in first-occurrence order

    bool hasProblemLine = false;  // without one there is nothing to search
    bool hasEndLine = false;      // the ratios were computed and the filler gets them
    uint32_t endLineNumber = 0;   // the line of the "%" that ended the input, 0 for none
    uint32_t maxClauseLength = 0;
    uint32_t maxVarOccurrences = 0;  // largest countVar(v), bounds every break and make count

    uint32_t nbClausesRead() const { return cFormula.size(); }
    // An empty clause can never be true: the formula is unsatisfiable, and
    // there is nothing to search.
    bool hasEmptyClause() const { return emptyClauses != 0; }
    uint32_t emptyClauses = 0;  // clauses without a literal

    // Clause c with every literal once.
    Clause distinctLiterals(uint32_t c) const {
        if (!fRepeats.test(c)) return cFormula[c];
        uint32_t lo = 0, hi = static_cast<uint32_t>(repeatClauses.size());
        while (hi - lo > 1) {
            uint32_t mid = lo + (hi - lo) / 2;
            if (repeatClauses[mid] <= c)
                lo = mid;
            else
                hi = mid;
        }
        return distinctRepeats[lo];
    }
};

#endif
