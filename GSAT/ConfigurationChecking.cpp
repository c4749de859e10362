#include "ConfigurationChecking.h"

#include <cmath>
#include <cstring>

#include "Draws.h"

namespace {

inline uint32_t variableOf(Literal l) {
    return static_cast<uint32_t>(l < 0 ? -l : l);
}

}  // namespace

void ConfigurationChecking::attach(const Problem& p, bool* a) {
    problem = &p;
    assignment = a;
    nVars = p.nVars;
    nRead = p.nbClausesRead();
    trueCount.resize(nRead);
    critical.resize(nRead);
    weight.resize(nRead);
    falseList.resize(nRead);
    falsePos.resize(nRead);
    score.resize(nVars);
    changed.resize(nVars);
    stamp.resize(nVars);
    heap.resize(nVars);
    heapPos.resize(nVars);
}

void ConfigurationChecking::start() {
    nFalse = 0;
    step = 0;
    totalWeight = 0;
    nWeighted = 0;
    for (uint32_t c = 0; c < nRead; ++c) {
        weight[c] = 1;
        if (problem->fTautology.test(c)) {
            trueCount[c] = 1;
            critical[c] = 0;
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
        trueCount[c] = n;
        critical[c] = x;
        if (n == 0) {
            falsePos[c] = nFalse;
            falseList[nFalse++] = c;
        }
    }
    std::memset(changed.data(), 1, nVars);
    std::memset(stamp.data(), 0, nVars * sizeof(uint64_t));
    recomputeScores();
}

void ConfigurationChecking::recomputeScores() {
    std::memset(score.data(), 0, nVars * sizeof(int64_t));
    for (uint32_t c = 0; c < nRead; ++c) {
        if (problem->fTautology.test(c)) continue;
        if (trueCount[c] == 0)
            for (Literal l : problem->distinctLiterals(c)) score[variableOf(l)] += weight[c];
        else if (trueCount[c] == 1)
            score[critical[c]] -= weight[c];
    }
    rebuildHeap();
}

// The candidates in increasing index, then put in heap order bottom-up.
void ConfigurationChecking::rebuildHeap() {
    uint32_t n = 0;
    for (uint32_t v = 1; v < nVars; ++v) {
        heapPos[v] = kAbsent;
        if (score[v] > 0) {
            heapPos[v] = n;
            heap[n++] = v;
        }
    }
    heap.setSize(n);
    for (uint32_t i = n / 2; i-- > 0;) siftDown(i);
}

inline bool ConfigurationChecking::ranksBefore(uint32_t a, uint32_t b) const {
    if (changed[a] != changed[b]) return changed[a] > changed[b];
    if (score[a] != score[b]) return score[a] > score[b];
    if (stamp[a] != stamp[b]) return stamp[a] < stamp[b];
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
        heapPos[p] = i;
        i = parent;
    }
    h[i] = v;
    heapPos[v] = i;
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
        heapPos[h[i]] = i;
        i = child;
    }
    h[i] = v;
    heapPos[v] = i;
}

void ConfigurationChecking::heapRemove(uint32_t v) {
    const uint32_t i = heapPos[v];
    heapPos[v] = kAbsent;
    const uint32_t last = heap.back();
    heap.setSize(heap.size() - 1);
    if (last == v) return;
    heap[i] = last;
    heapPos[last] = i;
    if (i > 0 && ranksBefore(last, heap[(i - 1) / 2]))
        siftUp(i);
    else
        siftDown(i);
}

void ConfigurationChecking::addScore(uint32_t v, int64_t delta) {
    const int64_t s = score[v] + delta;
    score[v] = s;
    const uint32_t i = heapPos[v];
    if (i == kAbsent) {
        if (s > 0) {
            heap.push_back(v);
            siftUp(static_cast<uint32_t>(heap.size() - 1));
        }
    } else if (s <= 0) {
        heapRemove(v);
    } else if (delta > 0) {
        siftUp(i);
    } else {
        siftDown(i);
    }
}

void ConfigurationChecking::markChanged(uint32_t v) {
    if (changed[v]) return;
    changed[v] = 1;
    if (heapPos[v] != kAbsent) siftUp(heapPos[v]);
}

// Every false clause gains weight 1; past the threshold, all weights are
// smoothed towards their mean and the scores recounted.
void ConfigurationChecking::increaseWeights() {
    for (uint32_t i = 0; i < nFalse; ++i) {
        const uint32_t c = falseList[i];
        ++weight[c];
        for (Literal l : problem->distinctLiterals(c)) addScore(variableOf(l), 1);
    }
    totalWeight += nFalse;
    if (nWeighted == 0 || static_cast<double>(totalWeight) <= parameters.threshold * nWeighted)
        return;
    const double mean = static_cast<double>(totalWeight) / nWeighted;
    totalWeight = 0;
    for (uint32_t c = 0; c < nRead; ++c) {
        if (problem->fTautology.test(c)) continue;
        const double w = std::floor(parameters.keep * weight[c] + (1.0 - parameters.keep) * mean);
        weight[c] = w < 1.0 ? 1u : static_cast<uint32_t>(w);
        totalWeight += weight[c];
    }
    recomputeScores();
}

