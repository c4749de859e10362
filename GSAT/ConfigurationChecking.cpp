#include "ConfigurationChecking.h"

#include "Draws.h"

namespace {

inline uint32_t variableOf(Literal l) {
    return static_cast<uint32_t>(l < 0 ? -l : l);
}

// Clauses between two counts of work in the passes over all clauses.
constexpr uint32_t kPassChunk = 4096;

}  // namespace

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
    clauses.resize(nRead);
    falseList.resize(nRead);
    falsePos.resize(nRead);
    vars.resize(nVars);
    heap.resize(nVars);
}

bool ConfigurationChecking::start() {
    stopAsked = false;
    nFalse = 0;
    step = 0;
    totalWeight = 0;
    nWeighted = 0;
    for (uint32_t c = 0; c < nRead; ++c) {
        if (c % kPassChunk == kPassChunk - 1 && spend(4 * kPassChunk)) return false;
        ClauseState& cl = clauses[c];
        cl.weight = 1;
        cl.waiting = 0;
        if (problem->fTautology.test(c)) {
            cl.trueCount = 1;
            cl.critical = 0;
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
        cl.trueCount = n;
        cl.critical = x;
        if (n == 0) {
            falsePos[c] = nFalse;
            falseList[nFalse++] = c;
        }
    }
    for (uint32_t v = 0; v < nVars; ++v) vars[v].rank = 0;
    if (spend(nVars)) return false;
    return recomputeScores();
}

bool ConfigurationChecking::recomputeScores() {
    for (uint32_t v = 0; v < nVars; ++v) vars[v].score = 0;
    for (uint32_t c = 0; c < nRead; ++c) {
        if (c % kPassChunk == kPassChunk - 1 && spend(4 * kPassChunk)) return false;
        if (problem->fTautology.test(c)) continue;
        const ClauseState& cl = clauses[c];
        if (cl.trueCount == 0)
            for (Literal l : problem->distinctLiterals(c)) vars[variableOf(l)].score += cl.weight;
        else if (cl.trueCount == 1)
            vars[cl.critical].score -= cl.weight;
    }
    rebuildHeap();
    return !spend(nVars);
}

// The candidates in increasing index, in heap order if there are many.
void ConfigurationChecking::rebuildHeap() {
    uint32_t n = 0;
    for (uint32_t v = 1; v < nVars; ++v) {
        vars[v].heapPos = kAbsent;
        if (vars[v].score > 0) {
            vars[v].heapPos = n;
            heap[n++] = v;
        }
    }
    heap.setSize(n);
    ordered = false;
    if (n > kOrderAbove) heapify();
}

void ConfigurationChecking::heapify() {
    ordered = true;
    for (uint32_t i = static_cast<uint32_t>(heap.size()) / 2; i-- > 0;) siftDown(i);
}

// The first candidate in the order of the choice (0 when there is none).
inline uint32_t ConfigurationChecking::firstCandidate() const {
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
    vars[v].heapPos = kAbsent;
    const uint32_t last = heap.back();
    heap.setSize(heap.size() - 1);
    if (ordered && heap.size() < kOrderBelow) ordered = false;
    if (last == v) return;
    heap[i] = last;
    vars[last].heapPos = i;
    if (!ordered) return;
    if (i > 0 && ranksBefore(last, heap[(i - 1) / 2]))
        siftUp(i);
    else
        siftDown(i);
}

inline void ConfigurationChecking::addScore(uint32_t v, int64_t delta) {
    VarState& x = vars[v];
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
    vars[v].heapPos = static_cast<uint32_t>(heap.size());
    heap.push_back(v);
    if (ordered)
        siftUp(vars[v].heapPos);
    else if (heap.size() > kOrderAbove)
        heapify();
}

void ConfigurationChecking::release(uint32_t v) {
    VarState& x = vars[v];
    x.rank &= ~kWaiting;
    // Both signs' lists, one after the other.
    for (const uint32_t *it = occBegin(2 * v), *e = occEnd(2 * v + 1); it != e; ++it)
        --clauses[*it].waiting;
    if (ordered && x.heapPos != kAbsent) siftUp(x.heapPos);
}

// Every false clause gains weight 1; past the threshold, all weights are
// scaled down and the scores recounted, in one pass.
void ConfigurationChecking::increaseWeights() {
    uint64_t units = nFalse;
    for (uint32_t i = 0; i < nFalse; ++i) {
        const uint32_t c = falseList[i];
        ++clauses[c].weight;
        const Clause cl = literalsOf(c);
        units += cl.size();
        for (Literal l : cl) addScore(variableOf(l), 1);
    }
    totalWeight += nFalse;
    if (spend(units)) return;
    if (nWeighted == 0 || static_cast<double>(totalWeight) <= parameters.threshold * nWeighted)
        return;
    const double keep = parameters.keep;
    totalWeight = 0;
    for (uint32_t v = 0; v < nVars; ++v) vars[v].score = 0;
    for (uint32_t c = 0; c < nRead; ++c) {
        if (c % kPassChunk == kPassChunk - 1 && spend(4 * kPassChunk)) return;
        if (problem->fTautology.test(c)) continue;
        ClauseState& cl = clauses[c];
        // The value is at least 0 and below 2^32: truncation is the floor.
        const uint32_t w = static_cast<uint32_t>(keep * cl.weight);
        cl.weight = w < 1 ? 1 : w;
        totalWeight += cl.weight;
        if (cl.trueCount == 0)
            for (Literal l : problem->distinctLiterals(c)) vars[variableOf(l)].score += cl.weight;
        else if (cl.trueCount == 1)
            vars[cl.critical].score -= cl.weight;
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
uint32_t ConfigurationChecking::choose(RandomEngine& engine) {
    if (const uint32_t top = firstCandidate()) {
        if ((vars[top].rank & kWaiting) == 0) return top;
        const double mean = nWeighted == 0 ? 0.0 : static_cast<double>(totalWeight) / nWeighted;
        if (static_cast<double>(vars[top].score) > mean) return top;
    }
    if (nFalse == 0) return 0;
    increaseWeights();
    if (stopAsked) return 0;  // possibly in the middle of a smoothing
    const uint32_t c = falseList[nFalse == 1 ? 0 : drawBelow(engine, nFalse)];
    uint32_t best = 0;
    for (Literal l : literalsOf(c)) {
        const uint32_t v = variableOf(l);
        if (best == 0) {
            best = v;
            continue;
        }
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
void ConfigurationChecking::flip(uint32_t v) {
    if (v == 0) {
        assignment[0] = !assignment[0];
        return;
    }
    const bool nowTrue = !assignment[v];
    assignment[v] = nowTrue;
    const uint32_t madeIndex = 2 * v + (nowTrue ? 0 : 1), lostIndex = madeIndex ^ 1;
    if (vars[v].heapPos != kAbsent) heapRemove(v);
    // The configuration check: every waiting neighbour of v may move again,
    // v waits. A clause is read for its waiting variables only when it holds
    // one besides v; v's own share is counted in as its clauses are passed.
    const uint32_t self = (vars[v].rank & kWaiting) != 0;
    const uint32_t joins = 1 - self;
    auto releaseNeighbours = [&](uint32_t c, ClauseState& cl) {
        if (cl.waiting > self)
            for (Literal m : literalsOf(c)) {
                const uint32_t u = variableOf(m);
                if (u != v && (vars[u].rank & kWaiting) != 0) release(u);
            }
        cl.waiting += joins;
    };
    for (const uint32_t *it = occBegin(madeIndex), *e = occEnd(madeIndex); it != e; ++it) {
        const uint32_t c = *it;
        ClauseState& cl = clauses[c];
        const uint32_t n = cl.trueCount++;
        const uint32_t before = cl.critical;
        cl.critical ^= v;
        const int64_t w = cl.weight;
        if (n == 0) {  // turns true: no more make for its variables, v breaks it now
            const uint32_t last = falseList[--nFalse];
            falseList[falsePos[c]] = last;
            falsePos[last] = falsePos[c];
            for (Literal l : literalsOf(c))
                if (variableOf(l) != v) addScore(variableOf(l), -w);
        } else if (n == 1) {  // its critical variable breaks it no more
            addScore(before, w);
        }
        releaseNeighbours(c, cl);
    }
    for (const uint32_t *it = occBegin(lostIndex), *e = occEnd(lostIndex); it != e; ++it) {
        const uint32_t c = *it;
        ClauseState& cl = clauses[c];
        const uint32_t n = --cl.trueCount;
        cl.critical ^= v;
        const int64_t w = cl.weight;
        if (n == 0) {  // turns false: v broke it no more, all its variables make it
            falsePos[c] = nFalse;
            falseList[nFalse++] = c;
            for (Literal l : literalsOf(c))
                if (variableOf(l) != v) addScore(variableOf(l), w);
        } else if (n == 1) {  // its remaining true variable becomes critical
            addScore(cl.critical, -w);
        }
        releaseNeighbours(c, cl);
    }
    VarState& x = vars[v];
    x.score = -x.score;
    x.rank = ++step | kWaiting;
    if (x.score > 0) heapInsert(v);
    spend(1 + occStart[2 * v + 2] - occStart[2 * v]);
}

const char* ConfigurationChecking::checkInvariants() const {
    PodVector<int64_t> s(nVars);
    uint32_t falseCount = 0;
    for (uint32_t c = 0; c < nRead; ++c) {
        if (problem->fTautology.test(c)) continue;
        const ClauseState& cl = clauses[c];
        uint32_t n = 0, x = 0, waiting = 0;
        for (Literal l : problem->distinctLiterals(c)) {
            if (isTrue(l)) {
                ++n;
                x ^= variableOf(l);
            }
            waiting += (vars[variableOf(l)].rank & kWaiting) != 0;
        }
        if (n != cl.trueCount) return "true-literal count";
        if (x != cl.critical) return "critical-variable XOR";
        if (waiting != cl.waiting) return "waiting-variable count";
        if (n == 0) {
            ++falseCount;
            if (falsePos[c] >= nFalse || falseList[falsePos[c]] != c) return "false list";
            for (Literal l : problem->distinctLiterals(c)) s[variableOf(l)] += cl.weight;
        } else if (n == 1) {
            s[x] -= cl.weight;
        }
    }
    if (falseCount != nFalse) return "false-clause count";
    uint64_t total = 0;
    for (uint32_t c = 0; c < nRead; ++c)
        if (!problem->fTautology.test(c)) total += clauses[c].weight;
    if (total != totalWeight) return "total weight";
    uint32_t nGood = 0;
    for (uint32_t v = 1; v < nVars; ++v) {
        const VarState& x = vars[v];
        if (s[v] != x.score) return "weighted score";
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
    if (!ordered && heap.size() > kOrderAbove) return "large candidate set out of order";
    for (uint32_t i = 1; ordered && i < heap.size(); ++i)
        if (ranksBefore(heap[i], heap[(i - 1) / 2])) return "candidate heap order";
    return "";
}
