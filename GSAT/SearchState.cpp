#include "SearchState.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "ConfigurationChecking.h"

namespace {

// A request normalised: the best-gain tree needs make counts, make counts are
// kept together with break counts.
unsigned closure(unsigned track, bool scan) {
    if (track & SearchState::FALSE_LIST) {
        track &= ~(SearchState::FALSE_SET | SearchState::BEST);
        track |= SearchState::BREAK;
    }
    if (track & SearchState::BEST) track |= SearchState::MAKE;
    if ((track & SearchState::BEST) && scan) track &= ~SearchState::BEST;
    if (track & SearchState::MAKE) track |= SearchState::BREAK;
    return track;
}

inline uint32_t variableOf(Literal l) {
    return static_cast<uint32_t>(l < 0 ? -l : l);
}

}  // namespace

template <>
uint32_t* SearchState::words<uint32_t>() {
    return clause32.data();
}
template <>
uint64_t* SearchState::words<uint64_t>() {
    return clause64.data();
}
template <>
const uint32_t* SearchState::words<uint32_t>() const {
    return clause32.data();
}
template <>
const uint64_t* SearchState::words<uint64_t>() const {
    return clause64.data();
}

// An array of n entries whose values the caller writes before reading
// them: allocated, not touched, so that its pages become resident in the
// thread that first writes them (the searching one) and only as far as it
// writes.
template <typename T>
void sizeUnwritten(PodVector<T>& v, size_t n) {
    if (v.size() == n) return;
    v.reserve(n);
    v.setSize(n);
}

bool SearchState::wideWords(uint64_t nVars, uint64_t nClauses, uint64_t maxClauseLength) {
    // A count never exceeds the clause's number of distinct literals.
    unsigned bits = 1;
    while (bits < 64 && (uint64_t{1} << bits) <= maxClauseLength) ++bits;
    return bits >= 32 || std::max(nVars, nClauses) > (uint64_t{1} << (32 - bits));
}

uint64_t SearchState::estimatedBytes(uint64_t nVars, uint64_t nClauses, uint64_t maxClauseLength) {
    const bool wideClauses = wideWords(nVars, nClauses, maxClauseLength);
    const uint64_t bitWords = (nClauses + 63) / 64;
    uint64_t leaves = 1;
    while (leaves < nVars) leaves *= 2;
    const uint64_t perClause = (wideClauses ? 8 : 4) + sizeof(uint32_t);  // word, false list
    const uint64_t falseSetBytes = bitWords * 8 + (bitWords + 1) * 4;     // bits, Fenwick tree
    // Break and make counts, the best-gain tree's nodes, its dirty marks and
    // touched list.
    const uint64_t perVariable = 4 + 4 + 1 + 4;
    const uint64_t packedBytes = (nVars + 63) / 64 * 8;  // the evaluation's bits
    return nClauses * perClause + falseSetBytes + nVars * (perVariable + kWorkerBytesPerVariable) +
           leaves * 8 + packedBytes + kWorkerFixedBytes +
           ConfigurationChecking::estimatedBytes(nVars, nClauses, maxClauseLength);
}

uint64_t SearchState::allocatedBytes() const {
    return clause32.capacity() * 4 + clause64.capacity() * 8 + brk.capacity() * sizeof(int) +
           gain.capacity() * sizeof(int) + falseSet.allocatedBytes() + best.allocatedBytes() +
           bestDirty.capacity() + bestTouched.capacity() * 4 + falseList.capacity() * 4 +
           packed.capacity() * 8;
}

void SearchState::attach(const Problem& p, bool* a) {
    problem = &p;
    assignment = a;
    nVars = p.nVars;
    nRead = p.nbClausesRead();
    countBits = 1;
    while ((uint64_t{1} << countBits) <= p.maxClauseLength) ++countBits;
    wide = wideWords(nVars, nRead, p.maxClauseLength);
    if (wide)
        sizeUnwritten(clause64, nRead);
    else
        sizeUnwritten(clause32, nRead);
    prefetchClauses = size_t{nRead} * (wide ? 8 : 4) > kCacheFriendlyBytes;
    nFalse = 0;
    valid = 0;
    wordsWritten = false;
    selectFlip();
}

