/*
 * Races several GSAT searches on one problem, a thread for each, until one satisfies the formula
 * or something tells them to stop. The constructor builds the workers, launch() stamps the clocks
 * and starts the threads, join() waits for them, and solve() chains the two and prints. Running
 * workers signal each other through atomic flags, which mustStop() reads between tries and,
 * through the poll set on each formula, inside one. The winner's record and time are plain fields,
 * to be read after join().
 */
#include "GSATThread.h"

#include <cstdio>
#include <system_error>

#include "Checker.h"
#include "Interrupt.h"

namespace {

void printProgress(const GSATResult& r) {
    std::printf(
        "c [thread:%2d][iteration:%4u][fill:%u][heuristic:%u]Satisfied clauses (begin: "
        "%u)(end:%u)\n",
        r.threadId, r.nbIteration, r.heuristicFill, r.heuristicSolve, r.nbSatisfiedClausesFill,
        r.nbSatisfiedClausesSolve);
}

GSATResult recordOf(int thread, const GSAT& worker) {
    return {thread,
            worker.getNbIterations(),
            worker.getHeuristicFill(),
            worker.getHeuristicSolve(),
            worker.getNbSatisfiedClausesFill(),
            worker.getNbSatisfiedClausesSolve()};
}

}  // namespace

GSATThread::GSATThread(int nbThread, int argc, char** argv)
    : GSATThread(nbThread, argc, argv, PortfolioSettings()) {}

GSATThread::GSATThread(int nbThread, int argc, char** argv, const PortfolioSettings& settings)
    : nbThread(nbThread), settings(settings) {
    gsat.resize(static_cast<size_t>(nbThread));
    time.assign(static_cast<size_t>(nbThread), 0.0);
    threads.resize(static_cast<size_t>(nbThread));
    for (int i = 0; i < nbThread; ++i) {
        gsat[i] = std::make_unique<GSAT>();
        Options* options = gsat[i]->setParameters(argc, argv);
        // Numbers run on across portfolios: with firstWorker 8, worker 2 gets offset 10, while
        // nbWorkers counts this portfolio alone.
        options->seedOffset = settings.firstWorker + static_cast<uint32_t>(i);
        options->nbWorkers = static_cast<unsigned>(nbThread);
        if (settings.hasSeed) {
            options->hasSeed = true;
            options->seed = settings.seed;
        }
        // Worker 0 has to come first, since the later turns take the problem from its formula.
        if (i == 0) {
            // A forwarded --time_limit stands for the portfolio's own limit.
            if (this->settings.timeLimit <= 0) this->settings.timeLimit = options->timeLimit;
            // Worker 0 reads and checks the file; the others share its problem.
            loaded = settings.text != nullptr
                         ? gsat[0]->initializeFromMemory(settings.text, settings.textSize)
                         : gsat[0]->initialize();
            if (!loaded) return;
        } else {
            loaded = gsat[i]->initialize(gsat[0]->formula->problem);
            if (!loaded) return;
        }
        // The formula keeps this object's address for its polls, so the portfolio must stay where
        // it was built.
        gsat[i]->formula->setStopPoll({&GSATThread::pollStop, this});
        time[i] = 0.0;
    }
}

// Destroying a std::thread that is still joinable would end the process.
GSATThread::~GSATThread() {
    join();
}

bool GSATThread::solve(int maxIteration, bool verbose) {
    launch(maxIteration, verbose);
    join();
    if (internalFault.load() || !startMessage.empty()) return false;
    if (verbose) {
        std::printf(
            "--------------------------------------------------------------------------------------"
            "---\n");
        printResult();
    }
    return end.load();
}

