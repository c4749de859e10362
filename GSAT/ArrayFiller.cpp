#include "ArrayFiller.h"

#include <algorithm>

ArrayFiller::ArrayFiller(bool* bArray, unsigned int arrSize)
    : ArrayFiller(bArray, arrSize, millisecondTick()) {}

ArrayFiller::ArrayFiller(bool* bArray, unsigned int arrSize, uint32_t seed)
    : bArray(bArray), arrSize(arrSize), rndEngine(seed) {
    if (this->bArray == nullptr) {
        this->bArray = new bool[arrSize];
        ownsArray = true;
    }
}

ArrayFiller::~ArrayFiller() {
    if (ownsArray) delete[] bArray;
}

// Entry i becomes true when the threshold exceeds a fresh draw. A threshold
// that is not a number never does.
void ArrayFiller::fillBelow(float threshold) {
    for (unsigned int i = 0; i < arrSize; ++i) bArray[i] = rndReal(rndEngine) < threshold;
}

bool* ArrayFiller::fillArray(FillMethod method) {
    switch (method) {
        case ZEROS_FILL:
            std::fill(bArray, bArray + arrSize, false);
            break;
        case ONES_FILL:
            std::fill(bArray, bArray + arrSize, true);
            break;
        case UNIFORM_FILL:
            fillBelow(0.5f);
            break;
        case STEP_FILL: {
            fillBelow(currStep);
            // In single precision 0.95 + 0.05 lands above 1.0, so the ramp
            // restarts from 0.0 after twenty calls.
            float next = currStep + stepSize;
            currStep = next > 1.0f ? 0.0f : next;
            break;
        }
        case PORTION_FILL:
            fillBelow(tRate);
            break;
        case PORTION_EL_FILL:
            if (pArray == nullptr || arrSize == 0) break;
            for (unsigned int i = 0; i < arrSize; ++i) bArray[i] = rndReal(rndEngine) < pArray[i];
            break;
        default:
            break;  // unknown method: nothing written, nothing drawn
    }
    return bArray;
}