void SearchState::reserve(unsigned track) {
    track = closure(track, scansForBest());
    // The counts are cleared by the evaluation, the false-set words written
    // whole by it, the list as far as clauses are false.
    if (track & BREAK) sizeUnwritten(brk, nVars);
    if (track & MAKE) sizeUnwritten(gain, nVars);
    if (track & FALSE_SET) falseSet.resize(nRead);
    if ((track & FALSE_LIST) && falseList.empty()) growFalseList(1);
}

void SearchState::growFalseList(size_t need) {
    // Room for the false clauses there are, and half as many again: a try's
    // count of false clauses falls from its start, so the list seldom grows
    // in a flip, and never past the number of clauses.
    constexpr size_t kLeast = 4096;
    const size_t n = std::min<size_t>(nRead, std::max({need, falseList.size() * 3 / 2, kLeast}));
    falseList.reserve(n);
    falseList.setSize(n);
}

void SearchState::releaseWords() {
    valid = 0;
    wordsWritten = false;
    selectFlip();
    char* const begin =
        wide ? reinterpret_cast<char*>(clause64.data()) : reinterpret_cast<char*>(clause32.data());
    const size_t bytes = wide ? clause64.capacity() * 8 : clause32.capacity() * 4;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(page - 1);
    // Whole pages inside the array only; a refusal leaves them resident.
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

uint32_t SearchState::trueCountKept(uint32_t c) const {
    if (!wordsWritten) return 0;  // no evaluation yet: every clause reads as false
    const uint64_t mask = (uint64_t{1} << countBits) - 1;
    return static_cast<uint32_t>((wide ? clause64[c] : clause32[c]) & mask);
}

bool SearchState::clauseTrue(uint32_t c) const {
    return trueCountKept(c) != 0;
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

bool SearchState::evaluate(unsigned track, WorkPacer* pacer) {
    track = closure(track, scansForBest());
    return wide ? evaluateWith<uint64_t>(track, pacer) : evaluateWith<uint32_t>(track, pacer);
}

void SearchState::require(unsigned track) {
    // The common case, every flip: what is asked is kept (valid is closed
    // under the implications, so the request's closure is kept too).
    if ((track & ~valid) == 0) return;
    track = closure(track, scansForBest());
    unsigned missing = track & ~valid;
    if (missing == 0) return;
    if ((missing & ~BEST) || (valid & FALSE_LIST)) {
        // The unordered list and the ordered set exclude each other: the
        // request decides which one is kept.
        unsigned kept = valid;
        if (track & (FALSE_SET | BEST)) kept &= ~FALSE_LIST;
        evaluate(kept | track);
    } else {
        buildBest();
        selectFlip();
    }
}

template <typename Word>
bool SearchState::evaluateWith(unsigned track, WorkPacer* pacer) {
    const bool wantBreak = track & BREAK, wantMake = track & MAKE, wantFalse = track & FALSE_SET;
    reserve(track);
    if (wantBreak) std::memset(brk.data(), 0, nVars * sizeof(int));
    if (wantMake) std::memset(gain.data(), 0, nVars * sizeof(int));
    bool done = false;
    switch (track & ~BEST) {
        case 0:
            done = evaluateClauses<Word, 0>(pacer);
            break;
        case FALSE_SET:
            done = evaluateClauses<Word, FALSE_SET>(pacer);
            break;
        case BREAK:
            done = evaluateClauses<Word, BREAK>(pacer);
            break;
        case BREAK | FALSE_SET:
            done = evaluateClauses<Word, BREAK | FALSE_SET>(pacer);
            break;
        case BREAK | MAKE:
            done = evaluateClauses<Word, BREAK | MAKE>(pacer);
            break;
        case BREAK | FALSE_LIST:
            done = evaluateClauses<Word, BREAK | FALSE_LIST>(pacer);
            break;
        case BREAK | MAKE | FALSE_LIST:
            done = evaluateClauses<Word, BREAK | MAKE | FALSE_LIST>(pacer);
            break;
        default:
            done = evaluateClauses<Word, BREAK | MAKE | FALSE_SET>(pacer);
            break;
    }
    best.invalidate();
    if (!done) {
        valid = 0;
        selectFlip();
        return false;
    }
    if (wantFalse) falseSet.rebuild();
    valid = track & ~BEST;
    if (track & BEST) buildBest();
    selectFlip();
    return true;
}

// The full evaluation: every clause's true literals counted from the
// assignment, and the components of T from those counts. Pointers are held
// in locals so that the stores of the loop do not force members to be
// reloaded. With a pacer, every kPolledClauses clauses are counted as work
// (a poll asking to stop ends it: false).
template <typename Word, unsigned T>
bool SearchState::evaluateClauses(WorkPacer* pacer) {
    constexpr bool kBreak = T & BREAK, kMake = T & MAKE, kFalse = T & FALSE_SET;
    constexpr bool kList = T & FALSE_LIST;
    Word* const cw = words<Word>();
    const unsigned kb = countBits;
    const Literal* const lits = problem->cFormula.literals();
    const uint32_t* const off = problem->cFormula.clauseOffsets();
    const uint64_t* const special = problem->fSpecial.data();
    // The assignment packed a bit per variable for the pass: the literals
    // read it at random, and bits stay in the core's own cache on formulas
    // whose bytes would not (nor would several workers' in the shared one).
    sizeUnwritten(packed, (size_t{nVars} + 63) / 64);
    uint64_t* const bits = packed.data();
    for (uint32_t w = 0; w < packed.size(); ++w) {
        const uint32_t from = w * 64, n = std::min<uint32_t>(64, nVars - from);
        uint64_t word = 0;
        for (uint32_t i = 0; i < n; ++i) word |= static_cast<uint64_t>(assignment[from + i]) << i;
        bits[w] = word;
    }
    int* const g = gain.data();
    int* const b = brk.data();
    uint64_t* const falseWords = kFalse ? falseSet.wordData() : nullptr;
    const uint32_t n = nRead;
    uint32_t falseCount = 0;
    uint64_t falseBits = 0;  // the false-set word being assembled
    constexpr uint32_t kCriticalBlock = 256;
    uint32_t critical32[kCriticalBlock + 1];
    uint32_t nCritical = 0;
    constexpr uint32_t kPolledClauses = 4096;
    for (uint32_t c = 0; c < n; ++c) {
        if ((c & (kPolledClauses - 1)) == kPolledClauses - 1 && pacer != nullptr &&
            pacer->spend(off[c + 1] - off[c + 1 - kPolledClauses] + kPolledClauses)) {
            // Stopped in the first evaluation: the words not reached are
            // given the value of a clause never evaluated.
            if (!wordsWritten) std::memset(static_cast<void*>(cw + c), 0, (n - c) * sizeof(Word));
            wordsWritten = true;
            return false;
        }
        const Literal* first = lits + off[c];
        const Literal* last = lits + off[c + 1];
        bool tautology = false;
        if ((special[c >> 6] >> (c & 63)) & 1) {
            tautology = problem->fTautology.test(c);
            Clause distinct = problem->distinctLiterals(c);
            first = distinct.begin();
            last = tautology ? first : distinct.end();
        }
        // The number of true literals, and the XOR of their variables, which
        // is the critical variable when there is exactly one.
        uint32_t trues = 0, critical = 0;
        auto count = [&](Literal l) {
            const uint32_t v = variableOf(l);
            const uint32_t t = static_cast<uint32_t>((bits[v >> 6] >> (v & 63)) & 1) ^ (l < 0);
            trues += t;
            critical ^= v & (0u - t);
        };
        if (last - first == 3) {  // the common case, unrolled
            count(first[0]);
            count(first[1]);
            count(first[2]);
        } else {
            for (const Literal* p = first; p != last; ++p) count(*p);
        }
        if (tautology) trues = 1;  // always true, and in no occurrence list
        // A false clause has no true variable: with the list, its word
        // holds its position there.
        const uint32_t above = kList && trues == 0 ? falseCount : critical;
        cw[c] = static_cast<Word>(trues | (static_cast<Word>(above) << kb));
        if (kList && trues == 0) {
            if (falseCount == falseList.size()) growFalseList(falseCount + 1);
            falseList[falseCount] = c;
        }
        falseCount += trues == 0;
        if (kFalse) {
            falseBits |= static_cast<uint64_t>(trues == 0) << (c & 63);
            if ((c & 63) == 63) {
                falseWords[c >> 6] = falseBits;
                falseBits = 0;
            }
        }
        if (kBreak) {
            // Critical variables are noted branch-free and counted a block at
            // a time: counting them in place would chain every clause through
            // one memory slot.
            critical32[nCritical] = critical;
            nCritical += trues == 1 && !tautology;
            if (nCritical == kCriticalBlock) {
                for (uint32_t i = 0; i < kCriticalBlock; ++i) {
                    ++b[critical32[i]];
                    if (kMake) --g[critical32[i]];
                }
                nCritical = 0;
            }
        }
        if (kMake && trues == 0)
            for (const Literal* p = first; p != last; ++p) ++g[variableOf(*p)];
    }
    wordsWritten = true;
    if (kFalse && (n & 63) != 0) falseWords[n >> 6] = falseBits;
    for (uint32_t i = 0; i < nCritical; ++i) {
        ++b[critical32[i]];
        if (kMake) --g[critical32[i]];
    }
    nFalse = falseCount;
    if (pacer != nullptr)
        pacer->spend((n & (kPolledClauses - 1)) + (off[n] - off[n & ~(kPolledClauses - 1)]));
    return true;
}

void SearchState::buildBest() {
    if (!best.isValid()) {
        if (bestDirty.size() != nVars) {
            bestDirty.resize(nVars);
            // A flip changes the gain of the variables sharing a clause with it.
            sizeUnwritten(bestTouched, std::min<size_t>(nVars, size_t{problem->maxVarOccurrences} *
                                                                       problem->maxClauseLength +
                                                                   1));
        }
        best.resize(nVars);
        best.build(gain.data());
    }
    valid |= BEST;
}

// One flip: the clauses of the literal that became true gain a true literal,
// those of the literal that became false lose one. Only the transitions
// 0 <-> 1 and 1 <-> 2 change scores: a clause turning true or false changes
// the make count of all its variables and the break count of the flipped one;
// a clause gaining or losing its second true literal changes the break count
// of its one remaining true variable. Kept as one function of about 120
// lines on purpose: it is the hot loop, and its passes (prefetch, clauses
// made true, clauses made false, the best-gain tree) share local lambdas and
// the list of touched variables that a split would pass around per flip.
template <typename Word>
SearchState::FlipLists SearchState::assignFlip(uint32_t v) {
    const bool nowTrue = !assignment[v];
    assignment[v] = nowTrue;
    const Literal made = nowTrue ? static_cast<Literal>(v) : -static_cast<Literal>(v);
    const OccurrenceLists& occ = problem->varMap;
    const FlipLists lists{occ.begin(made), occ.end(made), occ.begin(-made), occ.end(-made)};
    // On large formulas the clause words are cache misses: issue them all
    // first, so that they overlap instead of waiting behind each branch.
    if (prefetchClauses) {
        const Word* const cw = words<Word>();
        for (const uint32_t* it = lists.madeBegin; it != lists.madeEnd; ++it)
            __builtin_prefetch(cw + *it, 1);
        for (const uint32_t* it = lists.lostBegin; it != lists.lostEnd; ++it)
            __builtin_prefetch(cw + *it, 1);
    }
    return lists;
}

template <typename Word, unsigned T>
inline void SearchState::clauseTurnsTrue(Word* cw, uint32_t c, Word word, uint32_t v,
                                         uint32_t& falseCount) {
    --falseCount;
    if (T & FALSE_SET) falseSet.remove(c);
    if (T & FALSE_LIST) {
        // c's word holds its position XOR v, and keeps v alone. The last
        // clause of the list takes c's place; its word's upper bits hold its
        // position, XOR v when it is a clause of this flip that turned true
        // but is still to be removed: changing the position by XOR serves both.
        const unsigned kb = countBits;
        uint32_t* const list = falseList.data();
        const uint32_t pos = static_cast<uint32_t>(word >> kb) ^ v;
        cw[c] = static_cast<Word>(word ^ (static_cast<Word>(pos) << kb));
        const uint32_t last = list[falseCount];
        list[pos] = last;
        cw[last] ^= static_cast<Word>(pos ^ falseCount) << kb;
    }
}

template <typename Word, unsigned T>
inline void SearchState::clauseTurnsFalse(Word* cw, uint32_t c, Word word, uint32_t& falseCount) {
    if (T & FALSE_LIST) {
        if (falseCount == falseList.size()) growFalseList(falseCount + 1);
        falseList[falseCount] = c;
        cw[c] = static_cast<Word>(word | (static_cast<Word>(falseCount) << countBits));
    }
    ++falseCount;
    if (T & FALSE_SET) falseSet.insert(c);
}

template <typename Word, unsigned T>
void SearchState::flipWith(uint32_t v) {
    if (v == 0) {
        assignment[0] = !assignment[0];
        return;
    }
    constexpr bool kBreak = T & BREAK, kMake = T & MAKE, kFalse = T & FALSE_SET, kBest = T & BEST;
    const FlipLists fl = assignFlip<Word>(v);
    const Literal* const lits = problem->cFormula.literals();
    const uint32_t* const off = problem->cFormula.clauseOffsets();
    const uint64_t* const special = problem->fSpecial.data();
    Word* const cw = words<Word>();
    const unsigned kb = countBits;
    const Word countMask = (Word{1} << kb) - 1;
    const Word tagged = static_cast<Word>(v) << kb;  // v's share of the XOR
    int* const g = gain.data();
    int* const b = brk.data();
    uint32_t falseCount = nFalse;
    // Variables whose gain changed, each once: the tree is brought up to date
    // after the flip rather than at every change.
    uint8_t* const dirty = kBest ? bestDirty.data() : nullptr;
    uint32_t* const touched = kBest ? bestTouched.data() : nullptr;
    uint32_t nTouched = 0;
    auto touch = [&](uint32_t u) {
        if (kBest && !dirty[u]) {
            dirty[u] = 1;
            touched[nTouched++] = u;
        }
    };

    // Adds delta to the make count of every variable of clause c.
    auto addMake = [&](uint32_t c, int delta) {
        Clause cl = (special[c >> 6] >> (c & 63)) & 1 ? problem->distinctLiterals(c)
                                                      : Clause(lits + off[c], lits + off[c + 1]);
        for (Literal l : cl) {
            const uint32_t u = variableOf(l);
            g[u] += delta;
            touch(u);
        }
    };

    for (const uint32_t* it = fl.madeBegin; it != fl.madeEnd; ++it) {
        const uint32_t c = *it;
        const Word before = cw[c];
        const Word now = static_cast<Word>((before + 1) ^ tagged);
        cw[c] = now;
        const Word n = before & countMask;
        if (!kBreak) {
            falseCount -= n == 0;
            if (kFalse && n == 0) falseSet.remove(c);
            continue;
        }
        if (n == 0) {  // the clause turns true, v is its critical variable
            clauseTurnsTrue<Word, T>(cw, c, now, v, falseCount);
            if (kMake) addMake(c, -1);
            ++b[v];
            if (kMake) --g[v];
        } else if (n == 1) {  // its critical variable is critical no more
            const uint32_t u = static_cast<uint32_t>(before >> kb);
            --b[u];
            if (kMake) {
                ++g[u];
                touch(u);
            }
        }
    }
    for (const uint32_t* it = fl.lostBegin; it != fl.lostEnd; ++it) {
        const uint32_t c = *it;
        const Word after = static_cast<Word>((cw[c] - 1) ^ tagged);
        cw[c] = after;
        const Word n = after & countMask;
        if (!kBreak) {
            falseCount += n == 0;
            if (kFalse && n == 0) falseSet.insert(c);
            continue;
        }
        if (n == 0) {  // the clause turns false
            clauseTurnsFalse<Word, T>(cw, c, after, falseCount);
            --b[v];
            if (kMake) {
                ++g[v];
                addMake(c, +1);
            }
        } else if (n == 1) {  // its one remaining true variable becomes critical
            const uint32_t u = static_cast<uint32_t>(after >> kb);
            ++b[u];
            if (kMake) {
                --g[u];
                touch(u);
            }
        }
    }
    nFalse = falseCount;
    if (kBest) {
        touch(v);
        for (uint32_t i = 0; i < nTouched; ++i) {
            const uint32_t u = touched[i];
            dirty[u] = 0;
            best.update(u);
        }
    }
}

// The flip of the break-count tracks (no make counts): most clauses of a
// flipped variable keep two or more true literals and change no score, so a
// first pass updates every clause word without a branch and lists the
// clauses left at a transition (0 <-> 1 or 1 <-> 2 true literals), and a
// second pass updates the scores of those alone. The passes take the
// occurrences a block at a time, so that the list of transitions is a small
// buffer on the stack whatever the longest occurrence list. The same
// updates as flipWith, in the same order.
template <typename Word, unsigned T>
void SearchState::flipBreaks(uint32_t v) {
    if (v == 0) {
        assignment[0] = !assignment[0];
        return;
    }
    const FlipLists fl = assignFlip<Word>(v);
    Word* const cw = words<Word>();
    const unsigned kb = countBits;
    const Word countMask = (Word{1} << kb) - 1;
    const Word tagged = static_cast<Word>(v) << kb;
    int* const b = brk.data();
    constexpr ptrdiff_t kBlock = 1024;
    uint32_t out[kBlock];
    uint32_t falseCount = nFalse;

    // Clauses gaining a true literal: from 0 to 1 the clause turns true with
    // v critical; from 1 to 2 its critical variable is critical no more.
    for (const uint32_t* from = fl.madeBegin; from != fl.madeEnd;) {
        const uint32_t* const to = fl.madeEnd - from > kBlock ? from + kBlock : fl.madeEnd;
        uint32_t n = 0;
        for (const uint32_t* it = from; it != to; ++it) {
            const uint32_t c = *it;
            const Word before = cw[c];
            cw[c] = static_cast<Word>((before + 1) ^ tagged);
            out[n] = c;
            n += (before & countMask) <= 1;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t c = out[i];
            const Word after = cw[c];
            if ((after & countMask) == 1) {
                clauseTurnsTrue<Word, T>(cw, c, after, v, falseCount);
                ++b[v];
            } else {  // the XOR held the old critical variable and now holds v too
                --b[static_cast<uint32_t>(after >> kb) ^ v];
            }
        }
        from = to;
    }
    // Clauses losing one: from 1 to 0 the clause turns false; from 2 to 1 its
    // one remaining true variable becomes critical.
    for (const uint32_t* from = fl.lostBegin; from != fl.lostEnd;) {
        const uint32_t* const to = fl.lostEnd - from > kBlock ? from + kBlock : fl.lostEnd;
        uint32_t n = 0;
        for (const uint32_t* it = from; it != to; ++it) {
            const uint32_t c = *it;
            const Word after = static_cast<Word>((cw[c] - 1) ^ tagged);
            cw[c] = after;
            out[n] = c;
            n += (after & countMask) <= 1;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t c = out[i];
            const Word after = cw[c];
            if ((after & countMask) == 0) {
                clauseTurnsFalse<Word, T>(cw, c, after, falseCount);
                --b[v];
            } else {
                ++b[static_cast<uint32_t>(after >> kb)];
            }
        }
        from = to;
    }
    nFalse = falseCount;
}

template <typename Word>
void SearchState::selectFlip() {
    switch (valid) {
        case 0:
            flipFn = &SearchState::flipWith<Word, 0>;
            break;
        case FALSE_SET:
            flipFn = &SearchState::flipWith<Word, FALSE_SET>;
            break;
        case BREAK:
            flipFn = &SearchState::flipBreaks<Word, BREAK>;
            break;
        case BREAK | FALSE_SET:
            flipFn = &SearchState::flipBreaks<Word, BREAK | FALSE_SET>;
            break;
        case BREAK | MAKE:
            flipFn = &SearchState::flipWith<Word, BREAK | MAKE>;
            break;
        case BREAK | MAKE | FALSE_SET:
            flipFn = &SearchState::flipWith<Word, BREAK | MAKE | FALSE_SET>;
            break;
        case BREAK | MAKE | BEST:
            flipFn = &SearchState::flipWith<Word, BREAK | MAKE | BEST>;
            break;
        case BREAK | FALSE_LIST:
            flipFn = &SearchState::flipBreaks<Word, BREAK | FALSE_LIST>;
            break;
        case BREAK | MAKE | FALSE_LIST:
            flipFn = &SearchState::flipWith<Word, BREAK | MAKE | FALSE_LIST>;
            break;
        default:
            flipFn = &SearchState::flipWith<Word, BREAK | MAKE | FALSE_SET | BEST>;
            break;
    }
}

void SearchState::selectFlip() {
    if (wide)
        selectFlip<uint64_t>();
    else
        selectFlip<uint32_t>();
}

const char* SearchState::checkInvariants() const {
    uint32_t falseCount = 0;
    PodVector<int> b(nVars), g(nVars);
    for (uint32_t c = 0; c < nRead; ++c) {
        bool tautology = problem->fTautology.test(c);
        uint32_t n = tautology ? 1 : trueCountOf(c);
        uint32_t kept = trueCountKept(c);
        if (tautology ? kept == 0 : kept != n) return "true-literal count";
        if (!tautology) {
            uint64_t x = 0;
            for (Literal l : problem->distinctLiterals(c))
                if (isTrue(l)) x ^= variableOf(l);
            const uint64_t word = wide ? clause64[c] : clause32[c];
            const uint64_t above = word >> countBits;
            if (n == 0 && (valid & FALSE_LIST)) {
                if (above >= nFalse || falseList[above] != c) return "false-list position";
            } else if (above != x) {
                return "critical-variable XOR";
            }
        }
        if (tautology) continue;
        if (n == 0) {
            ++falseCount;
            for (Literal l : problem->distinctLiterals(c)) ++g[variableOf(l)];
            if ((valid & FALSE_SET) && !falseSet.contains(c))
                return "false clause missing from the set";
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
    if (valid & FALSE_LIST) {
        for (uint32_t i = 0; i < nFalse; ++i) {
            const uint32_t c = falseList[i];
            if (c >= nRead) return "false-list entry";
            const uint64_t word = wide ? clause64[c] : clause32[c];
            if ((word >> countBits) != i) return "false-list position";
            if (problem->fTautology.test(c) || trueCountOf(c) != 0)
                return "true clause in the false list";
        }
    }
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
