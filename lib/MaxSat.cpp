#include "MaxSat.h"

#include <atomic>
#include <chrono>
#include <iterator>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "Decimation.h"
#include "Engine.h"
#include "HardClauses.h"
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
    // The CDCL solver's: a model of the hard clauses, or their refutation.
    std::vector<bool> hardModel;
    wcnf::Cost hardModelCost = 0;
    bool refuted = false;
    // Proved by the CDCL solver: no model costs less than this.
    bool bounded = false;
    wcnf::Cost atLeast = 0;

    // A model of the CDCL solver's, kept when it is its cheapest.
    void keepHardModel(std::vector<bool> model, wcnf::Cost cost) {
        std::lock_guard<std::mutex> guard(lock);
        if (!hardModel.empty() && cost >= hardModelCost) return;
        hardModel = std::move(model);
        hardModelCost = cost;
    }

    // A model's cost offered as the solve's best: reported when it is lower.
    void offer(wcnf::Cost cost, const std::function<void(wcnf::Cost)>& improved) {
        std::lock_guard<std::mutex> guard(lock);
        if (any && cost >= best) return;
        any = true;
        best = cost;
        if (improved) improved(cost);
    }
};

// The time the CDCL solver has on the hard clauses before the local search
// starts (it goes on beside the search when that does not settle them).
constexpr double kFirstModelSeconds = 1.0;

// The workers' settings beside their seeds: the first as one worker runs,
// the others varied, as no one setting serves every shape of formula
// (measured with bench/maxsat-bench.sh, one search for 5 s: hard clauses
// starting at 30 find cheaper models on random weighted Max-3-SAT and worse
// ones on crafted files; at 100, the only models of a random formula with
// 80% hard 3-clauses and weighted soft units).
struct WorkerSetting {
    uint64_t hardStart;  // 0: the search's default
    bool decimate;       // the start by decimation even beside a CDCL model
};
constexpr WorkerSetting kWorkerSettings[] = {
    {0, false},
    {30, false},
    {0, true},
    {100, false},
};

// Keeps a solver until the process ends, never taken apart: held from a
// pointer that is never deleted, so that leak checkers see it reachable.
void leaveToTheEnd(std::unique_ptr<HardClauses> solver) {
    static std::mutex lock;
    static auto* left = new std::vector<std::unique_ptr<HardClauses>>();
    std::lock_guard<std::mutex> guard(lock);
    try {
        left->push_back(std::move(solver));
    } catch (const std::bad_alloc&) {
        // No room to keep it: taken apart here after all.
    }
}

std::vector<bool> modelOf(const std::vector<int8_t>& values) {
    std::vector<bool> model(values.size());
    for (size_t v = 1; v < values.size(); ++v) model[v] = values[v] > 0;
    return model;
}

}  // namespace

