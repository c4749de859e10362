#include "GsatRace.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "Checker.h"
#include "GSAT.h"
#include "Interrupt.h"

bool stopRequested(double deadline) {
    return stopSignalled() || (deadline > 0 && GSAT::realTime() >= deadline);
}

struct GsatRace::Shared {
    std::atomic<bool> won{false};
    std::atomic<bool> stop{false};
    int winner = -1;  // written by the winner before it ends
    std::string error;
    std::atomic<bool> errorClaimed{false};
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;

    void fail(const std::string& message) {
        if (!errorClaimed.exchange(true)) error = message;
        stop.store(true);
    }
};

GsatRace::GsatRace(std::shared_ptr<const Problem> problem, const std::vector<WorkerConfig>& configs,
                   RaceLimits limits)
    : problem(problem), limits(limits), shared(std::make_unique<Shared>()) {
    for (const WorkerConfig& c : configs)
        workers.push_back(std::make_unique<SearchWorker>(problem, c));
}

GsatRace::~GsatRace() = default;

bool GsatRace::mustStop(void* context) {
    const GsatRace& race = *static_cast<const GsatRace*>(context);
    return race.shared->won.load(std::memory_order_relaxed) ||
           race.shared->stop.load(std::memory_order_relaxed) || stopRequested(race.limits.deadline);
}

void GsatRace::work(int index) {
    SearchWorker& w = *workers[static_cast<size_t>(index)];
    if (w.run(limits.flips, &GsatRace::mustStop, this)) {
        const int64_t bad = firstFalseClause(problem->cFormula, w.formula().fVars.data());
        if (bad >= 0) {
            shared->fail("internal error: worker " + std::to_string(index) +
                         "'s assignment leaves clause " + std::to_string(bad) + " false");
        } else {
            bool expected = false;
            if (shared->won.compare_exchange_strong(expected, true)) shared->winner = index;
        }
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (--shared->running == 0) shared->finished.notify_all();
}

RaceProgress GsatRace::progress() const {
    RaceProgress p;
    for (const auto& w : workers) {
        p.flips += w->flips();
        p.fewestFalse = std::min(p.fewestFalse, w->fewestFalse());
    }
    return p;
}

RaceOutcome GsatRace::run(const std::function<void(const RaceProgress&)>& tick) {
    RaceOutcome out;
    for (size_t i = 0; i < workers.size(); ++i) {
        if (!workers[i]->setUp()) {
            out.error = "out of memory for the search state of worker " + std::to_string(i);
            return out;
        }
    }
    std::vector<std::thread> threads;
    shared->running = static_cast<int>(workers.size());
    for (size_t i = 0; i < workers.size(); ++i) {
        try {
            threads.emplace_back(&GsatRace::work, this, static_cast<int>(i));
        } catch (const std::system_error& e) {
            shared->fail("cannot start worker thread " + std::to_string(i + 1) + " of " +
                         std::to_string(workers.size()) + ": " + e.what());
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->running -= static_cast<int>(workers.size() - i);
            break;
        }
    }
    {
        std::unique_lock<std::mutex> lock(shared->mutex);
        while (shared->running > 0) {
            if (!tick) {
                shared->finished.wait(lock);
            } else if (shared->finished.wait_for(lock, std::chrono::seconds(1)) ==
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
        out.flips += w->formula().getNbFlips();
        out.tries += w->tries();
        out.fewestFalse = std::min(out.fewestFalse, w->fewestFalse());
    }
    out.error = shared->errorClaimed.load() ? shared->error : "";
    out.solved = shared->won.load() && out.error.empty();
    if (out.solved) {
        out.winner = shared->winner;
        const CFormula& f = workers[static_cast<size_t>(out.winner)]->formula();
        out.assignment.resize(f.nVars);
        for (uint32_t v = 0; v < f.nVars; ++v) out.assignment[v] = f.fVars[v] ? 1 : 0;
        out.fewestFalse = 0;
    }
    return out;
}
