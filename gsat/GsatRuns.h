#ifndef GSAT_PROGRAM_GSATRUNS_H
#define GSAT_PROGRAM_GSATRUNS_H

// Run-time distributions: many independent seeded runs of each configuration
// on one loaded problem, spread over worker threads that each take whole runs
// one after another (no race). Every run is ended by its own limits, so a run
// with a given configuration and seed gives the same flips whichever worker
// makes it.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Engine.h"

// Starts a worker thread, std::thread(args...), into `workers`. False with
// `why` set (the system's words, or "out of memory") when it cannot; never
// throws.
template <typename... Args>
bool startWorker(std::vector<std::thread>& workers, std::string& why, Args&&... args) {
    why = "out of memory";  // within the string's own room: no allocation
    try {
        workers.emplace_back(std::forward<Args>(args)...);
        return true;
    } catch (const std::system_error& e) {
        try {
            why = e.what();
        } catch (const std::bad_alloc&) {
        }
    } catch (const std::bad_alloc&) {
    }
    return false;
}

struct RunRecord {
    size_t config = 0;  // index into the engine's candidates
    uint64_t seed = 0;
    bool done = false;  // false: not run (the runs were stopped first)
    bool solved = false;
    uint64_t flips = 0;
    uint64_t tries = 0;
    double seconds = 0.0;
    uint32_t fewestFalse = UINT32_MAX;
};

struct RunsOutcome {
    // Configuration by configuration, seed by seed.
    std::vector<RunRecord> records;
    // The model of the first solved record (checked by the engine, with the
    // fixed variables put back), indexed by variable.
    std::vector<bool> model;
    std::string error;  // the system refused a thread or memory, or a final check failed
};

// Runs `runs` seeds from firstSeed for each of the engine's candidates
// (Engine::run, on a prepared engine) on `threads` workers, every run ended
// by `limits`; `tick(done)`, when set, is called about once a second
// meanwhile. A stop signal ends them: the runs it cut short or left are not
// done.
RunsOutcome runSeeded(const gsatlib::Engine& engine, uint64_t firstSeed, uint64_t runs,
                      unsigned threads, gsatlib::RunLimits limits,
                      const std::function<void(uint64_t done)>& tick);

// The summary of one configuration's runs, unsolved runs counting as never
// solved: the p-quantile is the run of rank ceil(p * total) in increasing
// order (infinite when that rank is unsolved); means are over solved runs.
struct RunSummary {
    uint64_t total = 0;
    uint64_t solved = 0;
    double medianFlips = 0, p90Flips = 0, meanFlips = 0;  // infinity when not reached
    double medianSeconds = 0, p90Seconds = 0, meanSeconds = 0;
};
RunSummary summarize(const std::vector<RunRecord>& records, size_t config);

// The summary as comment texts (without "c "): per configuration its solved
// count, and median, 90th percentile and mean of flips and of seconds, with
// the ratio of its median to the lowest median of all configurations.
std::vector<std::string> summaryLines(const std::vector<std::string>& configs,
                                      const std::vector<RunRecord>& records);

// Closes a table written to `f`; false with `message` set, naming the file
// `path`, when a write or the close failed.
bool closeTable(std::FILE* f, const std::string& path, std::string& message);

// The header of the run table, as tools/rtd-plot reads it.
extern const char kRunsTableHeader[];
// Writes the table of the runs made to `file` and closes it: the header, then
// one row per run, `fileName` (escaped) in the first field. False with
// `message` set, naming the file `path`, when it cannot be written.
bool writeRunsTable(std::FILE* file, const std::string& path, const std::string& fileName,
                    const std::vector<std::string>& configs, const std::vector<RunRecord>& records,
                    std::string& message);

#endif
