#ifndef LIB_RACE_H
#define LIB_RACE_H

// The engine's search: the run layer's race of workers on one shared problem,
// each a solver instance with its own configuration and seed, polled for a
// stop as a try works (about every 2^16 units of work) and between tries. A single worker searches
// on the calling thread unless the progress hook asks for a look while it runs. Nothing is printed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CFormula.h"
#include "Engine.h"
#include "PodVector.h"
#include "Problem.h"
#include "Strategy.h"

namespace gsatlib {

// The flips of a round of the deterministic race (the knob `deterministic`)
// for a probSAT worker; measured with bench/deterministic-bench.sh.
constexpr uint64_t kDeterministicRoundFlips = 4096;

// The flips of a round of a worker with these knobs in the deterministic race
// on a formula whose longest clause has that length: kDeterministicRoundFlips
// scaled by the heuristic's flip rate against probSAT's, so that the workers
// end their rounds at about the same time and the fast ones seldom wait for
// the slow. A function of the knobs and the formula alone, so that the race
// stays the same on every run.
uint64_t deterministicRoundFlips(const SearchKnobs& knobs, uint32_t longestClause);

struct RaceSetup {
    std::vector<WorkerSetup> workers;
    uint64_t seed = 0;       // worker i searches with engineSeed(seed, i)
    uint64_t flipLimit = 0;  // per worker, 0: none
    double timeLimit = 0.0;  // seconds from the call of race() (set-up included), 0: none
    // Asked at every poll of every worker, besides the time limit and a win:
    // may be called from any worker thread.
    StopPoll stop;
    // Optional: asked as the workers' states are set up, before the race
    // (a stop there: an outcome `stopped`, no flip made).
    StagePoll setupStop;
    // Given: the race in rounds of roundFlips[i] flips for worker i (one
    // entry: for all), whose outcome does not depend on the threads' timing
    // (RaceSettings::roundFlips).
    std::vector<uint64_t> roundFlips;
    // Called by each worker at each of its polls and after each try, on its
    // own thread, before the stop is asked: the tests delay chosen workers
    // with it.
    std::function<void(int worker)> pollHook;
};

struct RaceOutcome {
    bool solved = false;
    int winner = -1;
    PodVector<bool> model;  // the winner's assignment, indexed by variable
    uint64_t flips = 0;     // all workers
    uint64_t tries = 0;
    uint32_t fewestFalse = UINT32_MAX;  // as seen at the polls
    bool stopped = false;               // unsolved, and no limit was reached
    std::string error;                  // set when the race could not run
};

// Races the workers on a searchable problem until one satisfies it, a limit
// passes or the stop poll says so.
RaceOutcome race(const std::shared_ptr<const Problem>& problem, const RaceSetup& setup,
                 const SearchHooks& hooks);

}  // namespace gsatlib

#endif
