#ifndef GSAT_PROGRAM_GSATCONFIGS_H
#define GSAT_PROGRAM_GSATCONFIGS_H

// The configurations `gsat` runs: those --config names, or the default. A
// configuration name is a heuristic's name (see --help), run with the search
// parameters of the command line.

#include <string>
#include <vector>

#include "GsatOptions.h"
#include "Problem.h"
#include "SearchWorker.h"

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
