#ifndef GSAT_PROGRAM_GSATCONFIGS_H
#define GSAT_PROGRAM_GSATCONFIGS_H

// The configurations `gsat` runs. By default the rows the configuration
// table's chooser picks for the formula's shape (GSAT/Configurations.h: the
// table, the rule and the measurements behind it), one per worker, each
// worker with its own seed. --config=NAME,... names rows of that table, or
// heuristics by name (see --help), which then run with the search parameters
// of the command line; --heuristic alone runs that heuristic on every worker.
// Parameters given on the command line override a row's own.

#include <cstdint>
#include <string>
#include <vector>

#include "Configurations.h"
#include "GSAT.h"
#include "GsatOptions.h"
#include "Problem.h"

// What one search runs.
struct WorkerConfig {
    std::string name;  // the configuration's name in the reports
    uint32_t seed = 0;
    const Configuration* row = nullptr;  // the table's row, null for a heuristic by name
    int heuristic = 7;
    int fill = 2;
    uint64_t tryFlips = 0;  // flips per try, 0 for one long try
    bool fromBest = false;  // a try starts from the best assignment seen so far
    float noise = -1.0f;    // below 0: by clause length (Novelty+: adaptive)
    float cb = 0.0f;
    float eps = 0.9f;
    float greedyFactor = 0.8f;
    float gwFactor = 0.5f;
    // Which of the parameters above the command line set, over the row's.
    bool noiseGiven = false, cbGiven = false, epsGiven = false;
};

// The seed given to the search engines for a worker's seed.
uint32_t engineSeed(uint32_t seed);

// "name: heuristic 7 (probsat), cb ..., one long try"
std::string describe(const WorkerConfig& config);

// The solver options of a configuration (its seed aside).
Options optionsOf(const WorkerConfig& config);

// Sets the parameters the options cannot carry, before the first try.
void prepare(const WorkerConfig& config, CFormula& formula);
// One try of the configuration (fromBest tries keep the best assignment).
bool tryOnce(const WorkerConfig& config, GSAT& gsat, int flips);

// The configurations of the command line, in the order given; when it names
// none, the --heuristic given, or else the chooser's rows for `workers`
// workers on this problem. Seeds are left 0.
std::vector<WorkerConfig> chosenConfigurations(const GsatSettings& settings, const Problem& problem,
                                               unsigned workers);

// The distinct configurations of a list, in their first order.
std::vector<WorkerConfig> distinct(const std::vector<WorkerConfig>& configs);

// One configuration per worker: the chosen ones in turn, worker i seeded with
// seed + i.
std::vector<WorkerConfig> workerConfigurations(const std::vector<WorkerConfig>& chosen,
                                               unsigned workers, uint32_t seed);

#endif
