#include "Portfolio.h"

#include <algorithm>
#include <chrono>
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

namespace {

// What setting up a worker's state for the problem costs, in the stage
// pacer's units: about a unit per variable and per clause.
uint64_t setupWork(const Problem& problem) {
    return uint64_t{problem.nVars} + problem.nbClausesRead();
}

}  // namespace

bool Portfolio::load(std::shared_ptr<const Problem> problem, std::string* failure) {
    setupHalted = StagePacer(settings.setupStop, Stage::SETTING_UP).spend(setupWork(*problem));
    return !setupHalted && gsat[0]->initialize(std::move(problem), failure) && loadOthers(failure);
}

bool Portfolio::loadOthers(std::string* failure) {
    unsatisfiable = hasEmptyClause(*gsat[0]->formula);
    polls.resize(gsat.size());
    StagePacer setup(settings.setupStop, Stage::SETTING_UP);
    for (size_t i = 0; i < gsat.size(); ++i) {
        if (i > 0 && (setupHalted = setup.spend(setupWork(*gsat[0]->formula->problem))))
            return false;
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
    searching = settings.workers;
    floorRound = 0;
    atFloor = settings.workers;
    bestSolve.store(kNoSolve);
    roundsOver.store(false);
    roundWorkers.assign(inRounds() ? gsat.size() : 0, RoundWorker());
    for (auto& worker : gsat) worker->formula->setFlipMark(UINT64_MAX);
    for (size_t i = 0; i < roundWorkers.size(); ++i) {
        const CFormula& f = *gsat[i]->formula;
        RoundWorker& w = roundWorkers[i];
        w.history.push_back({f.getNbFlips(), f.getNbIterations()});
        w.roundEnd = f.getNbFlips() + roundFlipsOf(i);
        // The worker polls at each round's end (and as it works in between).
        gsat[i]->formula->setFlipMark(w.roundEnd);
    }
    time[0] = GSAT::realTime();
    const double from = settings.timeOrigin > 0 ? settings.timeOrigin : time[0];
    deadline = settings.timeLimit > 0 ? from + settings.timeLimit : 0.0;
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
    return p.inRounds() ? p.roundPoll(poll.id) : p.mustStop();
}

static_assert(kMaxWorkers <= 0xffff, "the rounds keep a worker's number in 16 bits");

bool Portfolio::cannotBeat(uint64_t best, int id, uint64_t completed) {
    if (best == kNoSolve) return false;
    const uint64_t round = best >> 16;
    const int winner = static_cast<int>(best & 0xffff);
    // A worker numbered below the best one beats it by a solve in the same
    // round; one numbered above it only by a solve in an earlier round.
    return completed >= round + (id < winner ? 1 : 0);
}

bool Portfolio::roundPoll(int id) {
    if (mustStop()) {
        abandonRounds();
        return true;
    }
    if (roundsOver.load(std::memory_order_relaxed)) return true;
    RoundWorker& me = roundWorkers[static_cast<size_t>(id)];
    const CFormula& formula = *gsat[static_cast<size_t>(id)]->formula;
    const uint64_t flips = formula.getNbFlips();
    // Only this thread writes its `completed` and `roundEnd`.
    if (flips < me.roundEnd && !cannotBeat(bestSolve.load(), id, me.completed)) return false;
    std::unique_lock<std::mutex> lock(roundLock);
    if (roundsOver.load()) return true;
    const uint64_t before = me.completed;
    while (flips >= me.roundEnd) {
        // Kept first: memory running out leaves the counts as they were.
        me.history.push_back({flips, formula.getNbIterations()});
        ++me.completed;
        me.roundEnd += roundFlipsOf(static_cast<size_t>(id));
    }
    gsat[static_cast<size_t>(id)]->formula->setFlipMark(me.roundEnd);
    if (me.completed != before) leftLevel(before);
    for (;;) {
        if (cannotBeat(bestSolve.load(), id, me.completed)) {
            stopSearching(id, kCannotBeat);
            return true;
        }
        if (me.completed < floorRound + kRoundLead) return false;
        // Too far ahead of the slowest worker: wait for it, looking at the
        // limits and the stop requests meanwhile.
        roundMoved.wait_for(lock, std::chrono::milliseconds(1));
        if (roundsOver.load()) return true;
        lock.unlock();
        const bool stop = mustStop();
        lock.lock();
        if (stop) {
            lock.unlock();
            abandonRounds();
            return true;
        }
        if (roundsOver.load()) return true;
    }
}

void Portfolio::solvedInRound(int id) {
    std::lock_guard<std::mutex> lock(roundLock);
    RoundWorker& me = roundWorkers[static_cast<size_t>(id)];
    if (roundsOver.load()) {
        // Stopped before this solve was seen: it wins if nothing else did.
        me.state = kSolved;
        bool expected = false;
        if (!end.compare_exchange_strong(expected, true)) return;
        bestSolve.store(me.completed << 16 | static_cast<uint64_t>(id));
        calcTime = GSAT::realTime() - time[id];
        result = recordOf(static_cast<int>(settings.firstWorker) + id, *gsat[id]);
        return;
    }
    const uint64_t solve = me.completed << 16 | static_cast<uint64_t>(id);
    if (solve < bestSolve.load()) bestSolve.store(solve);
    stopSearching(id, kSolved);
}

void Portfolio::leaveRounds(int id) {
    std::lock_guard<std::mutex> lock(roundLock);
    if (roundWorkers[static_cast<size_t>(id)].state == kSearching && !roundsOver.load())
        stopSearching(id, kLeft);
}

void Portfolio::stopSearching(int id, char state) {
    RoundWorker& me = roundWorkers[static_cast<size_t>(id)];
    me.state = state;
    if (--searching == 0) {
        decideRounds();
        return;
    }
    leftLevel(me.completed);
}

void Portfolio::leftLevel(uint64_t level) {
    // The least round among the searching workers moves when the last of
    // them there leaves it: a scan of all only then.
    if (level != floorRound || --atFloor > 0) return;
    uint64_t least = UINT64_MAX;
    int count = 0;
    for (const RoundWorker& w : roundWorkers) {
        if (w.state != kSearching || w.completed > least) continue;
        count = w.completed == least ? count + 1 : 1;
        least = w.completed;
    }
    if (count == 0) return;
    floorRound = least;
    atFloor = count;
    // A solve to come falls in a round at least that one, and the counts
    // kept for the best solve so far are those of its round or the next: no
    // count below both is needed.
    const uint64_t best = bestSolve.load();
    const uint64_t kept = best == kNoSolve ? least : std::min(least, best >> 16);
    for (RoundWorker& w : roundWorkers)
        while (w.firstKept < kept && w.history.size() > 1) {
            w.history.pop_front();
            ++w.firstKept;
        }
    roundMoved.notify_all();
}

void Portfolio::decideRounds() {
    roundsOver.store(true);
    const uint64_t best = bestSolve.load();
    if (best != kNoSolve) {
        const int id = static_cast<int>(best & 0xffff);
        end.store(true);
        calcTime = GSAT::realTime() - time[id];
        result = recordOf(static_cast<int>(settings.firstWorker) + id, *gsat[id]);
    }
    roundMoved.notify_all();
}

void Portfolio::abandonRounds() {
    std::lock_guard<std::mutex> lock(roundLock);
    if (!roundsOver.load()) decideRounds();
}

uint64_t Portfolio::countedFlips(int id) const {
    const CFormula& f = workerFormula(id);
    if (!inRounds() || bestSolve.load() == kNoSolve) return f.getNbFlips();
    const uint64_t best = bestSolve.load();
    const int winner = static_cast<int>(best & 0xffff);
    const RoundWorker& w = roundWorkers[static_cast<size_t>(id)];
    const uint64_t needed = (best >> 16) + (id < winner ? 1 : 0);
    if (id == winner || w.completed < needed || needed < w.firstKept) return f.getNbFlips();
    return w.history[needed - w.firstKept].flips;
}

uint64_t Portfolio::countedTries(int id) const {
    const CFormula& f = workerFormula(id);
    if (!inRounds() || bestSolve.load() == kNoSolve) return f.getNbIterations();
    const uint64_t best = bestSolve.load();
    const int winner = static_cast<int>(best & 0xffff);
    const RoundWorker& w = roundWorkers[static_cast<size_t>(id)];
    const uint64_t needed = (best >> 16) + (id < winner ? 1 : 0);
    if (id == winner || w.completed < needed || needed < w.firstKept) return f.getNbIterations();
    return w.history[needed - w.firstKept].tries;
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
    // A search allocates as a try first asks for what its heuristic reads:
    // memory refused then ends the race with that failure, as one whose
    // resources the system refused, never the process (an exception leaving
    // a thread would).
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
