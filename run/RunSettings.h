#ifndef RUN_RUNSETTINGS_H
#define RUN_RUNSETTINGS_H

// The settings of one run, built once from either command line: that of
// gsat-sequential (the solver's own options), or that of the portfolio
// programs with the solver options forwarded after "--".

#include <cstdint>
#include <string>
#include <vector>

#include "GSAT.h"
#include "ParallelOptions.h"
#include "Portfolio.h"
#include "Report.h"

struct RunSettings {
    const char* file = nullptr;
    int workers = 1;       // per process
    bool verbose = true;   // the portfolio's progress lines and result block
    int maxTries = 0;      // tries per worker, 0 for no limit, negative for none
    bool hasSeed = false;  // worker k then seeds its engines with seed + k
    uint32_t seed = 0;
    double timeLimit = 0.0;  // seconds from the start of the search, 0 for none
    bool witness = false;
    Options solver;  // every worker's solver options (the seed and limit above rule)
    // The vector the solver options were parsed from (file names point into it).
    std::vector<char*> solverArgs;
};

// What building the settings asks the program to do: go on and run (kSolved
// stands for that), or end with the outcome after printing `output`.
struct SettingsResult {
    bool run = false;
    Outcome outcome = Outcome::kSolved;
    std::string output;  // for the standard output (help banner, bad value)
    std::string usage;   // for the standard error (portfolio usage text)
};

// gsat-sequential's command line.
SettingsResult sequentialSettings(int argc, char** argv, RunSettings& settings);
// The portfolio programs' command line; the forwarded solver options are
// parsed here, and merged: -r wins over a forwarded --seed, -T over a
// forwarded --time_limit, and -w or a forwarded --witness asks for the
// assignment.
SettingsResult portfolioSettings(int argc, char** argv, RunSettings& settings);

// The race of the portfolio these settings describe, in one process whose
// first worker is `firstWorker`; `stop` is polled besides the race's own stops.
RaceSettings raceSettings(const RunSettings& settings, StopPoll stop, uint32_t firstWorker = 0);

#endif
