#ifndef GSAT_ARRAYFILLER_H
#define GSAT_ARRAYFILLER_H

#include <cstdint>

#include "FillMethod.h"
#include "Random.h"

// Overwrites a boolean array in place by one of the fill methods. Normally the
// array is the formula's assignment, which the filler writes but does not own;
// constructed without one, the filler allocates (and owns) its own.
// Every random method takes exactly one draw per entry, entry 0 included, from
// the filler's own engine, so a seeded filler replays exactly.
class ArrayFiller {
  public:
    ArrayFiller(bool* bArray, unsigned int arrSize);
    ArrayFiller(bool* bArray, unsigned int arrSize, uint32_t seed);
    ~ArrayFiller();
    ArrayFiller(const ArrayFiller&) = delete;
    ArrayFiller& operator=(const ArrayFiller&) = delete;

    bool* getArray() { return bArray; }
    // Per-entry probabilities for PORTION_EL_FILL (not copied, not owned).
    void setPortionArray(const float* pArray) { this->pArray = pArray; }
    // The single probability of PORTION_FILL.
    void setPortionRate(float rate) { tRate = rate; }
    bool* fillArray(FillMethod method);

    // Read-only views for tests and diagnostics.
    float getCurrentStep() const { return currStep; }
    const RandomEngine& getEngine() const { return rndEngine; }

  private:
    void fillBelow(float threshold);

    bool* bArray;
    unsigned int arrSize;
    float stepSize = 0.05f;
    float currStep = 0.05f;
    float tRate = 0.0f;
    const float* pArray = nullptr;
    RealDistribution rndReal{0.0f, 1.0f};
    RandomEngine rndEngine;
    bool ownsArray = false;
};

#endif