WeightedOutcome solveWeighted(const wcnf::Formula& formula, const WeightedSetup& setup) {
    WeightedOutcome out;
    // The time limit counts from the call: building the instance and the
    // CDCL solver's set-up included, both polled as they work.
    const SteadyClock::time_point deadline =
        SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                 std::chrono::duration<double>(setup.timeLimit));
    auto limitOrStop = [&] {
        return (setup.timeLimit > 0 && SteadyClock::now() >= deadline) ||
               (setup.stop && setup.stop());
    };
    const maxsat::Instance instance(formula, limitOrStop);
    if (instance.stopped) return out;
    // The literals the hard clauses force, the search's start, and a bound
    // that proves a model optimal.
    const maxsat::Propagation forced = maxsat::propagateHard(instance);
    if (forced.refuted) {
        out.result = UNSATISFIABLE;
        return out;
    }
    if (limitOrStop()) return out;
    Shared shared;
    const unsigned n = setup.threads == 0 ? 1 : setup.threads;
    auto stopped = [&] {
        return shared.done.load(std::memory_order_relaxed) ||
               (setup.timeLimit > 0 && SteadyClock::now() >= deadline) ||
               (setup.stop && setup.stop());
    };
    // The hard clauses to CDCL first, for a short while: a refutation ends
    // the solve, a model is the local search's start.
    std::vector<int8_t> start = forced.fixed;
    std::unique_ptr<HardClauses> hard;
    // Giving back millions of clauses one at a time can take a second: a
    // program that ends after the solve leaves them to its end.
    struct Leave {
        std::unique_ptr<HardClauses>& hard;
        bool leave;
        ~Leave() {
            if (leave && hard != nullptr) leaveToTheEnd(std::move(hard));
        }
    } leave{hard, setup.leaveSolver};
    std::atomic<int64_t> cdclUntil{INT64_MAX};
    HardClauses::Answer answer = HardClauses::UNDECIDED;
    if (instance.hardClauses != 0 || instance.softClauses != 0)
        hard = std::make_unique<HardClauses>(instance, [&] {
            return stopped() || SteadyClock::now().time_since_epoch().count() >= cdclUntil.load();
        });
    // Stopped while the hard clauses were given to it: nothing is searched.
    if (hard != nullptr && hard->stopped()) return out;
    // A model of the CDCL solver's: its cost counted, offered and kept.
    auto cdclModel = [&] {
        std::vector<bool> model = modelOf(hard->model());
        uint64_t hardFalse = 0;
        const wcnf::Cost cost = wcnf::costOf(formula, model, hardFalse);
        shared.offer(cost, setup.improved);
        shared.keepHardModel(std::move(model), cost);
        if (cost <= forced.lowerBound) shared.done.store(true);  // none is cheaper
        return cost;
    };
    if (instance.hardClauses != 0) {
        double first = kFirstModelSeconds;
        if (setup.timeLimit > 0 && setup.timeLimit / 20 < first) first = setup.timeLimit / 20;
        cdclUntil = (SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                              std::chrono::duration<double>(first)))
                        .time_since_epoch()
                        .count();
        answer = hard->solve();
        if (answer == HardClauses::UNSATISFIABLE) {
            out.result = UNSATISFIABLE;
            return out;
        }
        if (answer == HardClauses::SATISFIABLE) {
            start = hard->model();
            cdclModel();
        }
        cdclUntil = INT64_MAX;
    }
    std::vector<std::unique_ptr<maxsat::Search>> searches(n);
    auto work = [&](unsigned i) {
        try {
            maxsat::Settings s;
            s.seed = engineSeed(setup.seed, i);
            s.flipLimit = setup.flipLimit;
            s.lowerBound = forced.lowerBound;
            const WorkerSetting& w = kWorkerSettings[i % std::size(kWorkerSettings)];
            if (w.hardStart != 0) s.hardStart = w.hardStart;
            // Without a CDCL model, or where this worker's setting asks: the
            // start by decimation from the values the hard clauses force.
            if (w.decimate || answer != HardClauses::SATISFIABLE)
                s.start = maxsat::decimate(instance, forced.fixed, s.seed);
            else
                s.start = start;
            s.stop = stopped;
            s.improved = [&](wcnf::Cost cost) { shared.offer(cost, setup.improved); };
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
    // Beside the workers, the CDCL solver decides the hard clauses when it
    // has not yet, then searches below the best cost found so far (a model
    // cheaper than it, or the proof that there is none).
    auto completeSearch = [&] {
        if (instance.hardClauses != 0 && answer == HardClauses::UNDECIDED) {
            const HardClauses::Answer a = hard->solve();
            if (a == HardClauses::UNSATISFIABLE) {
                shared.refuted = true;
                shared.done.store(true);
            }
            if (a != HardClauses::SATISFIABLE) return;
            cdclModel();
        }
        // The heaviest soft clauses held first: on formulas whose weights
        // differ by orders of magnitude, near the optimum in a few solves.
        if (instance.softClauses != 0 && hard->satisfyHeaviest(instance, forced.fixed, [&] {
                cdclModel();
            }) == HardClauses::UNDECIDED)
            return;
        bool counting = false;
        wcnf::Cost refused = 0;  // the best cost the counter was too large for
        while (!stopped()) {
            wcnf::Cost best = 0;
            {
                std::lock_guard<std::mutex> guard(shared.lock);
                if (shared.any) best = shared.best;
            }
            // No model yet (a cost of 0 ends the workers), or one the counter
            // would be too large for: the workers may find a cheaper one.
            if (best == 0 || (refused != 0 && best >= refused)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (best <= forced.lowerBound) return;
            // The weight of false soft clauses a cheaper model may have,
            // beside those every model pays.
            const wcnf::Cost room = best - 1 - forced.lowerBound;
            if (!counting) {
                if (!hard->addCostCounter(instance, forced.fixed, room)) {
                    refused = best;
                    continue;
                }
                counting = true;
            }
            const HardClauses::Answer a =
                hard->solveAtMost(static_cast<uint64_t>(room / hard->unit()));
            if (a == HardClauses::UNDECIDED) return;
            if (a == HardClauses::UNSATISFIABLE) {
                std::lock_guard<std::mutex> guard(shared.lock);
                shared.bounded = true;
                shared.atLeast = best;
                shared.done.store(true);
                return;
            }
            if (cdclModel() >= best) return;  // cannot happen: the counter bounds the cost
        }
    };
    std::thread complete;
    if (hard != nullptr)
        complete = std::thread([&] {
            try {
                completeSearch();
            } catch (const std::bad_alloc&) {
                // The workers go on alone.
            }
        });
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
    if (complete.joinable()) {
        // The workers are done: so is the CDCL solver, at its next poll.
        shared.done.store(true);
        complete.join();
    }
    if (shared.refuted) {
        out.result = UNSATISFIABLE;
        return out;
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
    // The CDCL solver's model, when no worker found a cheaper one.
    if (!shared.hardModel.empty()) {
        uint64_t hardFalse = 0;
        const wcnf::Cost cost = wcnf::costOf(formula, shared.hardModel, hardFalse);
        if (out.winner < 0 || cost < out.cost) {
            out.winner = static_cast<int>(n);
            out.cost = cost;
            out.model = shared.hardModel;
        }
    }
    if (out.winner < 0) {
        out.result = UNKNOWN;
        return out;
    }
    // The model's cost, counted again on the formula as read.
    if (out.winner < static_cast<int>(n))
        out.model = searches[static_cast<size_t>(out.winner)]->best();
    uint64_t hardFalse = 0;
    const wcnf::Cost cost = wcnf::costOf(formula, out.model, hardFalse);
    if (hardFalse != 0 || cost != out.cost) {
        out.error = "internal error: the best model's cost does not check against the formula";
        out.model.clear();
        return out;
    }
    const bool proved = cost <= forced.lowerBound || (shared.bounded && cost <= shared.atLeast);
    out.result = proved ? kOptimum : SATISFIABLE;
    return out;
}

}  // namespace gsatlib
