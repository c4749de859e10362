#include "Race.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <new>
#include <system_error>
#include <thread>

namespace gsatlib {

namespace {

using Clock = std::chrono::steady_clock;

// What the workers of one race share.
struct Shared {
    const SearchSettings& settings;
    Clock::time_point deadline;
    bool hasDeadline = false;
    std::atomic<bool> won{false};
    std::atomic<bool> halted{false};  // a worker could not run: the others stop

    bool mustStop() const {
        return won.load(std::memory_order_relaxed) || halted.load(std::memory_order_relaxed) ||
               settings.stop() || (hasDeadline && Clock::now() >= deadline);
    }
    static bool poll(void* shared) { return static_cast<const Shared*>(shared)->mustStop(); }
};

// One worker's tries until it wins, its flips run out or the race stops.
// True when it satisfied every clause.
bool runWorker(CFormula& formula, Shared& shared) {
    const SearchSettings& s = shared.settings;
    for (;;) {
        if (shared.mustStop()) return false;
        if (s.flipLimit != 0 && formula.getNbFlips() >= s.flipLimit) return false;
        uint64_t flips = s.flipLimit == 0 ? UINT64_MAX : s.flipLimit - formula.getNbFlips();
        if (s.flipsPerTry != 0) flips = std::min(flips, s.flipsPerTry);
        const int maxTry = static_cast<int>(std::min<uint64_t>(flips, INT_MAX));
        if (formula.startGSAT(1, maxTry, s.fill, s.heuristic)) return true;
        if (formula.wasStopped()) return false;
    }
}

}  // namespace

SearchOutcome race(const std::shared_ptr<const Problem>& problem, const SearchSettings& settings) {
    SearchOutcome outcome;
    Shared shared{settings, {}, false};
    if (settings.timeLimit > 0) {
        shared.hasDeadline = true;
        shared.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(settings.timeLimit));
    }
    const unsigned n = std::max(1u, settings.threads);
    std::vector<std::unique_ptr<CFormula>> workers;
    try {
        workers.reserve(n);
        for (unsigned i = 0; i < n; ++i) {
            auto formula = std::make_unique<CFormula>(settings.seed + i);
            formula->setGreedyFactor(settings.greedyFactor);
            formula->setGWFactor(settings.gwFactor);
            formula->setNoise(settings.noise);
            formula->setProbSatParameters(settings.probSat);
            formula->setStopPoll({&Shared::poll, &shared});
            if (!formula->initFormula(problem)) {
                outcome.error = "out of memory for the search state of worker " + std::to_string(i);
                return outcome;
            }
            workers.push_back(std::move(formula));
        }
    } catch (const std::bad_alloc&) {
        outcome.error = "out of memory for the search state of the workers";
        return outcome;
    }

    std::atomic<int> winner{-1};
    auto work = [&](unsigned id) {
        if (!runWorker(*workers[id], shared)) return;
        bool expected = false;
        if (shared.won.compare_exchange_strong(expected, true)) winner.store(static_cast<int>(id));
    };
    std::vector<std::thread> threads;
    threads.reserve(n);
    for (unsigned i = 1; i < n; ++i) {
        try {
            threads.emplace_back(work, i);
        } catch (const std::system_error& e) {
            outcome.error = "cannot start worker thread " + std::to_string(i) + ": " + e.what();
            shared.halted.store(true);
            break;
        }
    }
    if (outcome.error.empty()) work(0);  // worker 0 runs on the caller's thread
    for (std::thread& t : threads) t.join();

    for (const auto& w : workers) {
        outcome.flips += w->getNbFlips();
        outcome.tries += w->getNbIterations();
    }
    if (!outcome.error.empty()) return outcome;
    const int id = winner.load();
    if (id >= 0) {
        const CFormula& w = *workers[static_cast<size_t>(id)];
        outcome.solved = true;
        outcome.winner = id;
        outcome.winnerSeed = settings.seed + static_cast<uint32_t>(id);
        outcome.model.resize(w.fVars.size());
        std::copy(w.fVars.data(), w.fVars.data() + w.fVars.size(), outcome.model.data());
    }
    return outcome;
}

}  // namespace gsatlib
