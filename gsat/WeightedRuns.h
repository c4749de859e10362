#ifndef GSAT_PROGRAM_WEIGHTEDRUNS_H
#define GSAT_PROGRAM_WEIGHTEDRUNS_H

// --runs on a weighted formula: independent seeded runs (Engine::runWeighted)
// spread over worker threads, each ended by its limits, and for each run its
// anytime profile: the costs it reached and when.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Engine.h"

// Whether the cost `a` (decimal digits, no leading zeros) is below `b`.
bool cheaper(const std::string& a, const std::string& b);

struct WeightedRecord {
    uint64_t seed = 0;
    bool done = false;  // false: not run, or cut short by a stop signal
    gsatlib::WeightedRunResult run;
};

struct WeightedRunsOutcome {
    std::vector<WeightedRecord> records;  // seed by seed
    std::string error;
};

WeightedRunsOutcome runWeightedSeeded(const gsatlib::Engine& engine, uint64_t firstSeed,
                                      uint64_t runs, unsigned threads, gsatlib::RunLimits limits);

// The summary as comment texts (without "c "): the runs with a model and
// proved optimal, the best cost and the median of the runs' best costs, and
// the median seconds to a run's best.
std::vector<std::string> weightedSummaryLines(const std::vector<WeightedRecord>& records);

// The header of the weighted run table, as tools/rtd-plot reads it.
extern const char kWeightedRunsTableHeader[];
// One row per cost a run reached (its last row its best; a run without a
// model has one row with cost "-"), `fileName` (escaped) in the first field.
// Closes the file; false with `message` set, naming `path`, when it cannot
// be written.
bool writeWeightedRunsTable(std::FILE* file, const std::string& path, const std::string& fileName,
                            const std::vector<WeightedRecord>& records, std::string& message);

#endif
