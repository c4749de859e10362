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
    good.resize(nVars);
    goodPos.resize(nVars);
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
    uint32_t nGood = 0;
    for (uint32_t v = 1; v < nVars; ++v) {
        goodPos[v] = kAbsent;
        if (score[v] > 0) {
            goodPos[v] = nGood;
            good[nGood++] = v;
        }
    }
    good.setSize(nGood);
}

void ConfigurationChecking::addScore(uint32_t v, int64_t delta) {
    const bool before = score[v] > 0;
    score[v] += delta;
    const bool after = score[v] > 0;
    if (before == after) return;
    if (after) {
        goodPos[v] = static_cast<uint32_t>(good.size());
        good.push_back(v);
    } else {
        const uint32_t last = good.back();
        good[goodPos[v]] = last;
        goodPos[last] = goodPos[v];
        good.setSize(good.size() - 1);
        goodPos[v] = kAbsent;
    }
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
// Ties go to the variable flipped longest ago.
uint32_t ConfigurationChecking::choose(RandomEngine& engine) {
    uint32_t best = 0;
    auto better = [&](uint32_t v) {
        return best == 0 || score[v] > score[best] ||
               (score[v] == score[best] && stamp[v] < stamp[best]);
    };
    for (uint32_t v : good)
        if (changed[v] && better(v)) best = v;
    if (best != 0) return best;
    const double mean = nWeighted == 0 ? 0.0 : static_cast<double>(totalWeight) / nWeighted;
    for (uint32_t v : good)
        if (static_cast<double>(score[v]) > mean && better(v)) best = v;
    if (best != 0) return best;
    if (nFalse == 0) return 0;
    increaseWeights();
    const uint32_t c = falseList[nFalse == 1 ? 0 : drawBelow(engine, nFalse)];
    for (Literal l : problem->distinctLiterals(c)) {
        const uint32_t v = variableOf(l);
        if (parameters.walkOldest ? best == 0 || stamp[v] < stamp[best] : better(v)) best = v;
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
            for (Literal m : problem->distinctLiterals(*it)) changed[variableOf(m)] = 1;
    changed[v] = 0;
    stamp[v] = ++step;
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
            if (goodPos[v] >= good.size() || good[goodPos[v]] != v) return "good list";
        }
    }
    if (nGood != good.size()) return "good-list size";
    return "";
}
