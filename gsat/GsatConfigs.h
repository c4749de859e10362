#ifndef GSAT_PROGRAM_GSATCONFIGS_H
#define GSAT_PROGRAM_GSATCONFIGS_H

// The configurations `gsat` runs. By default the rows the configuration
// table's chooser picks for the formula's shape (GSAT/Configurations.h: the
// table, the rule and the measurements behind it), one per worker, each
// worker with its own seed. --config=NAME,... names rows of that table, or
// heuristics by name (see --help); --heuristic alone runs that heuristic on
// every worker. A worker's knobs are the defaults, then its row, then the
// values of the command line.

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
    SearchKnobs knobs;
};

// The seed given to the search engines for a worker's seed.
uint32_t engineSeed(uint32_t seed);

// "name: heuristic 7 (probsat), cb ..., one long try"
std::string describe(const WorkerConfig& config);

// The solver options of a configuration (its seed aside).
Options optionsOf(const WorkerConfig& config);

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
