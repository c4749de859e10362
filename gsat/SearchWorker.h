#ifndef GSAT_PROGRAM_SEARCHWORKER_H
#define GSAT_PROGRAM_SEARCHWORKER_H

// One search of `gsat`: one configuration and seed on a shared problem, tries
// after tries until every clause is satisfied, the flip limit is reached or
// the caller's stop test says so (asked between tries and every 4096 flips).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "CFormula.h"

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

// On a cache line of its own: the counters it publishes at every poll are
// read by other threads and must not share a line with another worker's.
class alignas(64) SearchWorker {
  public:
    using StopTest = bool (*)(void* context);

    SearchWorker(std::shared_ptr<const Problem> problem, WorkerConfig config);
    // Sizes the search state; false when memory is refused.
    bool setUp();
    // Searches until solved (true), the flip limit (0: none) or `stop`.
    bool run(uint64_t flipLimit, StopTest stop, void* context);

    const WorkerConfig& config() const { return configuration; }
    const CFormula& formula() const { return search; }
    uint64_t tries() const { return nbTries; }
    // Published for other threads: flips so far, fewest false clauses seen
    // (at the polls and at the end of each try; UINT32_MAX before the first).
    uint64_t flips() const { return publishedFlips.load(std::memory_order_relaxed); }
    uint32_t fewestFalse() const { return fewest.load(std::memory_order_relaxed); }

  private:
    static bool poll(void* worker);
    void publish();

    std::shared_ptr<const Problem> problem;
    WorkerConfig configuration;
    CFormula search;
    StopTest stopTest = nullptr;
    void* stopContext = nullptr;
    uint64_t nbTries = 0;
    std::atomic<uint64_t> publishedFlips{0};
    std::atomic<uint32_t> fewest{UINT32_MAX};
};

#endif
