#ifndef GSAT_PROGRAM_GSATRACE_H
#define GSAT_PROGRAM_GSATRACE_H

// The search of `gsat`: the run layer's portfolio race, each worker with its
// own configuration and seed, and the counters the progress lines and the
// statistics need (read at the workers' polls while the race runs).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GsatConfigs.h"
#include "Problem.h"

struct RaceLimits {
    uint64_t flips = 0;     // per worker, 0 for none
    double deadline = 0.0;  // GSAT::realTime() stamp, 0 for none
};

// A snapshot of the race for the progress lines.
struct RaceProgress {
    uint64_t flips = 0;                 // as of the workers' last polls
    uint32_t fewestFalse = UINT32_MAX;  // UINT32_MAX: nothing measured yet
};

struct RaceOutcome {
    bool solved = false;
    int winner = -1;
    std::vector<uint8_t> assignment;  // the winner's, 0 or 1 by variable (entry 0 unused)
    uint64_t flips = 0;               // all workers
    uint64_t tries = 0;               // all workers
    uint32_t fewestFalse = UINT32_MAX;
    std::string error;  // the system refused a thread or memory, or the final check failed
};

// True when the search must stop now: a stop signal, or past the deadline.
bool stopRequested(double deadline);

// Races workers[i] (worker i seeded with seed + i) on the problem; `tick`,
// when set, is called about once a second from the calling thread meanwhile.
RaceOutcome runRace(std::shared_ptr<const Problem> problem,
                    const std::vector<WorkerConfig>& workers, uint32_t seed, RaceLimits limits,
                    const std::function<void(const RaceProgress&)>& tick);

#endif
