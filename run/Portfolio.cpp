#include "Portfolio.h"

#include <algorithm>
#include <chrono>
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
    for (uint64_t& flips : this->settings.roundFlips) flips = std::max<uint64_t>(flips, 1);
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
    if (internalFault.load() || !startMessage.empty()) return false;
    return end.load();
}

void Portfolio::startRace() {
    join();
    startMessage.clear();
    end.store(false);
    stopRequested.store(false);
    calcTime = 0.0;
    running.store(settings.workers);
    round = 0;
    inRace = settings.workers;
    roundArrived = 0;
    roundWinner = -1;
    roundsOver.store(false);
    roundEnd.assign(gsat.size(), 0);
    finished.assign(gsat.size(), 0);
    if (inRounds())
        for (size_t i = 0; i < gsat.size(); ++i)
            roundEnd[i] = gsat[i]->formula->getNbFlips() + roundFlipsOf(i);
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
        } catch (const std::system_error& e) {
            // The system refuses more threads: stop those started, report it.
            startMessage = "cannot start worker thread " + std::to_string(i + 1) + " of " +
                           std::to_string(nbThread) + ": " + e.what();
            running.fetch_sub(nbThread - i);
            requestStop();
            return;
        }
    }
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
    return p.inRounds() ? p.roundPoll(poll.id) : p.mustStop();
}

bool Portfolio::roundPoll(int id) {
    if (mustStop()) {
        abandonRounds();
        return true;
    }
    const size_t i = static_cast<size_t>(id);
    const CFormula& formula = *gsat[i]->formula;
    if (formula.getNbFlips() < roundEnd[i]) return roundsOver.load(std::memory_order_relaxed);
    std::unique_lock<std::mutex> lock(roundLock);
    while (formula.getNbFlips() >= roundEnd[i]) {
        if (roundsOver.load()) return true;
        const uint64_t mine = round;
        if (++roundArrived == inRace) decideRound();
        while (round == mine && !roundsOver.load()) {
            // Limits and stop requests are looked at while waiting too.
            roundDone.wait_for(lock, std::chrono::milliseconds(1));
            if (round != mine || roundsOver.load()) break;
            lock.unlock();
            const bool stop = mustStop();
            lock.lock();
            if (stop && !roundsOver.load()) {
                lock.unlock();
                abandonRounds();
                lock.lock();
            }
        }
        if (roundsOver.load()) return true;
        roundEnd[i] += roundFlipsOf(i);
    }
    return false;
}

void Portfolio::solvedInRound(int id) {
    std::lock_guard<std::mutex> lock(roundLock);
    finished[static_cast<size_t>(id)] = 1;
    if (roundsOver.load()) {
        // Stopped before this solve was seen: it wins if nothing else did.
        bool expected = false;
        if (!end.compare_exchange_strong(expected, true)) return;
        calcTime = GSAT::realTime() - time[id];
        result = recordOf(static_cast<int>(settings.firstWorker) + id, *gsat[id]);
        return;
    }
    if (roundWinner < 0 || id < roundWinner) roundWinner = id;
    if (++roundArrived == inRace) decideRound();
}

void Portfolio::leaveRounds(int id) {
    std::lock_guard<std::mutex> lock(roundLock);
    char& done = finished[static_cast<size_t>(id)];
    if (done != 0) return;  // it solved the formula, and counted itself then
    done = 1;
    if (roundsOver.load()) return;
    // The rounds to come are decided without it.
    --inRace;
    if (roundArrived == inRace) decideRound();
}

void Portfolio::decideRound() {
    if (roundWinner >= 0) {
        const int id = roundWinner;
        end.store(true);
        calcTime = GSAT::realTime() - time[id];
        result = recordOf(static_cast<int>(settings.firstWorker) + id, *gsat[id]);
        roundsOver.store(true);
    } else if (inRace == 0) {
        roundsOver.store(true);
    } else {
        ++round;
        roundArrived = 0;
    }
    roundDone.notify_all();
}

void Portfolio::abandonRounds() {
    std::lock_guard<std::mutex> lock(roundLock);
    if (roundsOver.load()) return;
    if (roundWinner >= 0) {
        decideRound();
        return;
    }
    roundsOver.store(true);
    roundDone.notify_all();
}

void Portfolio::solverThread(int id) {
    struct Finish {
        Portfolio& portfolio;
        int id;
        ~Finish() {
            if (portfolio.inRounds()) portfolio.leaveRounds(id);
            portfolio.running.fetch_sub(1);
        }
    } finish{*this, id};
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
            if (inRounds()) {
                solvedInRound(id);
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
        if (inRounds() ? roundPoll(id) : mustStop()) return;
        if (maxTries != 0 && k >= maxTries) return;
    }
}

const bool* Portfolio::winnerAssignment() const {
    const int local = result.threadId - static_cast<int>(settings.firstWorker);
    return workerFormula(local).fVars.data();
}

RaceReport Portfolio::report() const {
    RaceReport r;
    r.fault = internalFault.load() ? internalMessage : std::string();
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
