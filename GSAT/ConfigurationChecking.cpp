/*
 * Keeps the clause weights, variable scores and candidate heap of a local search with
 * configuration checking, and picks and makes its flips. Each clause has a weight and one packed
 * word: the number of true literals in the low bits, the number of waiting variables above it, and
 * on top the XOR of the true variables or, for a false clause, its place in falseList. attach
 * sizes the arrays and fixes the word width, startWith fills them, and then chooseWith and
 * flipWith alternate. A stop during a pass over the clauses leaves the state half updated, so a
 * new start must follow.
 */
#include "ConfigurationChecking.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "Draws.h"

namespace {

inline uint32_t variableOf(Literal l) {
    return static_cast<uint32_t>(l < 0 ? -l : l);
}

// Clauses between two counts of work in the passes over all clauses.
constexpr uint32_t kPassChunk = 4096;

}  // namespace

namespace {

// Finds the smallest width that holds every count from 0 to the clause length: 3 literals need 2
// bits, 4 need 3. Both counts in a slot's word use this width.
unsigned countBitsFor(uint64_t maxClauseLength) {
    unsigned bits = 1;
    while (bits < 32 && (uint64_t{1} << bits) <= maxClauseLength) ++bits;
    return bits;
}

}  // namespace

// A 32-bit word is enough while the bits above the two counts can hold any variable or list
// position. With 2-bit counts 28 bits remain, so up to 268435456 variables or clauses fit. The
// first test also keeps the shift within range.
bool ConfigurationChecking::wideSlots(uint64_t nVars, uint64_t nClauses, unsigned countBits) {
    return 2 * countBits >= 32 || std::max(nVars, nClauses) > (uint64_t{1} << (32 - 2 * countBits));
}

uint64_t ConfigurationChecking::estimatedBytes(uint64_t nVars, uint64_t nClauses,
                                               uint64_t maxClauseLength) {
    const bool w = wideSlots(nVars, nClauses, countBitsFor(maxClauseLength));
    // The 4 bytes added per clause are its possible falseList entry; those added per variable
    // below are its possible heap entry.
    const uint64_t perClause = (w ? sizeof(Slot<uint64_t>) : sizeof(Slot<uint32_t>)) + 4;
    return nClauses * perClause + nVars * (sizeof(VarState) + 4);
}

uint64_t ConfigurationChecking::allocatedBytes() const {
    return slots32.capacity() * sizeof(Slot<uint32_t>) +
           slots64.capacity() * sizeof(Slot<uint64_t>) + vars.capacity() * sizeof(VarState) +
           heap.capacity() * 4 + falseList.capacity() * 4;
}

// Keeps pointers into the problem and the caller's assignment, so both must outlive the search and
// stay in place. The slots and variable states are only sized here; startWith gives them their
// values.
void ConfigurationChecking::attach(const Problem& p, bool* a) {
    problem = &p;
    assignment = a;
    nVars = p.nVars;
    nRead = p.nbClausesRead();
    literals = p.cFormula.literals();
    clauseStart = p.cFormula.clauseOffsets();
    occStart = p.varMap.offsets.data();
    occEntries = p.varMap.entries.data();
    repeats = !p.repeatClauses.empty();
    countBits = countBitsFor(p.maxClauseLength);
    wide = wideSlots(nVars, nRead, countBits);
    // The field above the two counts must hold a variable and a place.
    if (wide &&
        (2 * countBits >= 64 || std::max(nVars, nRead) > (uint64_t{1} << (64 - 2 * countBits))))
        throw std::bad_alloc();
    if (wide) {
        slots64.reserve(nRead);
        slots64.setSize(nRead);
    } else {
        slots32.reserve(nRead);
        slots32.setSize(nRead);
    }
    vars.reserve(nVars);
    vars.setSize(nVars);
}

