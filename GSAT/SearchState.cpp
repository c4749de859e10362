#include "SearchState.h"

#include <cstring>

namespace {

// A request normalised: the best-gain tree needs make counts, make counts are
// kept together with break counts.
unsigned closure(unsigned track) {
    if (track & SearchState::BEST) track |= SearchState::MAKE;
    if (track & SearchState::MAKE) track |= SearchState::BREAK;
    return track;
}

inline uint32_t variableOf(Literal l) { return static_cast<uint32_t>(l < 0 ? -l : l); }

}  // namespace

template <>
uint8_t* SearchState::counts<uint8_t>() { return count8.data(); }
template <>
uint16_t* SearchState::counts<uint16_t>() { return count16.data(); }
template <>
uint32_t* SearchState::counts<uint32_t>() { return count32.data(); }
template <>
const uint8_t* SearchState::counts<uint8_t>() const { return count8.data(); }
template <>
const uint16_t* SearchState::counts<uint16_t>() const { return count16.data(); }
template <>
const uint32_t* SearchState::counts<uint32_t>() const { return count32.data(); }

void SearchState::attach(const Problem& p, bool* a) {
    problem = &p;
    assignment = a;
    nVars = p.nVars;
    nRead = p.nbClausesRead();
    // A counter never exceeds the clause's number of distinct literals.
    countWidth = p.maxClauseLength <= UINT8_MAX ? 1 : p.maxClauseLength <= UINT16_MAX ? 2 : 4;
    if (countWidth == 1) count8.resize(nRead);
    else if (countWidth == 2) count16.resize(nRead);
    else count32.resize(nRead);
    nFalse = 0;
    valid = 0;
    selectFlip();
}

bool SearchState::clauseTrue(uint32_t c) const {
    switch (countWidth) {
        case 1: return count8[c] != 0;
        case 2: return count16[c] != 0;
        default: return count32[c] != 0;
    }
}

uint32_t SearchState::trueCountOf(uint32_t c) const {
    uint32_t n = 0;
    for (Literal l : problem->distinctLiterals(c)) n += isTrue(l);
    return n;
}

uint32_t SearchState::trueVariable(uint32_t c, uint32_t skip) const {
    for (Literal l : problem->cFormula[c]) {
        uint32_t u = variableOf(l);
        if (u != skip && isTrue(l)) return u;
    }
    return 0;  // unreachable while the counts are right
}

void SearchState::evaluate(unsigned track) {
    track = closure(track);
    if (countWidth == 1) evaluateWith<uint8_t>(track);
    else if (countWidth == 2) evaluateWith<uint16_t>(track);
    else evaluateWith<uint32_t>(track);
}

void SearchState::require(unsigned track) {
    track = closure(track);
    unsigned missing = track & ~valid;
    if (missing == 0) return;
    if (missing & ~BEST) {
        evaluate(valid | track);
    } else {
        buildBest();
        selectFlip();
    }
}

template <typename Count>
void SearchState::evaluateWith(unsigned track) {
    const bool wantBreak = track & BREAK, wantMake = track & MAKE, wantFalse = track & FALSE_SET;
    if (wantBreak && brk.size() != nVars) brk.resize(nVars);
    if (wantMake && gain.size() != nVars) gain.resize(nVars);
    if (wantBreak) std::memset(brk.data(), 0, nVars * sizeof(int));
    if (wantMake) std::memset(gain.data(), 0, nVars * sizeof(int));
    if (wantFalse) {
        if (falseSet.size() == 0) falseSet.resize(nRead);
        falseSet.clear();
    }
    Count* tc = counts<Count>();
    const Formulae& f = problem->cFormula;
    const Bitset& tautology = problem->fTautology;
    const Bitset& repeats = problem->fRepeats;
    uint32_t falseCount = 0;
    for (uint32_t c = 0; c < nRead; ++c) {
        if (tautology.test(c)) {
            tc[c] = 1;  // always true, and in no occurrence list
            continue;
        }
        Clause cl = repeats.test(c) ? problem->distinctLiterals(c) : f[c];
        uint32_t n = 0;
        for (Literal l : cl) n += isTrue(l);
        tc[c] = static_cast<Count>(n);
        if (n == 0) {
            ++falseCount;
            if (wantFalse) falseSet.mark(c);
            if (wantMake)
                for (Literal l : cl) ++gain[variableOf(l)];
        } else if (n == 1 && wantBreak) {
            uint32_t u = trueVariable(c, 0);
            ++brk[u];
            if (wantMake) --gain[u];
        }
    }
    nFalse = falseCount;
    if (wantFalse) falseSet.rebuild();
    valid = track & ~BEST;
    best.invalidate();
    if (track & BEST) buildBest();
    selectFlip();
}

void SearchState::buildBest() {
    if (!best.isValid()) {
        best.resize(nVars);
        best.build([this](uint32_t v) { return gain[v]; });
    }
    valid |= BEST;
}

