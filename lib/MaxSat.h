#ifndef LIB_MAXSAT_H
#define LIB_MAXSAT_H

// The engine's weighted MaxSAT solve: workers with seeds and settings of
// their own run the local search of GSAT/MaxSatSearch.h on one shared
// instance beside a CDCL solver (lib/HardClauses.h), the best cost
// among them is reported as it falls, and the best model is checked against
// the formula as read before it is returned.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Wcnf.h"

namespace gsatlib {

struct WeightedSetup {
    unsigned threads = 1;
    uint32_t seed = 0;
    uint64_t flipLimit = 0;  // per worker; 0: none
    double timeLimit = 0.0;  // seconds from the call; 0: none
    std::function<bool()> stop;
    // Called with each new best cost of the whole solve, one call at a time.
    std::function<void(wcnf::Cost)> improved;
    // The process ends after the solve: the CDCL solver is not taken apart
    // (its memory is left to the process's end).
    bool leaveSolver = false;
};

struct WeightedOutcome {
    int result = 0;  // OPTIMUM, SATISFIABLE (a model, not proved best), UNSATISFIABLE, UNKNOWN
    wcnf::Cost cost = 0;
    std::vector<bool> model;  // when a model was found: indexed by variable
    uint64_t flips = 0;
    int winner = -1;  // the worker whose model it is; `threads`: the CDCL solver's
    std::string error;
};

// Statuses of a weighted solve, as the MaxSAT Evaluation's exit statuses.
constexpr int kOptimum = 30;

WeightedOutcome solveWeighted(const wcnf::Formula& formula, const WeightedSetup& setup);

}  // namespace gsatlib

#endif
