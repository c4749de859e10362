/*
 * Runs one portfolio race and collects its outcome. During the search each worker's polls write
 * its counters to a slot of its own, which progressOf combines for the progress calls; once the
 * workers are done, runRace takes the final totals from their formulas. The counters are relaxed
 * atomics because no other data is read on the strength of them.
 */
#include "GsatRace.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "GSAT.h"
#include "Interrupt.h"
#include "Portfolio.h"
#include "Report.h"
#include "SingleSearch.h"

bool stopRequested(double deadline) {
    return stopSignalled() || (deadline > 0 && GSAT::realTime() >= deadline);
}

namespace {

// What a worker publishes at its polls, on a cache line of its own so that
// the workers' writes do not slow each other down.
struct alignas(64) Published {
    std::atomic<uint64_t> flips{0};
    std::atomic<uint32_t> fewestFalse{UINT32_MAX};
};

// Called with the array of slots as `context`. The load followed by a store relies on each slot
// having a single writer.
void publish(void* context, int worker, const CFormula& formula) {
    Published& p = static_cast<Published*>(context)[worker];
    p.flips.store(formula.getNbFlips(), std::memory_order_relaxed);
    const uint32_t n = formula.nbFalseClauses();
    if (n < p.fewestFalse.load(std::memory_order_relaxed))
        p.fewestFalse.store(n, std::memory_order_relaxed);
}

RaceProgress progressOf(const std::vector<Published>& published) {
    RaceProgress p;
    for (const Published& w : published) {
        p.flips += w.flips.load(std::memory_order_relaxed);
        p.fewestFalse = std::min(p.fewestFalse, w.fewestFalse.load(std::memory_order_relaxed));
    }
    return p;
}

}  // namespace

RaceOutcome runRace(std::shared_ptr<const Problem> problem,
                    const std::vector<WorkerConfig>& workers, uint32_t seed, RaceLimits limits,
                    const std::function<void(const RaceProgress&)>& tick) {
    RaceOutcome out;
    std::vector<Published> published(workers.size());
    // Past the deadline the time left computed below would not be above 0, and 0 there means no
    // limit.
    if (stopRequested(limits.deadline)) return out;
    RaceSettings settings;
    settings.workers = static_cast<int>(workers.size());
    settings.hasSeed = true;
    // The race is seeded from `seed`; the seed field of each WorkerConfig is not read here.
    settings.seed = engineSeed(seed);
    // The deadline is a clock stamp, the setting a duration: deadline 100 at time 97.5 gives 2.5
    // seconds.
    settings.timeLimit = limits.deadline > 0 ? limits.deadline - GSAT::realTime() : 0.0;
    settings.maxTries = 0;
    settings.stop = signalStop();
    settings.flipLimit = limits.flips;
    // The workers write through this pointer, so `published` must not be resized while they run.
    settings.watch = {&publish, published.data()};
    for (const WorkerConfig& c : workers) settings.workerOptions.push_back(optionsOf(c));
    Portfolio portfolio(settings);
    // The core's message goes to a string: gsat's standard output holds only c, s and v lines.
    std::string failure;
    if (!portfolio.load(problem, &failure)) {
        out.error =
            "out of memory for the search states of " + std::to_string(workers.size()) + " workers";
        return out;
    }
    if (tick) {
        portfolio.launch();
        // The progress lines: a look at the workers' counters about once a second.
        for (double next = GSAT::realTime() + 1.0; !portfolio.allFinished();) {
            // Short sleeps, so that the end of the race is noticed soon although ticks are a
            // second apart.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (GSAT::realTime() >= next && !portfolio.allFinished()) {
                tick(progressOf(published));
                // Counted from the due time, so small delays do not add up.
                next += 1.0;
            }
        }
        portfolio.join();
    } else {
        portfolio.solve();  // one worker runs on this thread
    }
    if (portfolio.startFailed()) out.error = portfolio.startError();
    if (portfolio.hasInternalError()) out.error = portfolio.internalError();
    for (size_t i = 0; i < workers.size(); ++i) {
        const CFormula& f = portfolio.workerFormula(static_cast<int>(i));
        out.flips += f.getNbFlips();
        out.tries += f.getNbIterations();
    }
    out.fewestFalse = progressOf(published).fewestFalse;
    const RaceReport report = portfolio.report();
    // An error voids a win.
    out.solved = report.won && out.error.empty();
    if (out.solved) {
        out.winner = report.winner.threadId;
        out.assignment.assign(report.assignment, report.assignment + report.nVars);
        // The winner's last poll may have been before its final flips, with clauses still false.
        out.fewestFalse = 0;
    }
    return out;
}
