#include "MaxSatSearch.h"

#include <algorithm>
#include <cmath>

namespace maxsat {

namespace {

uint32_t variableOf(int32_t lit) {
    return static_cast<uint32_t>(lit < 0 ? -lit : lit);
}
uint32_t literalIndex(int32_t lit) {
    return 2 * variableOf(lit) + (lit < 0 ? 1u : 0u);
}

uint64_t splitMix(uint64_t& x) {
    uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// The largest tuned weight: with the cap, a soft clause's dynamic weight
// stays far below what a score's 64 bits hold.
constexpr uint64_t kMaxTuned = uint64_t{1} << 20;
constexpr uint32_t kNone = UINT32_MAX;
constexpr uint64_t kPollFlips = 1024;

}  // namespace

Instance::Instance(const wcnf::Formula& f, const std::function<bool()>& stop) : nVars(f.nVars) {
    // Asked every so many clauses, in each pass.
    constexpr uint64_t kPolled = uint64_t{1} << 14;
    auto halted = [&](uint64_t c) {
        return (c & (kPolled - 1)) == 0 && stop && (stopped = stop());
    };
    std::vector<uint64_t> seen(2 * (static_cast<size_t>(nVars) + 1), UINT64_MAX);
    std::vector<int32_t> clause;
    start.push_back(0);
    for (uint64_t c = 0; c < f.clauses(); ++c) {
        if (halted(c)) return;
        const uint64_t w = f.weight[c];
        if (w != wcnf::kHard) softTotal += w;
        clause.clear();
        bool tautology = false;
        for (uint64_t i = f.start[c]; i < f.start[c + 1]; ++i) {
            const int32_t lit = f.literals[i];
            const uint32_t li = literalIndex(lit);
            if (seen[li ^ 1] == c) tautology = true;
            if (seen[li] == c) continue;
            seen[li] = c;
            clause.push_back(lit);
        }
        if (tautology) continue;  // always true: no constraint and no cost
        if (clause.empty()) {
            if (w == wcnf::kHard)
                emptyHard = true;
            else
                constantCost += w;
            continue;
        }
        literals.insert(literals.end(), clause.begin(), clause.end());
        start.push_back(static_cast<uint32_t>(literals.size()));
        weight.push_back(w);
        (w == wcnf::kHard ? hardClauses : softClauses) += 1;
    }
    occStart.assign(2 * (static_cast<size_t>(nVars) + 1) + 1, 0);
    for (int32_t lit : literals) ++occStart[literalIndex(lit) + 1];
    for (size_t i = 1; i < occStart.size(); ++i) occStart[i] += occStart[i - 1];
    occClause.resize(literals.size());
    std::vector<uint32_t> fill(occStart.begin(), occStart.end() - 1);
    for (uint32_t c = 0; c < clauses(); ++c) {
        if (halted(c)) return;
        for (uint32_t i = start[c]; i < start[c + 1]; ++i)
            occClause[fill[literalIndex(literals[i])]++] = c;
    }
}

Propagation propagateHard(const Instance& in) {
    Propagation p;
    p.fixed.assign(static_cast<size_t>(in.nVars) + 1, 0);
    const uint32_t m = in.clauses();
    std::vector<uint32_t> open(m);
    std::vector<uint8_t> satisfied(m, 0);
    std::vector<int32_t> queue;
    for (uint32_t c = 0; c < m; ++c) {
        open[c] = in.start[c + 1] - in.start[c];
        if (in.weight[c] == wcnf::kHard && open[c] == 1) queue.push_back(in.literals[in.start[c]]);
    }
    auto valueOf = [&](int32_t lit) {
        const int8_t f = p.fixed[variableOf(lit)];
        return lit > 0 ? f : static_cast<int8_t>(-f);
    };
    for (size_t head = 0; head < queue.size() && !p.refuted; ++head) {
        const int32_t lit = queue[head];
        if (valueOf(lit) > 0) continue;
        if (valueOf(lit) < 0) {
            p.refuted = true;
            break;
        }
        p.fixed[variableOf(lit)] = lit > 0 ? 1 : -1;
        const uint32_t li = literalIndex(lit);
        for (uint32_t k = in.occStart[li]; k < in.occStart[li + 1]; ++k)
            satisfied[in.occClause[k]] = 1;
        for (uint32_t k = in.occStart[li ^ 1]; k < in.occStart[(li ^ 1) + 1]; ++k) {
            const uint32_t c = in.occClause[k];
            --open[c];
            if (in.weight[c] != wcnf::kHard || satisfied[c] != 0) continue;
            if (open[c] == 0) {
                p.refuted = true;
                break;
            }
            if (open[c] == 1)
                for (uint32_t i = in.start[c]; i < in.start[c + 1]; ++i)
                    if (valueOf(in.literals[i]) == 0) queue.push_back(in.literals[i]);
        }
    }
    if (p.refuted || in.emptyHard) {
        p.refuted = true;
        return p;
    }
    p.lowerBound = in.constantCost;
    for (uint32_t c = 0; c < m; ++c)
        if (in.weight[c] != wcnf::kHard && open[c] == 0 && satisfied[c] == 0)
            p.lowerBound += in.weight[c];
    return p;
}

Search::Search(const Instance& instance, Settings s) : in(instance), settings(std::move(s)) {
    uint64_t x = settings.seed;
    rng = splitMix(x) | 1;
}

uint64_t Search::draw() {
    // xorshift64*
    rng ^= rng >> 12;
    rng ^= rng << 25;
    rng ^= rng >> 27;
    return rng * 2685821657736338717ull;
}

void Search::initialise() {
    const size_t n = static_cast<size_t>(in.nVars) + 1;
    const uint32_t m = in.clauses();
    value.assign(n, 0);
    for (uint32_t v = 1; v < n; ++v) {
        if (settings.start.size() == n && settings.start[v] != 0) {
            value[v] = settings.start[v] > 0;
            continue;
        }
        const uint8_t drawn = static_cast<uint8_t>(draw() >> 63);
        value[v] = drawn;
        if (!settings.hardMajorityStart) continue;
        // The value that more hard clauses hold the literal of, drawn on a tie.
        auto hardOccurrences = [&](uint32_t li) {
            uint32_t count = 0;
            for (uint32_t k = in.occStart[li]; k < in.occStart[li + 1]; ++k)
                count += in.weight[in.occClause[k]] == wcnf::kHard ? 1 : 0;
            return count;
        };
        const uint32_t pos = hardOccurrences(2 * v), neg = hardOccurrences(2 * v + 1);
        if (pos != neg) value[v] = pos > neg ? 1 : 0;
    }
    score.assign(n, 0);
    lastFlip.assign(n, 0);
    goodPos.assign(n, kNone);
    goodVars.clear();
    cs.assign(m, ClauseState{settings.hardStart, 0, 0});
    falsePos.assign(m, kNone);
    heavyPos.assign(m, kNone);
    falseHard.clear();
    falseSoft.clear();
    heavy.clear();
    softFalseCost = 0;

    // A soft clause's tuned weight: its weight in units of the average soft weight.
    tuned.assign(m, 1);
    long double average = 0;
    for (uint32_t c = 0; c < m; ++c)
        if (in.weight[c] != wcnf::kHard) average += static_cast<long double>(in.weight[c]);
    if (in.softClauses != 0) average /= static_cast<long double>(in.softClauses);
    for (uint32_t c = 0; c < m; ++c) {
        if (in.weight[c] == wcnf::kHard) continue;
        const long double t = std::round(static_cast<long double>(in.weight[c]) / average *
                                         static_cast<long double>(settings.softUnit));
        tuned[c] = t < 1                                     ? 1
                   : t > static_cast<long double>(kMaxTuned) ? kMaxTuned
                                                             : static_cast<uint64_t>(t);
        cs[c].weight = tuned[c];
    }

    for (uint32_t c = 0; c < m; ++c) {
        for (uint32_t i = in.start[c]; i < in.start[c + 1]; ++i) {
            const int32_t lit = in.literals[i];
            if ((value[variableOf(lit)] != 0) == (lit > 0)) {
                ++cs[c].count;
                cs[c].x ^= variableOf(lit);
            }
        }
        const int64_t w = static_cast<int64_t>(cs[c].weight);
        if (cs[c].count == 0) {
            setFalse(c);
            for (uint32_t i = in.start[c]; i < in.start[c + 1]; ++i)
                score[variableOf(in.literals[i])] += w;
        } else if (cs[c].count == 1) {
            score[cs[c].x] -= w;
        }
    }
    for (uint32_t v = 1; v < n; ++v)
        if (score[v] > 0) {
            goodPos[v] = static_cast<uint32_t>(goodVars.size());
            goodVars.push_back(v);
        }
}

void Search::addScore(uint32_t var, int64_t delta) {
    const bool was = score[var] > 0;
    score[var] += delta;
    const bool is = score[var] > 0;
    if (was == is) return;
    if (is) {
        goodPos[var] = static_cast<uint32_t>(goodVars.size());
        goodVars.push_back(var);
    } else {
        const uint32_t moved = goodVars.back();
        goodVars[goodPos[var]] = moved;
        goodPos[moved] = goodPos[var];
        goodVars.pop_back();
        goodPos[var] = kNone;
    }
}

void Search::setFalse(uint32_t c) {
    std::vector<uint32_t>& list = in.weight[c] == wcnf::kHard ? falseHard : falseSoft;
    falsePos[c] = static_cast<uint32_t>(list.size());
    list.push_back(c);
    if (in.weight[c] != wcnf::kHard) softFalseCost += in.weight[c];
}

void Search::setTrue(uint32_t c) {
    std::vector<uint32_t>& list = in.weight[c] == wcnf::kHard ? falseHard : falseSoft;
    const uint32_t moved = list.back();
    list[falsePos[c]] = moved;
    falsePos[moved] = falsePos[c];
    list.pop_back();
    falsePos[c] = kNone;
    if (in.weight[c] != wcnf::kHard) softFalseCost -= in.weight[c];
}

void Search::flip(uint32_t var) {
    value[var] ^= 1;
    const int32_t trueLit =
        value[var] != 0 ? static_cast<int32_t>(var) : -static_cast<int32_t>(var);
    const uint32_t ti = literalIndex(trueLit);
    for (uint32_t k = in.occStart[ti]; k < in.occStart[ti + 1]; ++k) {
        const uint32_t c = in.occClause[k];
        const int64_t w = static_cast<int64_t>(cs[c].weight);
        const uint32_t was = cs[c].count++;
        if (was == 0) {
            setTrue(c);
            for (uint32_t i = in.start[c]; i < in.start[c + 1]; ++i) {
                const uint32_t u = variableOf(in.literals[i]);
                if (u != var) addScore(u, -w);
            }
        } else if (was == 1) {
            addScore(cs[c].x, w);
        }
        cs[c].x ^= var;
    }
    const uint32_t fi = ti ^ 1;
    for (uint32_t k = in.occStart[fi]; k < in.occStart[fi + 1]; ++k) {
        const uint32_t c = in.occClause[k];
        const int64_t w = static_cast<int64_t>(cs[c].weight);
        const uint32_t was = cs[c].count--;
        cs[c].x ^= var;
        if (was == 1) {
            setFalse(c);
            for (uint32_t i = in.start[c]; i < in.start[c + 1]; ++i) {
                const uint32_t u = variableOf(in.literals[i]);
                if (u != var) addScore(u, w);
            }
        } else if (was == 2) {
            addScore(cs[c].x, -w);
        }
    }
    addScore(var, -2 * score[var]);
    lastFlip[var] = ++flipCount;
}

void Search::raiseWeight(uint32_t c, uint64_t by) {
    const uint64_t base = in.weight[c] == wcnf::kHard ? settings.hardStart : tuned[c];
    if (cs[c].weight == base) {
        heavyPos[c] = static_cast<uint32_t>(heavy.size());
        heavy.push_back(c);
    }
    cs[c].weight += by;
    // Only false clauses are raised: each of their variables would make them.
    for (uint32_t i = in.start[c]; i < in.start[c + 1]; ++i)
        addScore(variableOf(in.literals[i]), static_cast<int64_t>(by));
}

void Search::lowerWeight(uint32_t c, uint64_t by) {
    cs[c].weight -= by;
    if (cs[c].count == 1) addScore(cs[c].x, static_cast<int64_t>(by));
    const uint64_t base = in.weight[c] == wcnf::kHard ? settings.hardStart : tuned[c];
    if (cs[c].weight == base) {
        const uint32_t moved = heavy.back();
        heavy[heavyPos[c]] = moved;
        heavyPos[moved] = heavyPos[c];
        heavy.pop_back();
        heavyPos[c] = kNone;
    }
}

uint64_t Search::softStep(uint32_t c) const {
    return settings.softRaise != 0 ? settings.softRaise : tuned[c];
}

uint64_t Search::softLimit(uint32_t c) const {
    return settings.softCap * (settings.capByUnit ? settings.softUnit : tuned[c]);
}

void Search::updateWeights() {
    const double u = static_cast<double>(draw() >> 11) * 0x1.0p-53;
    if (u < settings.smoothProbability) {
        // Backwards: a clause back at its base leaves the list in its place.
        for (size_t k = heavy.size(); k-- > 0;) {
            const uint32_t c = heavy[k];
            if (cs[c].count == 0) continue;
            lowerWeight(c, in.weight[c] == wcnf::kHard ? settings.hardIncrement : softStep(c));
        }
        return;
    }
    for (uint32_t c : falseHard) raiseWeight(c, settings.hardIncrement);
    if (settings.softOnlyFeasible && !falseHard.empty()) return;
    for (uint32_t c : falseSoft)
        if (cs[c].weight < softLimit(c)) raiseWeight(c, softStep(c));
}

uint32_t Search::pickVariable() {
    auto better = [&](uint32_t a, uint32_t b) {
        return score[a] > score[b] || (score[a] == score[b] && lastFlip[a] < lastFlip[b]);
    };
    if (!goodVars.empty()) {
        uint32_t pick = kNone;
        if (goodVars.size() <= settings.sample) {
            for (uint32_t v : goodVars)
                if (pick == kNone || better(v, pick)) pick = v;
        } else {
            for (unsigned k = 0; k < settings.sample; ++k) {
                const uint32_t v = goodVars[draw() % goodVars.size()];
                if (pick == kNone || better(v, pick)) pick = v;
            }
        }
        return pick;
    }
    updateWeights();
    const std::vector<uint32_t>& list = !falseHard.empty() ? falseHard : falseSoft;
    const uint32_t c = list[draw() % list.size()];
    uint32_t pick = kNone;
    for (uint32_t i = in.start[c]; i < in.start[c + 1]; ++i) {
        const uint32_t v = variableOf(in.literals[i]);
        if (pick == kNone || better(v, pick)) pick = v;
    }
    return pick;
}

void Search::keepBest() {
    bestSoFar = softFalseCost + in.constantCost;
    foundBest = true;
    bestModel.assign(value.begin(), value.end());
    if (settings.improved) settings.improved(bestSoFar);
}

void Search::run() {
    initialise();
    if (in.emptyHard) return;
    for (;;) {
        if (falseHard.empty() && (!foundBest || softFalseCost + in.constantCost < bestSoFar)) {
            keepBest();
            if (bestSoFar <= settings.lowerBound || softFalseCost == 0) return;
        }
        if (settings.flipLimit != 0 && flipCount >= settings.flipLimit) return;
        if (flipCount % kPollFlips == 0 && settings.stop && settings.stop()) return;
        flip(pickVariable());
    }
}

bool Search::consistent() const {
    const uint32_t m = in.clauses();
    std::vector<int64_t> expect(score.size(), 0);
    Cost cost = 0;
    size_t hardFalse = 0, softFalse = 0;
    for (uint32_t c = 0; c < m; ++c) {
        uint32_t count = 0, x = 0;
        for (uint32_t i = in.start[c]; i < in.start[c + 1]; ++i) {
            const int32_t lit = in.literals[i];
            if ((value[variableOf(lit)] != 0) == (lit > 0)) {
                ++count;
                x ^= variableOf(lit);
            }
        }
        if (count != cs[c].count || x != cs[c].x) return false;
        if ((count == 0) != (falsePos[c] != kNone)) return false;
        const int64_t w = static_cast<int64_t>(cs[c].weight);
        if (count == 0) {
            (in.weight[c] == wcnf::kHard ? hardFalse : softFalse) += 1;
            if (in.weight[c] != wcnf::kHard) cost += in.weight[c];
            for (uint32_t i = in.start[c]; i < in.start[c + 1]; ++i)
                expect[variableOf(in.literals[i])] += w;
        } else if (count == 1) {
            expect[x] -= w;
        }
    }
    if (hardFalse != falseHard.size() || softFalse != falseSoft.size() || cost != softFalseCost)
        return false;
    for (size_t v = 1; v < score.size(); ++v)
        if (expect[v] != score[v] || (score[v] > 0) != (goodPos[v] != kNone)) return false;
    return true;
}

}  // namespace maxsat
