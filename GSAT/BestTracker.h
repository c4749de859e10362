#ifndef GSAT_BESTTRACKER_H
#define GSAT_BESTTRACKER_H

#include <climits>
#include <cstdint>

#include "PodVector.h"

// The variables whose flip gains the most, for the GSAT choices: a segment tree
// over variables 1..nVars-1 whose nodes hold the best gain in their range and
// how many variables reach it. The root gives the best gain and the size of
// the tie; descending by counts gives the k-th tied variable in increasing
// index, the same rank a scan over all variables would give. A gain change
// walks up only while the nodes change, which is a few levels for variables
// far from the best.
class BestTracker {
public:
    void resize(uint32_t nVars) {
        leaves = 1;
        while (leaves < nVars) leaves *= 2;
        nodes.resize(2 * static_cast<size_t>(leaves));
        this->nVars = nVars;
        valid = false;
    }
    bool isValid() const { return valid; }
    void invalidate() { valid = false; }

    // gain(v) for v in 1..nVars-1.
    template <typename Gain>
    void build(Gain gain) {
        for (uint32_t i = 0; i < leaves; ++i)
            nodes[leaves + i] = i >= 1 && i < nVars ? Node{gain(i), 1} : Node{INT_MIN, 0};
        for (uint32_t i = leaves - 1; i >= 1; --i) nodes[i] = combine(nodes[2 * i], nodes[2 * i + 1]);
        valid = true;
    }
    void update(uint32_t v, int gain) {
        uint32_t i = leaves + v;
        nodes[i].best = gain;
        for (i >>= 1; i != 0; i >>= 1) {
            Node n = combine(nodes[2 * i], nodes[2 * i + 1]);
            if (n.best == nodes[i].best && n.count == nodes[i].count) break;
            nodes[i] = n;
        }
    }
    int bestGain() const { return nodes[1].best; }
    uint32_t count() const { return nodes[1].count; }
    // The k-th (0-based) variable with the best gain, in increasing index; requires k < count().
    uint32_t select(uint32_t k) const {
        const int target = nodes[1].best;
        uint32_t i = 1;
        while (i < leaves) {
            uint32_t left = 2 * i;
            if (nodes[left].best == target) {
                if (k < nodes[left].count) {
                    i = left;
                    continue;
                }
                k -= nodes[left].count;
            }
            i = left + 1;
        }
        return i - leaves;
    }

private:
    struct Node {
        int best;
        uint32_t count;
    };
    // Branch-free: which child holds the best is unpredictable.
    static Node combine(Node a, Node b) {
        const int top = a.best > b.best ? a.best : b.best;
        const uint32_t count = (a.best == top ? a.count : 0) + (b.best == top ? b.count : 0);
        return Node{top, count};
    }

    PodVector<Node> nodes;  // 1-based; leaves at [leaves, 2 * leaves)
    uint32_t leaves = 1;
    uint32_t nVars = 0;
    bool valid = false;
};

#endif
