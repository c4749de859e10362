/*
 * Runs one configured search, try after try, and publishes its progress to other threads through
 * two relaxed atomics. setUp has to succeed before run, because it gives the search its formula
 * and parameters and registers poll as the callback. While a try runs, the search calls poll,
 * which publishes the counters and then asks the stop test that run stored.
 */
#include "SearchWorker.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "GsatOptions.h"

std::string describe(const WorkerConfig& c) {
    auto number = [](double v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.3f", v);
        return std::string(buffer);
    };
    std::string text = c.name + ": heuristic " + std::to_string(c.heuristic) + " (" +
                       heuristicName(c.heuristic) + ")";
    if (c.heuristic == 7)
        text += ", cb " + (c.cb > 0 ? number(c.cb) : std::string("by clause length")) + ", eps " +
                number(c.eps);
    if (c.heuristic == 8) text += ", noise " + number(c.noise);
    text +=
        c.tryFlips == 0 ? ", one long try" : ", tries of " + std::to_string(c.tryFlips) + " flips";
    return text;
}

uint32_t engineSeed(uint32_t seed) {
    // The minimal-standard engine takes a seed of 0 (mod 2^31 - 1) as 1: with
    // the seed itself, seeds 0 and 1, the first two workers by default, would
    // make the same search.
    return seed + 1;
}

SearchWorker::SearchWorker(std::shared_ptr<const Problem> problem, WorkerConfig config)
    : problem(std::move(problem)),
      configuration(std::move(config)),
      search(engineSeed(configuration.seed)) {}

bool SearchWorker::setUp() {
    if (!search.initFormula(problem)) return false;
    search.setGreedyFactor(configuration.greedyFactor);
    search.setGWFactor(configuration.gwFactor);
    search.setNoise(configuration.noise);
    search.setProbSatParameters({configuration.cb, configuration.eps});
    search.setStopPoll({&SearchWorker::poll, this});
    return true;
}

void SearchWorker::publish() {
    publishedFlips.store(search.getNbFlips(), std::memory_order_relaxed);
    const uint32_t n = search.nbFalseClauses();
    // A separate load and store is enough while one thread runs the search: other threads only
    // read this value, through fewestFalse.
    if (n < fewest.load(std::memory_order_relaxed)) fewest.store(n, std::memory_order_relaxed);
}

bool SearchWorker::poll(void* context) {
    SearchWorker& w = *static_cast<SearchWorker*>(context);
    w.publish();
    return w.stopTest(w.stopContext);
}

bool SearchWorker::run(uint64_t flipLimit, StopTest stop, void* context) {
    stopTest = stop;
    stopContext = context;
    const WorkerConfig& c = configuration;
    // startGSAT takes its flip count as an int, so "one long try" means INT_MAX flips, after which
    // the loop begins another try.
    const uint64_t perTry = c.tryFlips != 0 ? c.tryFlips : uint64_t{INT_MAX};
    while (!stop(context)) {
        uint64_t flips = perTry;
        if (flipLimit != 0) {
            if (search.getNbFlips() >= flipLimit) break;
            // The check above keeps this subtraction from wrapping. With a limit of 1000 and tries
            // of 300 that use all their flips, the tries get 300, 300, 300 and 100.
            flips = std::min(flips, flipLimit - search.getNbFlips());
        }
        const bool solved = search.startGSAT(1, static_cast<int>(flips), c.fill, c.heuristic);
        ++nbTries;
        if (search.wasStopped()) {
            publishedFlips.store(search.getNbFlips(), std::memory_order_relaxed);
            break;
        }
        publish();
        if (solved) return true;
    }
    return false;
}
