#ifndef GSAT_PROGRAM_GSATCONFIGS_H
#define GSAT_PROGRAM_GSATCONFIGS_H

// The configurations `gsat` runs: those --config names, or the default. A
// configuration name is a heuristic's name (see --help), run with the search
// parameters of the command line.

#include <cstdint>
#include <string>
#include <vector>

#include "GSAT.h"
#include "GsatOptions.h"
#include "Problem.h"

// What one search runs.
struct WorkerConfig {
    std::string name;  // the configuration's name in the reports
    uint32_t seed = 0;
    int heuristic = 7;
    int fill = 2;
    uint64_t tryFlips = 0;  // flips per try, 0 for one long try
    float noise = 0.567f;
    float cb = 0.0f;
    float eps = 0.9f;
    float greedyFactor = 0.8f;
    float gwFactor = 0.5f;
};

// The seed given to the search engines for a worker's seed.
uint32_t engineSeed(uint32_t seed);

// "name: heuristic 7 (probsat), cb ..., one long try"
std::string describe(const WorkerConfig& config);

// The solver options of a configuration (its seed aside).
Options optionsOf(const WorkerConfig& config);

// The configurations of the command line, in the order given; the default
// (probSAT in one long try, or the --heuristic given) when it names none.
// Seeds are left 0.
std::vector<WorkerConfig> chosenConfigurations(const GsatSettings& settings,
                                               const Problem& problem);

// One configuration per worker: the chosen ones in turn, worker i seeded with
// seed + i.
std::vector<WorkerConfig> workerConfigurations(const std::vector<WorkerConfig>& chosen,
                                               unsigned workers, uint32_t seed);

#endif
