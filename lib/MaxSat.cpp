#include "MaxSat.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "Engine.h"
#include "MaxSatSearch.h"

namespace gsatlib {

namespace {

using SteadyClock = std::chrono::steady_clock;

struct Shared {
    std::mutex lock;
    bool any = false;
    wcnf::Cost best = 0;
    std::atomic<bool> done{false};  // a worker reached the lower bound, or one failed
    std::string error;
};

}  // namespace

WeightedOutcome solveWeighted(const wcnf::Formula& formula, const WeightedSetup& setup) {
    WeightedOutcome out;
    const maxsat::Instance instance(formula);
    // The literals the hard clauses force, the search's start, and a bound
    // that proves a model optimal.
    const maxsat::Propagation forced = maxsat::propagateHard(instance);
    if (forced.refuted) {
        out.result = UNSATISFIABLE;
        return out;
    }
    const SteadyClock::time_point deadline =
        SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                 std::chrono::duration<double>(setup.timeLimit));
    Shared shared;
    const unsigned n = setup.threads == 0 ? 1 : setup.threads;
    std::vector<std::unique_ptr<maxsat::Search>> searches(n);
    auto work = [&](unsigned i) {
        try {
            maxsat::Settings s;
            s.seed = engineSeed(setup.seed, i);
            s.flipLimit = setup.flipLimit;
            s.lowerBound = forced.lowerBound;
            s.start = forced.fixed;
            s.stop = [&] {
                return shared.done.load(std::memory_order_relaxed) ||
                       (setup.timeLimit > 0 && SteadyClock::now() >= deadline) ||
                       (setup.stop && setup.stop());
            };
            s.improved = [&](wcnf::Cost cost) {
                std::lock_guard<std::mutex> guard(shared.lock);
                if (shared.any && cost >= shared.best) return;
                shared.any = true;
                shared.best = cost;
                if (setup.improved) setup.improved(cost);
            };
            searches[i] = std::make_unique<maxsat::Search>(instance, std::move(s));
            searches[i]->run();
            // The lower bound reached: no worker can do better.
            if (searches[i]->found() && searches[i]->bestCost() <= forced.lowerBound)
                shared.done.store(true);
        } catch (const std::bad_alloc&) {
            std::lock_guard<std::mutex> guard(shared.lock);
            shared.error = "out of memory while allocating the search";
            shared.done.store(true);
        }
    };
    if (n == 1) {
        work(0);
    } else {
        // A thread the system refuses stops those started: the solve ends
        // with that error once they are joined.
        std::vector<std::thread> threads;
        threads.reserve(n);
        for (unsigned i = 0; i < n; ++i) {
            std::string refused = "out of memory";
            try {
                threads.emplace_back(work, i);
                continue;
            } catch (const std::system_error& e) {
                refused = e.what();
            } catch (const std::bad_alloc&) {
            }
            std::lock_guard<std::mutex> guard(shared.lock);
            shared.done.store(true);
            if (shared.error.empty())
                shared.error = "cannot start worker thread " + std::to_string(i + 1) + " of " +
                               std::to_string(n) + ": " + refused;
            break;
        }
        for (std::thread& t : threads) t.join();
    }
    if (!shared.error.empty()) {
        out.error = shared.error;
        return out;
    }
    for (unsigned i = 0; i < n; ++i) {
        const maxsat::Search* s = searches[i].get();
        if (s == nullptr) continue;
        out.flips += s->flips();
        if (s->found() && (out.winner < 0 || s->bestCost() < out.cost)) {
            out.winner = static_cast<int>(i);
            out.cost = s->bestCost();
        }
    }
    if (out.winner < 0) {
        out.result = UNKNOWN;
        return out;
    }
    // The model's cost, counted again on the formula as read.
    out.model = searches[static_cast<size_t>(out.winner)]->best();
    uint64_t hardFalse = 0;
    const wcnf::Cost cost = wcnf::costOf(formula, out.model, hardFalse);
    if (hardFalse != 0 || cost != out.cost) {
        out.error = "internal error: the best model's cost does not check against the formula";
        out.model.clear();
        return out;
    }
    out.result = cost <= forced.lowerBound ? kOptimum : SATISFIABLE;
    return out;
}

}  // namespace gsatlib
