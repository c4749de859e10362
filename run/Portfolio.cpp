#include "Portfolio.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "SingleSearch.h"

namespace {

TryRecord recordOf(int thread, const GSAT& worker) {
    return {thread,
            worker.getNbIterations(),
            worker.getHeuristicFill(),
            worker.getHeuristicSolve(),
            worker.getNbSatisfiedClausesFill(),
            worker.getNbSatisfiedClausesSolve()};
}

}  // namespace

Portfolio::Portfolio(const RaceSettings& settings) : settings(settings) {
    const size_t n = static_cast<size_t>(settings.workers);
    gsat.resize(n);
    time.assign(n, 0.0);
    threads.resize(n);
    const std::vector<Options>& all = settings.workerOptions;
    for (size_t i = 0; i < n; ++i) {
        Options options = all.empty() ? Options() : all[all.size() == n ? i : 0];
        options.seedOffset = settings.firstWorker + static_cast<uint32_t>(i);
        options.nbWorkers = static_cast<unsigned>(n);
        if (settings.hasSeed) {
            // The older programs' rule: worker k seeds its engines with seed + k.
            options.hasSeed = true;
            options.seed = settings.seed + options.seedOffset;
        }
        gsat[i] = std::make_unique<GSAT>();
        gsat[i]->setOptions(options);
    }
}

Portfolio::~Portfolio() {
    // Left early (an exception in the caller), the race must not wait for
    // workers that have no limit.
    requestStop();
    join();
}

bool Portfolio::load(LoadMessages& said) {
    return gsat[0]->initialize(said) && loadOthers(&said.failure);
}

bool Portfolio::load(const char* text, size_t size, LoadMessages& said) {
    return gsat[0]->initializeFromMemory(text, size, said) && loadOthers(&said.failure);
}

bool Portfolio::load(std::shared_ptr<const Problem> problem, std::string* failure) {
    return gsat[0]->initialize(std::move(problem), failure) && loadOthers(failure);
}

bool Portfolio::loadOthers(std::string* failure) {
    unsatisfiable = hasEmptyClause(*gsat[0]->formula);
    polls.resize(gsat.size());
    for (size_t i = 0; i < gsat.size(); ++i) {
        if (i > 0 && !gsat[i]->initialize(gsat[0]->formula->problem, failure)) return false;
        polls[i] = {this, static_cast<int>(i)};
        gsat[i]->formula->setStopPoll({&Portfolio::pollStop, &polls[i]});
    }
    return true;
}

bool Portfolio::solve() {
    if (settings.workers == 1) {
        // One worker searches on the calling thread, which would only wait:
        // a thread of its own costs a small formula's run more than its search.
        startRace();
        solverThread(0);
    } else {
        launch();
        join();
    }
    if (internalFault.load() || !startMessage.empty() || searchFailure.load()) return false;
    return end.load();
}

void Portfolio::startRace() {
    join();
    startMessage.clear();
    searchFailure.store(false);
    end.store(false);
    stopRequested.store(false);
    calcTime = 0.0;
    running.store(settings.workers);
    time[0] = GSAT::realTime();
    deadline = settings.timeLimit > 0 ? time[0] + settings.timeLimit : 0.0;
}

void Portfolio::launch() {
    startRace();
    const int nbThread = settings.workers;
    for (int i = 0; i < nbThread; ++i) {
        time[i] = GSAT::realTime();
        try {
            threads[i] = std::thread(&Portfolio::solverThread, this, i);
            continue;
        } catch (const std::system_error& e) {
            refuseThread(i, e.what());
        } catch (const std::bad_alloc&) {
            refuseThread(i, "out of memory");
        }
        return;
    }
}

void Portfolio::refuseThread(int i, const char* reason) {
    // The system refuses more threads: stop those started, report it.
    const int nbThread = settings.workers;
    running.fetch_sub(nbThread - i);
    requestStop();
    startMessage = "cannot start worker thread " + std::to_string(i + 1) + " of " +
                   std::to_string(nbThread) + ": " + reason;
}

void Portfolio::join() {
    for (std::thread& t : threads)
        if (t.joinable()) t.join();
}

bool Portfolio::mustStop() const {
    return end.load(std::memory_order_relaxed) || stopRequested.load(std::memory_order_relaxed) ||
           settings.stop() || (deadline > 0 && GSAT::realTime() >= deadline);
}

bool Portfolio::pollStop(void* worker) {
    const WorkerPoll& poll = *static_cast<const WorkerPoll*>(worker);
    Portfolio& p = *poll.portfolio;
    p.settings.watch(poll.id, *p.gsat[static_cast<size_t>(poll.id)]->formula);
    return p.mustStop();
}

void Portfolio::solverThread(int id) {
    struct Finish {
        std::atomic<int>& running;
        ~Finish() { running.fetch_sub(1); }
    } finish{running};
    // A search allocates as a try first asks for what its heuristic reads:
    // memory refused then ends the race with that failure, never the process
    // (an exception leaving a thread would).
    try {
        search(id);
    } catch (const std::bad_alloc&) {
        searchFailure.store(true);
        requestStop();
    }
}

void Portfolio::search(int id) {
    const int maxTries = settings.maxTries;
    if (mustStop() || maxTries < 0 || unsatisfiable) return;
    GSAT& worker = *gsat[id];
    const int shownId = static_cast<int>(settings.firstWorker) + id;
    const int perTry = worker.tryFlips();
    for (int k = 1;; ++k) {
        int flips = perTry;
        if (settings.flipLimit != 0) {
            const uint64_t done = worker.formula->getNbFlips();
            if (done >= settings.flipLimit) return;
            flips = static_cast<int>(
                std::min<uint64_t>(static_cast<uint64_t>(perTry), settings.flipLimit - done));
        }
        const bool solved = worker.start(flips);
        settings.watch(id, *worker.formula);
        if (worker.formula->wasStopped()) return;  // cut short: nothing to report
        settings.progress(recordOf(shownId, worker), solved);
        if (solved) {
            const CFormula& formula = *worker.formula;
            std::string fault =
                finalCheck(formula.problem->cFormula, formula.fVars.data(), shownId);
            if (!fault.empty()) {
                bool first = false;
                if (faultClaimed.compare_exchange_strong(first, true)) {
                    internalMessage = std::move(fault);
                    internalFault.store(true);
                }
                requestStop();
                return;
            }
            // The win is exclusive: of two workers succeeding at once, only the
            // first to flip `end` records.
            bool expected = false;
            if (!end.compare_exchange_strong(expected, true)) return;
            calcTime = GSAT::realTime() - time[id];
            result = recordOf(shownId, worker);
            return;
        }
        if (mustStop()) return;
        if (maxTries != 0 && k >= maxTries) return;
    }
}

const bool* Portfolio::winnerAssignment() const {
    const int local = result.threadId - static_cast<int>(settings.firstWorker);
    return workerFormula(local).fVars.data();
}

RaceReport Portfolio::report() const {
    RaceReport r;
    r.fault = internalFault.load()   ? internalMessage
              : searchFailure.load() ? std::string(kSearchOutOfMemory)
                                     : std::string();
    r.won = end.load();
    r.nVars = workerFormula(0).nVars;
    if (r.won) {
        r.winner = result;
        r.seconds = calcTime;
        r.assignment = winnerAssignment();
    } else {
        r.seconds = elapsed();
    }
    return r;
}