void GSATThread::launch(int maxIteration, bool verbose) {
    // Joining first allows another race on the same object: old workers must not see the flags
    // reset below, and assigning to a joinable std::thread would end the process.
    join();
    startMessage.clear();
    end.store(false);
    stopRequested.store(false);
    calcTime = 0.0;
    this->maxIteration = maxIteration;
    // The full count is set before any thread exists, because allFinished() takes 0 for the end
    // and a quick worker may return before the next one starts.
    running.store(nbThread);
    for (int i = 0; i < nbThread; ++i) {
        time[i] = GSAT::realTime();
        // The deadline is a plain double, so it is written before the first thread is created and
        // left alone during the race.
        if (i == 0) deadline = settings.timeLimit > 0 ? time[0] + settings.timeLimit : 0.0;
        try {
            threads[i] = std::thread(&GSATThread::solverThread, this, i, verbose);
        } catch (const std::system_error& e) {
            // The system refuses more threads: stop those started, report it.
            startMessage = "STD Error: cannot start worker thread " + std::to_string(i + 1) +
                           " of " + std::to_string(nbThread) + ": " + e.what();
            // Workers that never started cannot count themselves out: with 8 wanted and i = 5
            // refused, 3 are taken off here and the 5 started ones take off the rest.
            running.fetch_sub(nbThread - i);
            requestStop();
            return;
        }
    }
}

void GSATThread::join() {
    for (std::thread& t : threads)
        if (t.joinable()) t.join();
}

// Relaxed loads are enough, as a late view of a flag only delays the stop. The clock is read last,
// and only with a deadline.
bool GSATThread::mustStop() const {
    return end.load(std::memory_order_relaxed) || stopRequested.load(std::memory_order_relaxed) ||
           stopSignalled() || (deadline > 0 && GSAT::realTime() >= deadline);
}

bool GSATThread::pollStop(void* portfolio) {
    return static_cast<GSATThread*>(portfolio)->mustStop();
}

void GSATThread::solverThread(int id, bool verbose) {
    struct Finish {
        std::atomic<int>& running;
        ~Finish() { running.fetch_sub(1); }
    } finish{running};
    if (mustStop() || maxIteration < 0) return;
    GSAT& worker = *gsat[id];
    const Options& options = *worker.options;
    const int shownId = static_cast<int>(settings.firstWorker) + id;
    for (int k = 1;; ++k) {
        bool solved = worker.start(options.rndMethod, options.hMethod);
        if (worker.formula->wasStopped()) return;  // cut short: nothing to report
        if (verbose) {
            GSATResult line = recordOf(shownId, worker);
            if (solved) {
                std::printf("\033[36m");
                printProgress(line);
                std::printf("\033[0m");
            } else {
                printProgress(line);
            }
        }
        if (solved) {
            const CFormula& formula = *worker.formula;
            int64_t bad = firstFalseClause(formula.problem->cFormula, formula.fVars.data());
            if (bad >= 0) {
                bool first = false;
                // One faulty worker alone writes the message, and the flag follows it, so a reader
                // that sees the flag finds the text complete.
                if (faultClaimed.compare_exchange_strong(first, true)) {
                    internalMessage = "STD Error: internal error: worker " +
                                      std::to_string(shownId) + "'s assignment leaves clause " +
                                      std::to_string(bad) + " false";
                    internalFault.store(true);
                }
                requestStop();
                return;
            }
            // The win is exclusive: of two workers succeeding at once, only the
            // first to flip `end` records.
            bool expected = false;
            if (!end.compare_exchange_strong(expected, true)) return;
            // These are written after `end` flips, so hasWinner() can be true before they are
            // filled; the join makes them ready to read.
            calcTime = GSAT::realTime() - time[id];
            result = recordOf(shownId, worker);
            return;
        }
        if (mustStop()) return;
        // k starts at 1, so a limit of 3 returns after the third failed try.
        if (maxIteration != 0 && k >= maxIteration) return;
    }
}

void GSATThread::printResult() {
    const bool won = end.load();
    // launch() leaves 0.0 here until a win is timed, so a race without one is measured at the
    // first call, and a second call shows the same time.
    if (!won && calcTime == 0.0) calcTime = GSAT::realTime() - time[0];
    printResultBlock(won, result, calcTime);
}

void GSATThread::printResultBlock(bool won, const GSATResult& result, double calcTime) {
    std::printf(won ? "\033[32ms SATISFIABLE\n\033[0m" : "\033[31mNOT FOUND\n\033[0m");
    std::printf("\033[33m");
    if (won) printProgress(result);
    std::printf("c real time : %.4f seconds\n", calcTime);
    std::printf("\033[0m");
}

void GSATThread::printProgressLine(const GSATResult& line) {
    printProgress(line);
}