// One flip: the clauses of the literal that became true gain a true literal,
// those of the literal that became false lose one. Only the transitions
// 0 <-> 1 and 1 <-> 2 change scores: a clause turning true or false changes
// the make count of all its variables and the break count of the flipped one;
// a clause gaining or losing its second true literal changes the break count
// of its one remaining true variable.
template <typename Count, unsigned T>
void SearchState::flipWith(uint32_t v) {
    if (v == 0) {
        assignment[0] = !assignment[0];
        return;
    }
    constexpr bool kBreak = T & BREAK, kMake = T & MAKE, kFalse = T & FALSE_SET, kBest = T & BEST;
    const bool nowTrue = !assignment[v];
    assignment[v] = nowTrue;
    const Literal made = nowTrue ? static_cast<Literal>(v) : -static_cast<Literal>(v);
    const OccurrenceLists& occ = problem->varMap;
    const Bitset& repeats = problem->fRepeats;
    const Formulae& f = problem->cFormula;
    Count* tc = counts<Count>();
    int* g = gain.data();
    int* b = brk.data();

    for (const uint32_t *it = occ.begin(made), *end = occ.end(made); it != end; ++it) {
        const uint32_t c = *it;
        const Count n = tc[c]++;
        if (n == 0) {
            --nFalse;
            if (kFalse) falseSet.remove(c);
            if (kMake) {
                Clause cl = repeats.test(c) ? problem->distinctLiterals(c) : f[c];
                for (Literal l : cl) {
                    uint32_t u = variableOf(l);
                    --g[u];
                    if (kBest && u != v) best.update(u, g[u]);
                }
            }
            if (kBreak) {
                ++b[v];
                if (kMake) --g[v];
            }
        } else if (n == 1 && kBreak) {
            uint32_t u = trueVariable(c, v);
            --b[u];
            if (kMake) ++g[u];
            if (kBest) best.update(u, g[u]);
        }
    }
    for (const uint32_t *it = occ.begin(-made), *end = occ.end(-made); it != end; ++it) {
        const uint32_t c = *it;
        const Count n = --tc[c];
        if (n == 0) {
            ++nFalse;
            if (kFalse) falseSet.insert(c);
            if (kBreak) {
                --b[v];
                if (kMake) ++g[v];
            }
            if (kMake) {
                Clause cl = repeats.test(c) ? problem->distinctLiterals(c) : f[c];
                for (Literal l : cl) {
                    uint32_t u = variableOf(l);
                    ++g[u];
                    if (kBest && u != v) best.update(u, g[u]);
                }
            }
        } else if (n == 1 && kBreak) {
            uint32_t u = trueVariable(c, v);
            ++b[u];
            if (kMake) --g[u];
            if (kBest) best.update(u, g[u]);
        }
    }
    if (kBest) best.update(v, g[v]);
}

template <typename Count>
void SearchState::selectFlip() {
    switch (valid) {
        case 0: flipFn = &SearchState::flipWith<Count, 0>; break;
        case BREAK: flipFn = &SearchState::flipWith<Count, BREAK>; break;
        case BREAK | FALSE_SET: flipFn = &SearchState::flipWith<Count, BREAK | FALSE_SET>; break;
        case BREAK | MAKE: flipFn = &SearchState::flipWith<Count, BREAK | MAKE>; break;
        case BREAK | MAKE | FALSE_SET:
            flipFn = &SearchState::flipWith<Count, BREAK | MAKE | FALSE_SET>;
            break;
        case BREAK | MAKE | BEST: flipFn = &SearchState::flipWith<Count, BREAK | MAKE | BEST>; break;
        default: flipFn = &SearchState::flipWith<Count, BREAK | MAKE | FALSE_SET | BEST>; break;
    }
}

void SearchState::selectFlip() {
    if (countWidth == 1) selectFlip<uint8_t>();
    else if (countWidth == 2) selectFlip<uint16_t>();
    else selectFlip<uint32_t>();
}

const char* SearchState::checkInvariants() const {
    uint32_t falseCount = 0;
    PodVector<int> b(nVars), g(nVars);
    for (uint32_t c = 0; c < nRead; ++c) {
        bool tautology = problem->fTautology.test(c);
        uint32_t n = tautology ? 1 : trueCountOf(c);
        uint32_t kept = countWidth == 1   ? count8[c]
                        : countWidth == 2 ? count16[c]
                                          : count32[c];
        if (tautology ? kept == 0 : kept != n) return "true-literal count";
        if (tautology) continue;
        if (n == 0) {
            ++falseCount;
            for (Literal l : problem->distinctLiterals(c)) ++g[variableOf(l)];
            if ((valid & FALSE_SET) && !falseSet.contains(c)) return "false clause missing from the set";
        } else {
            if ((valid & FALSE_SET) && falseSet.contains(c)) return "true clause in the false set";
            if (n == 1) {
                uint32_t u = trueVariable(c, 0);
                ++b[u];
                --g[u];
            }
        }
    }
    if (falseCount != nFalse) return "false-clause count";
    if ((valid & FALSE_SET) && falseSet.size() != nFalse) return "false-set size";
    for (uint32_t v = 1; v < nVars; ++v) {
        if ((valid & BREAK) && b[v] != brk[v]) return "break count";
        if ((valid & MAKE) && g[v] != gain[v]) return "gain";
    }
    if (valid & BEST) {
        int top = INT_MIN;
        uint32_t ties = 0;
        for (uint32_t v = 1; v < nVars; ++v) {
            if (g[v] > top) {
                top = g[v];
                ties = 0;
            }
            if (g[v] == top) ++ties;
        }
        if (ties != best.count() || (ties != 0 && top != best.bestGain())) return "best-gain tree";
    }
    return "";
}

// Instantiations used through selectFlip, and the evaluation per counter width.
template void SearchState::evaluateWith<uint8_t>(unsigned);
template void SearchState::evaluateWith<uint16_t>(unsigned);
template void SearchState::evaluateWith<uint32_t>(unsigned);