namespace {

// Gives the memory back to the system but keeps the address range. The start is rounded up and the
// end down, so that pages shared with neighbouring data are left alone: with 4096-byte pages, a
// block at address 5000 is released from 8192 on. Blocks under 2 MiB are skipped.
void releaseWholePages(void* p, size_t bytes) {
    constexpr size_t kLeast = size_t{2} << 20;
    if (bytes < kLeast) return;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
    // A refusal leaves them resident.
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace

// The capacities stay, but the contents can no longer be relied on, so startWith has to run before
// the next choice or flip.
void ConfigurationChecking::releasePages() {
    releaseWholePages(slots32.data(), slots32.capacity() * sizeof(Slot<uint32_t>));
    releaseWholePages(slots64.data(), slots64.capacity() * sizeof(Slot<uint64_t>));
    releaseWholePages(vars.data(), vars.capacity() * sizeof(VarState));
}

// Grows by half, from 1024 to 1536 to 2304 entries, but not beyond nRead: a clause is in the list
// at most once, so that many entries are enough.
void ConfigurationChecking::growFalseList() {
    const size_t cap = falseList.capacity();
    size_t want = cap < 1024 ? 1024 : cap + cap / 2;
    if (want > nRead) want = nRead;
    falseList.reserve(want);
}

template <typename Word>
bool ConfigurationChecking::startWith() {
    // Returns false when the pacer asked to stop, with the state incomplete.
    stopAsked = false;
    nFalse = 0;
    step = 0;
    totalWeight = 0;
    nWeighted = 0;
    Slot<Word>* const s = slots<Word>();
    const unsigned fs = 2 * countBits;
    for (uint32_t c = 0; c < nRead; ++c) {
        if (c % kPassChunk == kPassChunk - 1 && spend(4 * kPassChunk)) return false;
        Slot<Word>& sl = s[c];
        sl.weight = 1;
        // A tautology can never be false. Its word says one true literal, which keeps it out of
        // falseList, and it adds nothing to the scores or the total weight.
        if (problem->fTautology.test(c)) {
            sl.word = 1;
            continue;
        }
        ++nWeighted;
        ++totalWeight;
        uint32_t n = 0, x = 0;
        for (Literal l : problem->distinctLiterals(c))
            if (isTrue(l)) {
                ++n;
                x ^= variableOf(l);
            }
        // A false clause stores the position pushFalse is about to give it, so nFalse must be read
        // before the push. Otherwise, with 2-bit counts and variables 1 and 3 true, the count is 2
        // and the XOR is 2, which gives the word 2 + 2 * 16 = 34. The waiting count starts at 0
        // because all ranks are cleared below.
        if (n == 0) {
            sl.word = static_cast<Word>(static_cast<Word>(nFalse) << fs);
            pushFalse(c);
        } else {
            sl.word = static_cast<Word>(n | (static_cast<Word>(x) << fs));
        }
    }
    for (uint32_t v = 0; v < nVars; ++v) vars[v].rank = 0;
    if (spend(nVars)) return false;
    return recomputeScores<Word>();
}

template <typename Word>
bool ConfigurationChecking::recomputeScores() {
    const Slot<Word>* const s = slots<Word>();
    const Word mask = (Word{1} << countBits) - 1;
    const unsigned fs = 2 * countBits;
    // A score is the weight of the false clauses the variable would make true, less the weight of
    // those where it is the only true one. With a count of 1, the XOR field is that variable
    // itself, so the clause need not be read.
    for (uint32_t v = 0; v < nVars; ++v) vars[v].score = 0;
    for (uint32_t c = 0; c < nRead; ++c) {
        if (c % kPassChunk == kPassChunk - 1 && spend(4 * kPassChunk)) return false;
        if (problem->fTautology.test(c)) continue;
        const Word n = s[c].word & mask;
        if (n == 0)
            for (Literal l : problem->distinctLiterals(c)) vars[variableOf(l)].score += s[c].weight;
        else if (n == 1)
            vars[static_cast<uint32_t>(s[c].word >> fs)].score -= s[c].weight;
    }
    // Comes last, since the heap is chosen by score and ordered by score and rank.
    rebuildHeap();
    return !spend(nVars);
}

// The candidates in increasing index, in heap order if there are many.
void ConfigurationChecking::rebuildHeap() {
    heap.clear();
    for (uint32_t v = 1; v < nVars; ++v) {
        vars[v].heapPos = kAbsent;
        if (vars[v].score > 0) {
            vars[v].heapPos = static_cast<uint32_t>(heap.size());
            heap.push_back(v);
        }
    }
    const size_t n = heap.size();
    ordered = false;
    // A small set stays a plain list that firstCandidate scans, which spares the sifting at every
    // score change. heapPos is kept exact in both forms.
    if (n > kOrderAbove) heapify();
}

void ConfigurationChecking::heapify() {
    ordered = true;
    // Goes from the last parent down to the root, so that both subtrees of a node are already in
    // order when it is sifted; with 5 entries it sifts positions 1 and 0.
    for (uint32_t i = static_cast<uint32_t>(heap.size()) / 2; i-- > 0;) siftDown(i);
}

// The first candidate in the order of the choice (0 when there is none).
inline uint32_t ConfigurationChecking::firstCandidate() const {
    // Variable 0 is never put in the heap, which leaves 0 free to mean no candidate.
    if (heap.empty()) return 0;
    if (ordered) return heap[0];
    uint32_t first = heap[0];
    for (uint32_t i = 1; i < heap.size(); ++i)
        if (ranksBefore(heap[i], first)) first = heap[i];
    return first;
}

inline bool ConfigurationChecking::ranksBefore(uint32_t a, uint32_t b) const {
    const VarState& x = vars[a];
    const VarState& y = vars[b];
    // Waiting outweighs score: a variable free to move with score 1 comes before a waiting one
    // with score 5. Past this test both have the same waiting bit, so comparing ranks compares the
    // flip stamps. The index settles the last ties, so a scan and a heap give the same answer.
    if ((x.rank ^ y.rank) & kWaiting) return (x.rank & kWaiting) == 0;
    if (x.score != y.score) return x.score > y.score;
    if (x.rank != y.rank) return x.rank < y.rank;
    return a < b;
}

void ConfigurationChecking::siftUp(uint32_t i) {
    uint32_t* const h = heap.data();
    const uint32_t v = h[i];
    while (i > 0) {
        const uint32_t parent = (i - 1) / 2;
        // Parents are shifted down into the hole and v is written once at the end, with heapPos
        // updated for each entry that moves.
        const uint32_t p = h[parent];
        if (!ranksBefore(v, p)) break;
        h[i] = p;
        vars[p].heapPos = i;
        i = parent;
    }
    h[i] = v;
    vars[v].heapPos = i;
}

void ConfigurationChecking::siftDown(uint32_t i) {
    uint32_t* const h = heap.data();
    const uint32_t n = static_cast<uint32_t>(heap.size());
    const uint32_t v = h[i];
    for (;;) {
        uint32_t child = 2 * i + 1;
        if (child >= n) break;
        if (child + 1 < n && ranksBefore(h[child + 1], h[child])) ++child;
        if (!ranksBefore(h[child], v)) break;
        h[i] = h[child];
        vars[h[i]].heapPos = i;
        i = child;
    }
    h[i] = v;
    vars[v].heapPos = i;
}

void ConfigurationChecking::heapRemove(uint32_t v) {
    const uint32_t i = vars[v].heapPos;
    // Marked absent first: when v is itself the last entry, shrinking the heap is all that remains
    // to do.
    vars[v].heapPos = kAbsent;
    const uint32_t last = heap.back();
    heap.setSize(heap.size() - 1);
    // The order is dropped below kOrderBelow and built above kOrderAbove; in between, either form
    // is valid, as checkWith also accepts.
    if (ordered && heap.size() < kOrderBelow) ordered = false;
    if (last == v) return;
    heap[i] = last;
    vars[last].heapPos = i;
    if (!ordered) return;
    // The entry moved into the hole may come from another subtree, so it can rank before its new
    // parent as well as after its new children.
    if (i > 0 && ranksBefore(last, heap[(i - 1) / 2]))
        siftUp(i);
    else
        siftDown(i);
}

inline void ConfigurationChecking::addScore(uint32_t v, int64_t delta) {
    VarState& x = vars[v];
    // The heap holds exactly the variables of positive score, so crossing zero inserts or removes:
    // a score of 2 changed by -3 becomes -1 and leaves. A candidate that stays one moves in the
    // direction of the change, and in the unordered form it does not move at all.
    x.score += delta;
    if (x.heapPos == kAbsent) {
        if (x.score > 0) heapInsert(v);
    } else if (x.score <= 0) {
        heapRemove(v);
    } else if (!ordered) {
    } else if (delta > 0) {
        siftUp(x.heapPos);
    } else {
        siftDown(x.heapPos);
    }
}

void ConfigurationChecking::heapInsert(uint32_t v) {
    // The position is recorded before the push because siftUp starts from it.
    vars[v].heapPos = static_cast<uint32_t>(heap.size());
    heap.push_back(v);
    if (ordered)
        siftUp(vars[v].heapPos);
    else if (heap.size() > kOrderAbove)
        heapify();
}

template <typename Word>
void ConfigurationChecking::release(uint32_t v) {
    VarState& x = vars[v];
    // Call this only for a waiting variable: each of its clauses loses one from its waiting count,
    // and a clause that had not counted it would borrow from the field above.
    x.rank &= ~kWaiting;
    Slot<Word>* const s = slots<Word>();
    const Word one = Word{1} << countBits;
    // Both signs' lists, one after the other.
    for (const uint32_t *it = occBegin(2 * v), *e = occEnd(2 * v + 1); it != e; ++it)
        s[*it].word -= one;
    // Losing the waiting bit can only improve the place in the order, so sifting up is enough.
    if (ordered && x.heapPos != kAbsent) siftUp(x.heapPos);
}

// Every false clause gains weight 1; past the threshold, all weights are
// scaled down and the scores recounted, in one pass.
template <typename Word>
void ConfigurationChecking::increaseWeights() {
    Slot<Word>* const s = slots<Word>();
    uint64_t units = nFalse;
    for (uint32_t i = 0; i < nFalse; ++i) {
        const uint32_t c = falseList[i];
        ++s[c].weight;
        const Clause cl = literalsOf(c);
        units += cl.size();
        // Each variable of a false clause would make it true, so its score grows with the weight.
        for (Literal l : cl) addScore(variableOf(l), 1);
    }
    totalWeight += nFalse;
    if (spend(units)) return;
    // Scaling starts when the mean weight exceeds the threshold: with a threshold of 50 and 1000
    // weighted clauses, at a total above 50000.
    if (nWeighted == 0 || static_cast<double>(totalWeight) <= parameters.threshold * nWeighted)
        return;
    const double keep = parameters.keep;
    const Word mask = (Word{1} << countBits) - 1;
    const unsigned fs = 2 * countBits;
    totalWeight = 0;
    // Truncation changes weights by uneven proportions, so the scores cannot simply be scaled and
    // are summed again from the new weights.
    for (uint32_t v = 0; v < nVars; ++v) vars[v].score = 0;
    for (uint32_t c = 0; c < nRead; ++c) {
        if (c % kPassChunk == kPassChunk - 1 && spend(4 * kPassChunk)) return;
        if (problem->fTautology.test(c)) continue;
        Slot<Word>& cl = s[c];
        // The value is at least 0 and below 2^32: truncation is the floor.
        const uint32_t w = static_cast<uint32_t>(keep * cl.weight);
        // With keep at 0.3 a weight of 5 becomes 1, and a weight of 1 would become 0. The floor of
        // 1 keeps every clause counting in the scores.
        cl.weight = w < 1 ? 1 : w;
        totalWeight += cl.weight;
        const Word n = cl.word & mask;
        if (n == 0)
            for (Literal l : problem->distinctLiterals(c)) vars[variableOf(l)].score += cl.weight;
        else if (n == 1)
            vars[static_cast<uint32_t>(cl.word >> fs)].score -= cl.weight;
    }
    rebuildHeap();
    spend(nVars);
}

// The configuration-changed variable of best positive score; else, by
// aspiration, any variable whose score exceeds the mean clause weight; else
// the weights grow and the best variable of a random false clause is taken.
// Ties go to the variable flipped longest ago (then to the smaller index).
// The first candidate in that order answers the first two: it is changed if
// any candidate is, and when none is, it has the highest score of all.
template <typename Word>
uint32_t ConfigurationChecking::chooseWith(RandomEngine& engine) {
    if (const uint32_t top = firstCandidate()) {
        if ((vars[top].rank & kWaiting) == 0) return top;
        // With 100 clauses of total weight 300 the mean is 3, so a waiting variable needs a score
        // of at least 4 to be taken here.
        const double mean = nWeighted == 0 ? 0.0 : static_cast<double>(totalWeight) / nWeighted;
        if (static_cast<double>(vars[top].score) > mean) return top;
    }
    if (nFalse == 0) return 0;
    increaseWeights<Word>();
    if (stopAsked) return 0;  // possibly in the middle of a smoothing
    // A single false clause is taken without a draw, so the engine advances only when there is a
    // real choice.
    const uint32_t c = falseList[nFalse == 1 ? 0 : drawBelow(engine, nFalse)];
    uint32_t best = 0;
    for (Literal l : literalsOf(c)) {
        const uint32_t v = variableOf(l);
        if (best == 0) {
            best = v;
            continue;
        }
        // The waiting bit is masked off because this step ignores the configuration check and
        // needs the age alone. On a full tie the earlier literal stays.
        const uint32_t age = vars[v].rank & ~kWaiting, bestAge = vars[best].rank & ~kWaiting;
        const int64_t score = vars[v].score, bestScore = vars[best].score;
        if (parameters.walkOldest ? age < bestAge
                                  : score > bestScore || (score == bestScore && age < bestAge))
            best = v;
    }
    return best;
}

// Flipping v negates its score (what it made it breaks and the reverse), so
// v leaves the heap first and returns with its new score and rank at the
// end; the loops update the others.
template <typename Word>
void ConfigurationChecking::flipWith(uint32_t v) {
    // Entry 0 is only toggled, with no clause, score or step touched.
    if (v == 0) {
        assignment[0] = !assignment[0];
        return;
    }
    const bool nowTrue = !assignment[v];
    assignment[v] = nowTrue;
    // Occurrence lists alternate by sign: for variable 5, list 10 holds its positive literals and
    // list 11 its negative ones. If it becomes true, the clauses of list 10 gain a true literal
    // and those of list 11 lose one.
    const uint32_t madeIndex = 2 * v + (nowTrue ? 0 : 1), lostIndex = madeIndex ^ 1;
    if (vars[v].heapPos != kAbsent) heapRemove(v);
    Slot<Word>* const s = slots<Word>();
    const unsigned kb = countBits, fs = 2 * kb;
    const Word mask = (Word{1} << kb) - 1;
    const Word tagged = static_cast<Word>(static_cast<Word>(v) << fs);  // v's share of the XOR
    // The configuration check: every waiting neighbour of v may move again,
    // v waits. A clause is read for its waiting variables only when it holds
    // one besides v; v's own share is counted in as its clauses are passed.
    // A release lowers the waiting counts of the clause at hand too, so the
    // word is read again after it.
    const uint32_t self = (vars[v].rank & kWaiting) != 0;
    // If v was already waiting its clauses have counted it, and nothing is added. Otherwise each
    // gains one, so that v is counted once either way.
    const Word joins = static_cast<Word>(Word{1 - self} << kb);
    auto releaseNeighbours = [&](uint32_t c, Slot<Word>& cl) {
        if (((cl.word >> kb) & mask) > self)
            for (Literal m : literalsOf(c)) {
                const uint32_t u = variableOf(m);
                if (u != v && (vars[u].rank & kWaiting) != 0) release<Word>(u);
            }
        cl.word += joins;
    };
    for (const uint32_t *it = occBegin(madeIndex), *e = occEnd(madeIndex); it != e; ++it) {
        const uint32_t c = *it;
        Slot<Word>& cl = s[c];
        const Word before = cl.word;
        const int64_t w = cl.weight;
        if ((before & mask) == 0) {  // turns true: no more make for its variables, v breaks it now
            const uint32_t pos = static_cast<uint32_t>(before >> fs);
            // The last false clause fills the gap. Its stored position changes by XOR: with 5
            // false clauses and position 1 freed, 4 ^ (4 ^ 1) gives 1. If the clause is itself the
            // last one, the XOR is 0 and changes nothing.
            const uint32_t last = falseList[--nFalse];
            falseList[pos] = last;
            s[last].word ^= static_cast<Word>(static_cast<Word>(nFalse ^ pos) << fs);
            // The list position is cleared from the field before v goes in, which leaves v as the
            // XOR of a single true variable and a count of 1.
            cl.word = static_cast<Word>(((before ^ (static_cast<Word>(pos) << fs)) | tagged) + 1);
            for (Literal l : literalsOf(c))
                if (variableOf(l) != v) addScore(variableOf(l), -w);
        } else {
            cl.word = static_cast<Word>((before ^ tagged) + 1);
            // The field before the flip names the variable that alone kept the clause true. With v
            // true as well, flipping that one no longer costs the weight.
            if ((before & mask) == 1)  // its critical variable breaks it no more
                addScore(static_cast<uint32_t>(before >> fs), w);
        }
        releaseNeighbours(c, cl);
    }
    for (const uint32_t *it = occBegin(lostIndex), *e = occEnd(lostIndex); it != e; ++it) {
        const uint32_t c = *it;
        Slot<Word>& cl = s[c];
        // Takes v out of both the count and the XOR. If it was the only true variable the field
        // becomes 0, ready for the list position; if one remains, the field now names it.
        Word word = static_cast<Word>((cl.word - 1) ^ tagged);
        const Word n = word & mask;
        const int64_t w = cl.weight;
        if (n == 0) {  // turns false: v broke it no more, all its variables make it
            word |= static_cast<Word>(static_cast<Word>(nFalse) << fs);
            cl.word = word;
            pushFalse(c);
            for (Literal l : literalsOf(c))
                if (variableOf(l) != v) addScore(variableOf(l), w);
        } else {
            cl.word = word;
            if (n == 1)  // its remaining true variable becomes critical
                addScore(static_cast<uint32_t>(word >> fs), -w);
        }
        releaseNeighbours(c, cl);
    }
    // The loops left v's own score alone. If v could make weight 5 and break weight 2, its score
    // was 3, and flipping it back is now worth -3.
    VarState& x = vars[v];
    x.score = -x.score;
    x.rank = ++step | kWaiting;
    // The new rank must be in place first, since the insertion may sift by it.
    if (x.score > 0) heapInsert(v);
    spend(1 + occStart[2 * v + 2] - occStart[2 * v]);
}

template <typename Word>
const char* ConfigurationChecking::checkWith() const {
    const Slot<Word>* const s = slots<Word>();
    const Word mask = (Word{1} << countBits) - 1;
    const unsigned fs = 2 * countBits;
    // Rebuilds counts, scores and totals from the clauses and the assignment, and names the first
    // one that differs from the kept state; an empty string means they agree. It costs a pass over
    // the whole problem.
    PodVector<int64_t> sc(nVars);
    uint32_t falseCount = 0;
    for (uint32_t c = 0; c < nRead; ++c) {
        if (problem->fTautology.test(c)) continue;
        const Slot<Word>& cl = s[c];
        uint32_t n = 0, x = 0, waiting = 0;
        for (Literal l : problem->distinctLiterals(c)) {
            if (isTrue(l)) {
                ++n;
                x ^= variableOf(l);
            }
            waiting += (vars[variableOf(l)].rank & kWaiting) != 0;
        }
        const uint64_t field = cl.word >> fs;
        if (n != (cl.word & mask)) return "true-literal count";
        if (waiting != ((cl.word >> countBits) & mask)) return "waiting-variable count";
        if (n == 0) {
            ++falseCount;
            // The range is tested before the list is read, so a damaged position is reported and
            // not followed.
            if (field >= nFalse || falseList[field] != c) return "false list";
            for (Literal l : problem->distinctLiterals(c)) sc[variableOf(l)] += cl.weight;
        } else {
            if (x != field) return "critical-variable XOR";
            if (n == 1) sc[x] -= cl.weight;
        }
    }
    if (falseCount != nFalse) return "false-clause count";
    uint64_t total = 0;
    for (uint32_t c = 0; c < nRead; ++c)
        if (!problem->fTautology.test(c)) total += s[c].weight;
    if (total != totalWeight) return "total weight";
    uint32_t nGood = 0;
    for (uint32_t v = 1; v < nVars; ++v) {
        const VarState& x = vars[v];
        if (sc[v] != x.score) return "weighted score";
        if (x.score > 0) {
            ++nGood;
            if (x.heapPos >= heap.size() || heap[x.heapPos] != v) return "candidate heap place";
        } else if (x.heapPos != kAbsent) {
            return "non-candidate in the heap";
        }
        if ((x.rank & ~kWaiting) > step) return "flip stamp";
    }
    if (nGood != heap.size()) return "candidate heap size";
    if (ordered && heap.size() < kOrderBelow) return "small candidate set kept in order";
    // Here the heap may still be an unordered list, so the parent test below applies only while
    // ordered is set.
    if (!ordered && heap.size() > kOrderAbove) return "large candidate set out of order";
    for (uint32_t i = 1; ordered && i < heap.size(); ++i)
        if (ranksBefore(heap[i], heap[(i - 1) / 2])) return "candidate heap order";
    return "";
}

// The template bodies are in this source file, so both word widths are instantiated here for
// callers in other translation units. The helper templates are instantiated through these.
template bool ConfigurationChecking::startWith<uint32_t>();
template bool ConfigurationChecking::startWith<uint64_t>();
template uint32_t ConfigurationChecking::chooseWith<uint32_t>(RandomEngine&);
template uint32_t ConfigurationChecking::chooseWith<uint64_t>(RandomEngine&);
template void ConfigurationChecking::flipWith<uint32_t>(uint32_t);
template void ConfigurationChecking::flipWith<uint64_t>(uint32_t);
template const char* ConfigurationChecking::checkWith<uint32_t>() const;
template const char* ConfigurationChecking::checkWith<uint64_t>() const;