// The configuration-changed variable of best positive score; else, by
// aspiration, any variable whose score exceeds the mean clause weight; else
// the weights grow and the best variable of a random false clause is taken.
// Ties go to the variable flipped longest ago (then to the smaller index).
// The heap's top answers the first two: it is changed if any candidate is,
// and when none is, it has the highest score of all.
uint32_t ConfigurationChecking::choose(RandomEngine& engine) {
    if (!heap.empty()) {
        const uint32_t top = heap[0];
        if (changed[top]) return top;
        const double mean = nWeighted == 0 ? 0.0 : static_cast<double>(totalWeight) / nWeighted;
        if (static_cast<double>(score[top]) > mean) return top;
    }
    if (nFalse == 0) return 0;
    increaseWeights();
    const uint32_t c = falseList[nFalse == 1 ? 0 : drawBelow(engine, nFalse)];
    uint32_t best = 0;
    for (Literal l : problem->distinctLiterals(c)) {
        const uint32_t v = variableOf(l);
        const bool better =
            best == 0 ||
            (parameters.walkOldest
                 ? stamp[v] < stamp[best]
                 : score[v] > score[best] || (score[v] == score[best] && stamp[v] < stamp[best]));
        if (better) best = v;
    }
    return best;
}

void ConfigurationChecking::flip(uint32_t v) {
    if (v == 0) {
        assignment[0] = !assignment[0];
        return;
    }
    const bool nowTrue = !assignment[v];
    assignment[v] = nowTrue;
    const Literal made = nowTrue ? static_cast<Literal>(v) : -static_cast<Literal>(v);
    const OccurrenceLists& occ = problem->varMap;
    for (const uint32_t *it = occ.begin(made), *e = occ.end(made); it != e; ++it) {
        const uint32_t c = *it;
        const uint32_t n = trueCount[c]++;
        const uint32_t before = critical[c];
        critical[c] ^= v;
        const int64_t w = weight[c];
        if (n == 0) {  // turns true: no more make for its variables, v breaks it now
            const uint32_t last = falseList[--nFalse];
            falseList[falsePos[c]] = last;
            falsePos[last] = falsePos[c];
            for (Literal l : problem->distinctLiterals(c)) addScore(variableOf(l), -w);
            addScore(v, -w);
        } else if (n == 1) {  // its critical variable breaks it no more
            addScore(before, w);
        }
    }
    for (const uint32_t *it = occ.begin(-made), *e = occ.end(-made); it != e; ++it) {
        const uint32_t c = *it;
        const uint32_t n = --trueCount[c];
        critical[c] ^= v;
        const int64_t w = weight[c];
        if (n == 0) {  // turns false: v broke it no more, all its variables make it
            falsePos[c] = nFalse;
            falseList[nFalse++] = c;
            addScore(v, w);
            for (Literal l : problem->distinctLiterals(c)) addScore(variableOf(l), w);
        } else if (n == 1) {  // its remaining true variable becomes critical
            addScore(critical[c], -w);
        }
    }
    // The configuration check: every neighbour of v may move again, v waits.
    for (Literal l : {made, -made})
        for (const uint32_t *it = occ.begin(l), *e = occ.end(l); it != e; ++it)
            for (Literal m : problem->distinctLiterals(*it))
                if (variableOf(m) != v) markChanged(variableOf(m));
    changed[v] = 0;
    stamp[v] = ++step;
    if (heapPos[v] != kAbsent) siftDown(heapPos[v]);
}

const char* ConfigurationChecking::checkInvariants() const {
    PodVector<int64_t> s(nVars);
    uint32_t falseCount = 0;
    for (uint32_t c = 0; c < nRead; ++c) {
        if (problem->fTautology.test(c)) continue;
        uint32_t n = 0, x = 0;
        for (Literal l : problem->distinctLiterals(c))
            if (isTrue(l)) {
                ++n;
                x ^= variableOf(l);
            }
        if (n != trueCount[c]) return "true-literal count";
        if (x != critical[c]) return "critical-variable XOR";
        if (n == 0) {
            ++falseCount;
            if (falsePos[c] >= nFalse || falseList[falsePos[c]] != c) return "false list";
            for (Literal l : problem->distinctLiterals(c)) s[variableOf(l)] += weight[c];
        } else if (n == 1) {
            s[x] -= weight[c];
        }
    }
    if (falseCount != nFalse) return "false-clause count";
    uint64_t total = 0;
    for (uint32_t c = 0; c < nRead; ++c)
        if (!problem->fTautology.test(c)) total += weight[c];
    if (total != totalWeight) return "total weight";
    uint32_t nGood = 0;
    for (uint32_t v = 1; v < nVars; ++v) {
        if (s[v] != score[v]) return "weighted score";
        if (score[v] > 0) {
            ++nGood;
            if (heapPos[v] >= heap.size() || heap[heapPos[v]] != v) return "candidate heap place";
        } else if (heapPos[v] != kAbsent) {
            return "non-candidate in the heap";
        }
    }
    if (nGood != heap.size()) return "candidate heap size";
    for (uint32_t i = 1; i < heap.size(); ++i)
        if (ranksBefore(heap[i], heap[(i - 1) / 2])) return "candidate heap order";
    return "";
}
