#ifndef GSAT_BESTASSIGNMENT_H
#define GSAT_BESTASSIGNMENT_H

#include <cstdint>
#include <cstring>

#include "PodVector.h"

// The assignment with the fewest false clauses seen so far, kept lazily: the
// copy is brought up to date only at a new minimum, by replaying the flips
// made since the last one (a trail), or by a whole copy when the trail grew
// longer than a quarter of the variables. At the start of a try nearly every
// flip is a new minimum and costs O(1); later a minimum costs its trail.
class BestAssignment {
  public:
    // Both arrays are written before they are read (the copy at the first
    // try's start, the trail as it grows): allocated, not cleared, so that
    // their pages become resident only as the searching thread writes them.
    void resize(uint32_t nVars) {
        best.reserve(nVars);
        best.setSize(nVars);
        trail.reserve(nVars / 4 + 16);
        trail.setSize(nVars / 4 + 16);
        fewest = UINT32_MAX;
    }
    // A new try from `assignment` with nFalse false clauses.
    void startTry(const bool* assignment, uint32_t nFalse) {
        nTrail = 0;
        overflow = false;
        if (nFalse < fewest) {
            fewest = nFalse;
            std::memcpy(best.data(), assignment, best.size());
            synced = true;
        } else {
            synced = false;  // the copy holds an earlier try's best
        }
    }
    void flipped(uint32_t v) {
        if (!synced || overflow) return;
        if (nTrail == trail.size())
            overflow = true;
        else
            trail[nTrail++] = v;
    }
    // After a flip that left nFalse false clauses.
    void reached(const bool* assignment, uint32_t nFalse) {
        if (nFalse >= fewest) return;
        fewest = nFalse;
        if (synced && !overflow) {
            for (uint32_t i = 0; i < nTrail; ++i) best[trail[i]] = !best[trail[i]];
        } else {
            std::memcpy(best.data(), assignment, best.size());
        }
        synced = true;
        overflow = false;
        nTrail = 0;
    }
    uint32_t fewestFalse() const { return fewest; }
    uint64_t allocatedBytes() const { return best.capacity() + trail.capacity() * 4; }
    const bool* assignment() const { return best.data(); }

  private:
    PodVector<bool> best;
    PodVector<uint32_t> trail;
    uint32_t nTrail = 0;
    uint32_t fewest = UINT32_MAX;
    bool synced = false;  // best + the trail's flips = the current assignment
    bool overflow = false;
};

#endif
