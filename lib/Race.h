#ifndef LIB_RACE_H
#define LIB_RACE_H

// The search behind a library handle: the run layer's race of workers on one
// shared problem, each a solver instance with its own seed, polled for a stop
// every 4096 flips and between tries. Nothing is printed.

#include <cstdint>
#include <memory>
#include <string>

#include "CFormula.h"
#include "PodVector.h"
#include "Problem.h"

namespace gsatlib {

struct SearchSettings {
    unsigned threads = 1;
    uint32_t seed = 0;  // worker i seeds its engines with seed + i
    // Worker i runs row i of the configurations chosen by the problem's shape
    // (as gsat does by default), with the rows' own parameters and restarts
    // (flipsPerTry, when set, replaces the latter); `heuristic` and the search
    // parameters below apply only when this is false.
    bool byShape = true;
    int heuristic = PROB_SAT;  // -1: drawn per try
    int fill = 2;              // -1: drawn per try
    int flipsPerTry = 0;       // 0: one try, as long as the flip limit
    uint64_t flipLimit = 0;    // per worker, 0: none
    double timeLimit = 0.0;    // seconds, 0: none
    float noise = -1.0f;       // WalkSAT/SKC's; below 0: by the formula's clause lengths
    ProbSatParameters probSat;
    float greedyFactor = 0.8f;
    float gwFactor = 0.5f;
    // Asked at every poll of every worker, besides the time limit and a win:
    // may be called from any worker thread.
    StopPoll stop;
};

struct SearchOutcome {
    bool solved = false;
    int winner = -1;
    uint32_t winnerSeed = 0;
    PodVector<bool> model;  // the winner's assignment, indexed by variable
    uint64_t flips = 0;     // all workers
    uint64_t tries = 0;
    std::string error;  // set when the search could not run
};

// Runs the race on a searchable problem until a worker satisfies it, a limit
// passes or the stop poll says so.
SearchOutcome race(const std::shared_ptr<const Problem>& problem, const SearchSettings& settings);

}  // namespace gsatlib

#endif
