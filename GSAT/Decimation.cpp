/*
 * Builds a full assignment greedily in one pass, without taking a setting back. The local function
 * set is the one place that gives a variable its value: it updates the open-literal counts and
 * satisfied flags through the occurrence lists and queues clauses that become unit. The main loop
 * serves hard units, then soft ones, then a free choice from a shuffled order. Queue entries are
 * not removed when they go stale; unitLiteral checks them when they are taken out.
 */
#include "Decimation.h"

#include <algorithm>

namespace maxsat {

namespace {

uint32_t variableOf(int32_t lit) {
    return static_cast<uint32_t>(lit < 0 ? -lit : lit);
}
// Literals of variable v sit side by side, positive first: 5 gives 10 and -5 gives 11, so `^ 1`
// turns an index into that of the opposite literal.
uint32_t literalIndex(int32_t lit) {
    return 2 * variableOf(lit) + (lit < 0 ? 1u : 0u);
}

// The whole state is one 64-bit counter, so equal seeds give equal draws and the same assignment.
struct Draw {
    uint64_t x;
    uint64_t next() {
        uint64_t z = (x += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
};

}  // namespace

std::vector<int8_t> decimate(const Instance& in, const std::vector<int8_t>& fixed, uint64_t seed) {
    const size_t n = static_cast<size_t>(in.nVars) + 1;
    const uint32_t m = in.clauses();
    // 0 means open; when the main loop ends, only the unused entry 0 still holds it.
    std::vector<int8_t> value(n, 0);
    std::vector<uint32_t> open(m);
    std::vector<uint8_t> satisfied(m, 0);
    // Clauses with one open literal and none true, hard and soft apart.
    // The soft ones a heap, the heaviest on top.
    std::vector<uint32_t> hardUnits, softUnits;
    // The standard heap functions keep the largest element in front, so comparing by "lighter"
    // brings out the heaviest clause.
    auto lighter = [&](uint32_t a, uint32_t b) { return in.weight[a] < in.weight[b]; };
    auto isHard = [&](uint32_t c) { return in.weight[c] == wcnf::kHard; };
    auto waiting = [&](uint32_t c) {
        if (isHard(c)) {
            hardUnits.push_back(c);
        } else {
            softUnits.push_back(c);
            std::push_heap(softUnits.begin(), softUnits.end(), lighter);
        }
    };
    // An empty clause starts at 0 open literals and so is never queued.
    for (uint32_t c = 0; c < m; ++c) {
        open[c] = in.start[c + 1] - in.start[c];
        if (open[c] == 1) waiting(c);
    }
    auto set = [&](int32_t lit) {
        const uint32_t v = variableOf(lit);
        value[v] = lit > 0 ? 1 : -1;
        const uint32_t li = literalIndex(lit);
        for (uint32_t k = in.occStart[li]; k < in.occStart[li + 1]; ++k) {
            const uint32_t c = in.occClause[k];
            satisfied[c] = 1;
            --open[c];
        }
        for (uint32_t k = in.occStart[li ^ 1]; k < in.occStart[(li ^ 1) + 1]; ++k) {
            const uint32_t c = in.occClause[k];
            // The count falls to 1 only once, so a clause is queued at most once.
            if (--open[c] == 1 && satisfied[c] == 0) waiting(c);
        }
    };
    // The open literal of a clause still waiting on it, or 0.
    auto unitLiteral = [&](uint32_t c) -> int32_t {
        // The clause may have been satisfied, or its last literal falsified, since it was queued.
        if (satisfied[c] != 0 || open[c] != 1) return 0;
        for (uint32_t i = in.start[c]; i < in.start[c + 1]; ++i)
            if (value[variableOf(in.literals[i])] == 0) return in.literals[i];
        return 0;
    };
    for (uint32_t v = 1; v < n; ++v)
        if (v < fixed.size() && fixed[v] != 0)
            set(fixed[v] > 0 ? static_cast<int32_t>(v) : -static_cast<int32_t>(v));
    Draw rng{seed};
    std::vector<uint32_t> order;
    order.reserve(n);
    for (uint32_t v = 1; v < n; ++v)
        if (value[v] == 0) order.push_back(v);
    // Fisher-Yates shuffle: position i - 1 swaps with a random one at or below it.
    for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[rng.next() % i]);
    size_t next = 0;
    for (;;) {
        if (!hardUnits.empty()) {
            const size_t k = rng.next() % hardUnits.size();
            const uint32_t c = hardUnits[k];
            // Order does not matter here, so the last entry fills the gap in constant time.
            hardUnits[k] = hardUnits.back();
            hardUnits.pop_back();
            const int32_t lit = unitLiteral(c);
            if (lit != 0) set(lit);
            // Back to the top, since this setting may have made new hard units, which go before
            // soft ones.
            continue;
        }
        if (!softUnits.empty()) {
            std::pop_heap(softUnits.begin(), softUnits.end(), lighter);
            const uint32_t c = softUnits.back();
            softUnits.pop_back();
            const int32_t lit = unitLiteral(c);
            if (lit != 0) set(lit);
            continue;
        }
        while (next < order.size() && value[order[next]] != 0) ++next;
        if (next == order.size()) break;
        const uint32_t v = order[next];
        // Open hard clauses, then soft weight, each literal would hold.
        uint64_t hard[2] = {0, 0};
        wcnf::Cost soft[2] = {0, 0};
        for (uint32_t side = 0; side < 2; ++side)
            for (uint32_t k = in.occStart[2 * v + side]; k < in.occStart[2 * v + side + 1]; ++k) {
                const uint32_t c = in.occClause[k];
                if (satisfied[c] != 0) continue;
                if (isHard(c))
                    ++hard[side];
                else
                    soft[side] += in.weight[c];
            }
        // Index 0 is the positive side. Hard counts of 2 against 1 choose true whatever the soft
        // weights; a tie on both is settled by one random bit.
        bool positive;
        if (hard[0] != hard[1])
            positive = hard[0] > hard[1];
        else if (soft[0] != soft[1])
            positive = soft[0] > soft[1];
        else
            positive = (rng.next() >> 63) != 0;
        set(positive ? static_cast<int32_t>(v) : -static_cast<int32_t>(v));
    }
    return value;
}

}  // namespace maxsat
