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
// far from the best. The leaves are the gains themselves, read from the
// search state's array rather than copied.
class BestTracker {
  public:
    void resize(uint32_t nVars) {
        leaves = 1;
        while (leaves < nVars) leaves *= 2;
        nodes.reserve(leaves);  // written whole by build()
        nodes.setSize(leaves);
        this->nVars = nVars;
        valid = false;
    }
    bool isValid() const { return valid; }
    uint64_t allocatedBytes() const { return nodes.capacity() * sizeof(Node); }
    void invalidate() { valid = false; }

    // gain[v] for v in 1..nVars-1; the array must stay in place while valid.
    void build(const int* gain) {
        gains = gain;
        for (uint32_t i = leaves - 1; i >= 1; --i)
            nodes[i] = combine(child(2 * i), child(2 * i + 1));
        valid = true;
    }
    // Variable v's gain (in the array) changed.
    void update(uint32_t v) {
        for (uint32_t i = (leaves + v) >> 1; i != 0; i >>= 1) {
            Node n = combine(child(2 * i), child(2 * i + 1));
            if (n.best == nodes[i].best && n.count == nodes[i].count) break;
            nodes[i] = n;
        }
    }
    int bestGain() const { return root().best; }
    uint32_t count() const { return root().count; }
    // The k-th (0-based) variable with the best gain, in increasing index; requires k < count().
    uint32_t select(uint32_t k) const {
        const int target = root().best;
        uint32_t i = 1;
        while (i < leaves) {
            const uint32_t left = 2 * i;
            const Node l = child(left);
            if (l.best == target) {
                if (k < l.count) {
                    i = left;
                    continue;
                }
                k -= l.count;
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
    Node child(uint32_t i) const {
        if (i < leaves) return nodes[i];
        const uint32_t v = i - leaves;
        return v >= 1 && v < nVars ? Node{gains[v], 1} : Node{INT_MIN, 0};
    }
    Node root() const { return leaves == 1 ? child(1) : nodes[1]; }

    PodVector<Node> nodes;  // internal nodes, 1-based; node i covers leaves 2i and 2i+1
    const int* gains = nullptr;
    uint32_t leaves = 1;
    uint32_t nVars = 0;
    bool valid = false;
};

#endif
