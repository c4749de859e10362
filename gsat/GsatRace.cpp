#include "GsatRace.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "CFormula.h"
#include "Checker.h"
#include "GSAT.h"
#include "Interrupt.h"

// One worker: its search and what the others may read of it while it runs,
// on a cache line of its own so that the counters a worker writes at every
// poll do not slow the others down.
struct alignas(64) GsatRace::Worker {
    Worker(GsatRace& race, int index, WorkerConfig config)
        : race(race), index(index), config(std::move(config)), formula(this->config.seed) {}
    GsatRace& race;
    int index;
    WorkerConfig config;
    CFormula formula;
    uint64_t tries = 0;
    std::atomic<uint64_t> flips{0};
    std::atomic<uint32_t> fewestFalse{UINT32_MAX};

    void noteFalse(uint32_t n) {
        if (n < fewestFalse.load(std::memory_order_relaxed))
            fewestFalse.store(n, std::memory_order_relaxed);
    }
};

struct GsatRace::Shared {
    std::atomic<bool> won{false};
    std::atomic<bool> stop{false};
    int winner = -1;  // written by the winner before it ends
    std::string error;
    std::atomic<bool> errorClaimed{false};
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;
};

GsatRace::GsatRace(std::shared_ptr<const Problem> problem, std::vector<WorkerConfig> configs,
                   RaceLimits limits)
    : problem(std::move(problem)), limits(limits), shared(std::make_unique<Shared>()) {
    for (WorkerConfig& c : configs)
        workers.push_back(std::make_unique<Worker>(*this, static_cast<int>(workers.size()), c));
}

GsatRace::~GsatRace() = default;

bool GsatRace::mustStop() const {
    return shared->won.load(std::memory_order_relaxed) ||
           shared->stop.load(std::memory_order_relaxed) || stopSignalled() ||
           (limits.deadline > 0 && GSAT::realTime() >= limits.deadline);
}

bool GsatRace::poll(void* context) {
    Worker& w = *static_cast<Worker*>(context);
    w.flips.store(w.formula.getNbFlips(), std::memory_order_relaxed);
    w.noteFalse(w.formula.nbFalseClauses());
    return w.race.mustStop();
}

void GsatRace::work(Worker& w) {
    CFormula& f = w.formula;
    const WorkerConfig& c = w.config;
    f.setGreedyFactor(c.greedyFactor);
    f.setGWFactor(c.gwFactor);
    f.setNoise(c.noise);
    f.setProbSatParameters({c.cb, c.eps});
    f.setStopPoll({&GsatRace::poll, &w});
    const uint64_t perTry = c.tryFlips != 0 ? c.tryFlips : uint64_t{INT_MAX};
    while (!mustStop()) {
        uint64_t flips = perTry;
        if (limits.flips != 0) {
            if (f.getNbFlips() >= limits.flips) break;
            flips = std::min(flips, limits.flips - f.getNbFlips());
        }
        const bool solved = f.startGSAT(1, static_cast<int>(flips), c.fill, c.heuristic);
        ++w.tries;
        w.flips.store(f.getNbFlips(), std::memory_order_relaxed);
        if (f.wasStopped()) break;
        w.noteFalse(f.nbFalseClauses());
        if (!solved) continue;
        const int64_t bad = firstFalseClause(problem->cFormula, f.fVars.data());
        if (bad >= 0) {
            bool first = false;
            if (shared->errorClaimed.compare_exchange_strong(first, true))
                shared->error = "internal error: worker " + std::to_string(w.index) +
                                "'s assignment leaves clause " + std::to_string(bad) + " false";
            shared->stop.store(true);
            break;
        }
        bool expected = false;
        if (shared->won.compare_exchange_strong(expected, true)) shared->winner = w.index;
        break;
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (--shared->running == 0) shared->finished.notify_all();
}

RaceProgress GsatRace::progress() const {
    RaceProgress p;
    for (const auto& w : workers) {
        p.flips += w->flips.load(std::memory_order_relaxed);
        p.fewestFalse = std::min(p.fewestFalse, w->fewestFalse.load(std::memory_order_relaxed));
    }
    return p;
}

RaceOutcome GsatRace::run(const std::function<void(const RaceProgress&)>& tick) {
    RaceOutcome out;
    std::vector<std::thread> threads;
    shared->running = static_cast<int>(workers.size());
    for (size_t i = 0; i < workers.size(); ++i) {
        if (!workers[i]->formula.initFormula(problem)) {
            out.error = "cannot set up the search state of worker " + std::to_string(i);
            return out;
        }
    }
    for (size_t i = 0; i < workers.size(); ++i) {
        try {
            threads.emplace_back(&GsatRace::work, this, std::ref(*workers[i]));
        } catch (const std::system_error& e) {
            shared->stop.store(true);
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->running -= static_cast<int>(workers.size() - i);
            if (!shared->errorClaimed.exchange(true))
                shared->error = "cannot start worker thread " + std::to_string(i + 1) + " of " +
                                std::to_string(workers.size()) + ": " + e.what();
            break;
        }
    }
    {
        std::unique_lock<std::mutex> lock(shared->mutex);
        while (shared->running > 0) {
            if (!tick) {
                shared->finished.wait(lock);
                continue;
            }
            if (shared->finished.wait_for(lock, std::chrono::seconds(1)) ==
                    std::cv_status::timeout &&
                shared->running > 0) {
                lock.unlock();
                tick(progress());
                lock.lock();
            }
        }
    }
    for (std::thread& t : threads) t.join();
    for (const auto& w : workers) {
        out.flips += w->formula.getNbFlips();
        out.tries += w->tries;
        out.fewestFalse = std::min(out.fewestFalse, w->fewestFalse.load());
    }
    out.error = shared->errorClaimed.load() ? shared->error : "";
    out.solved = shared->won.load() && out.error.empty();
    if (out.solved) {
        out.winner = shared->winner;
        const CFormula& f = workers[static_cast<size_t>(out.winner)]->formula;
        out.assignment.resize(f.nVars);
        for (uint32_t v = 0; v < f.nVars; ++v) out.assignment[v] = f.fVars[v] ? 1 : 0;
        out.fewestFalse = 0;
    }
    out.stopped = !out.solved && out.error.empty() &&
                  (stopSignalled() || (limits.deadline > 0 && GSAT::realTime() >= limits.deadline));
    return out;
}
