#ifndef GSAT_DECIMATION_H
#define GSAT_DECIMATION_H

// A start for the weighted local search by decimation: variables are set
// one at a time, each setting propagated. A hard clause left with one open
// literal and none true sets that literal first; then a soft one (the
// heaviest among those seen); otherwise a variable drawn among the open ones
// takes the value that holds more of its open hard clauses, then more soft
// weight. A literal a unit clause asks for that is already false leaves the
// clause false: the search repairs it. Time linear in the formula's size.

#include <cstdint>
#include <vector>

#include "MaxSatSearch.h"

namespace maxsat {

// Values by variable (1 true, -1 false); those `fixed` gives non-zero are
// kept.
std::vector<int8_t> decimate(const Instance& instance, const std::vector<int8_t>& fixed,
                             uint64_t seed);

}  // namespace maxsat

#endif
