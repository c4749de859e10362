#ifndef GSAT_FORMULAE_H
#define GSAT_FORMULAE_H

#include <cstdint>
#include <cstring>

#include "PodVector.h"

// A literal: the magnitude is a variable number (1-based), a negative value the
// negated variable. 0 is never stored in a clause.
using Literal = int;

// One clause, as read: its literals in file order (repeats included).
class Clause {
  public:
    Clause(const Literal* first, const Literal* last) : first(first), last(last) {}
    const Literal* begin() const { return first; }
    const Literal* end() const { return last; }
    uint32_t size() const { return static_cast<uint32_t>(last - first); }
    bool empty() const { return first == last; }
    Literal operator[](uint32_t i) const { return first[i]; }

  private:
    const Literal* first;
    const Literal* last;
};

// All clauses in file order, flat: one contiguous literal array and, per
// clause, the offset of its first literal (offsets[i + 1] ends clause i). A
// clause's index is its position. Offsets are 32-bit: the reader refuses
// formulas with more literal occurrences than that.
class Formulae {
  public:
    Formulae() { offsets.push_back(0); }

    uint32_t size() const { return static_cast<uint32_t>(offsets.size() - 1); }
    bool empty() const { return size() == 0; }
    Clause operator[](uint32_t i) const {
        return Clause(lits.data() + offsets[i], lits.data() + offsets[i + 1]);
    }
    uint32_t nbLiterals() const { return static_cast<uint32_t>(lits.size()); }
    const Literal* literals() const { return lits.data(); }
    const uint32_t* clauseOffsets() const { return offsets.data(); }

    // Building, used by the reader.
    void addLiteral(Literal l) { lits.push_back(l); }
    void endClause() { offsets.push_back(static_cast<uint32_t>(lits.size())); }
    // Room to write n literals in place, then taken by commitLiterals.
    Literal* openRoom(uint32_t n) { return lits.ensureRoom(n); }
    void commitLiterals(uint32_t n) { lits.setSize(lits.size() + n); }
    uint32_t nbOpenLiterals() const { return static_cast<uint32_t>(lits.size() - offsets.back()); }
    // Appends the clauses of `more` after the last clause ended (none open).
    void append(const Formulae& more) {
        const uint32_t base = static_cast<uint32_t>(lits.size());
        const size_t n = more.lits.size();
        if (n != 0) std::memcpy(lits.ensureRoom(n), more.lits.data(), n * sizeof(Literal));
        lits.setSize(lits.size() + n);
        const uint32_t m = more.size();
        uint32_t* to = offsets.ensureRoom(m);
        const uint32_t* from = more.offsets.data() + 1;
        for (uint32_t i = 0; i < m; ++i) to[i] = base + from[i];
        offsets.setSize(offsets.size() + m);
    }
    void reserve(size_t nLiterals, size_t nClauses) {
        lits.reserve(nLiterals);
        offsets.reserve(nClauses + 1);
    }

  private:
    PodVector<Literal> lits;
    PodVector<uint32_t> offsets;
};

// Literal-indexed lists of the clauses each literal occurs in, flat. These are
// the search's occurrence lists: a clause is listed once per distinct literal
// (a repeated literal once), and clauses holding both v and -v, which are
// always true, are not listed at all. Literal index: 2v for v, 2v+1 for -v.
class OccurrenceLists {
  public:
    static uint32_t index(Literal l) {
        return l > 0 ? 2u * static_cast<uint32_t>(l) : 2u * static_cast<uint32_t>(-(l + 1)) + 3u;
    }
    const uint32_t* begin(Literal l) const { return entries.data() + offsets[index(l)]; }
    const uint32_t* end(Literal l) const { return entries.data() + offsets[index(l) + 1]; }
    uint32_t count(Literal l) const { return offsets[index(l) + 1] - offsets[index(l)]; }
    // Occurrences of variable v, both signs.
    uint32_t countVar(uint32_t v) const { return offsets[2 * v + 2] - offsets[2 * v]; }

    PodVector<uint32_t> offsets;  // 2 * nVars + 1 entries
    PodVector<uint32_t> entries;
};

#endif
