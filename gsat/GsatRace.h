#ifndef GSAT_PROGRAM_GSATRACE_H
#define GSAT_PROGRAM_GSATRACE_H

// The search of `gsat`: independent workers on one shared problem, each with
// its own configuration and seed; the first to satisfy every clause wins.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Problem.h"
#include "SearchWorker.h"

struct RaceLimits {
    uint64_t flips = 0;     // per worker, 0 for none
    double deadline = 0.0;  // GSAT::realTime() stamp, 0 for none
};

// A snapshot of the race for the progress lines.
struct RaceProgress {
    uint64_t flips = 0;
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

class GsatRace {
  public:
    GsatRace(std::shared_ptr<const Problem> problem, const std::vector<WorkerConfig>& workers,
             RaceLimits limits);
    ~GsatRace();
    GsatRace(const GsatRace&) = delete;
    GsatRace& operator=(const GsatRace&) = delete;

    // Runs the race to its end; `tick`, when set, is called about once a
    // second from the calling thread meanwhile.
    RaceOutcome run(const std::function<void(const RaceProgress&)>& tick);

  private:
    void work(int index);
    static bool mustStop(void* race);
    RaceProgress progress() const;

    std::shared_ptr<const Problem> problem;
    std::vector<std::unique_ptr<SearchWorker>> workers;
    RaceLimits limits;
    struct Shared;
    std::unique_ptr<Shared> shared;
};

#endif
