#ifndef PARALLEL_GSATTHREAD_H
#define PARALLEL_GSATTHREAD_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GSAT.h"

// The winning worker's statistics, copied from its formula when it won.
struct GSATResult {
    int threadId = 0;
    unsigned int nbIteration = 0;
    unsigned int heuristicFill = 0;
    unsigned int heuristicSolve = 0;
    unsigned int nbSatisfiedClausesFill = 0;
    unsigned int nbSatisfiedClausesSolve = 0;
};

// How a portfolio seeds, numbers and limits its workers.
struct PortfolioSettings {
    uint32_t firstWorker = 0;  // number of worker 0, for output and seeds (ranks of a cluster)
    bool hasSeed = false;      // worker k then seeds its engines with seed + k
    uint32_t seed = 0;
    double timeLimit = 0.0;  // seconds from the start of solve(), 0 for none
    // Text to load instead of reading the file (the file name still names it).
    const char* text = nullptr;
    size_t textSize = 0;
};

// A portfolio of independent solver instances racing on one problem, one per
// thread. The problem is read once, by worker 0, and shared read-only; each
// worker owns only its search state and engines. The first worker to satisfy
// the formula wins, exclusively; the others stop at their next poll (after a
// try, or every 4096 flips inside one).
class GSATThread {
  public:
    GSATThread(int nbThread, int argc, char** argv);
    GSATThread(int nbThread, int argc, char** argv, const PortfolioSettings& settings);
    ~GSATThread();
    GSATThread(const GSATThread&) = delete;
    GSATThread& operator=(const GSATThread&) = delete;

    // False when worker 0 could not load the file (its message is printed,
    // without a line feed); nothing else may be called then.
    bool isLoaded() const { return loaded; }

    // Runs the race: start every worker, join them; in verbose mode print the
    // rule and the result block. Returns whether a worker won.
    bool solve() { return solve(0, true); }
    bool solve(int maxIteration) { return solve(maxIteration, true); }
    bool solve(bool verbose) { return solve(0, verbose); }
    bool solve(int maxIteration, bool verbose);

    // The same race in two halves, for a driver that must work meanwhile.
    void launch(int maxIteration, bool verbose);
    void join();
    // Every worker has returned (the joins will not block).
    bool allFinished() const { return running.load() == 0; }
    // Makes every worker stop at its next poll, without a win.
    void requestStop() { stopRequested.store(true); }
    bool hasWinner() const { return end.load(); }

    void printResult();
    // The result block for a race decided elsewhere (another process): the
    // winner's record when won, and the time to show.
    static void printResultBlock(bool won, const GSATResult& result, double calcTime);
    // One progress line: "c [thread:..][iteration:..]..." and its line feed.
    static void printProgressLine(const GSATResult& line);
    // Start stamp of worker 0 of the last race.
    double startTime() const { return time[0]; }
    unsigned int getNbVariables() const { return gsat[0]->getNbVariables(); }
    unsigned int getNbClauses() const { return gsat[0]->getNbClauses(); }
    // The winner's record and formula, valid after the joins of a won race.
    const GSATResult& getResult() const { return result; }
    double getCalcTime() const { return calcTime; }
    const CFormula& workerFormula(int id) const { return *gsat[id]->formula; }
    // A worker reported a solution that the independent check refused: a
    // fault of the search, never reported as a solution.
    bool hasInternalError() const { return internalFault.load(); }
    const std::string& internalError() const { return internalMessage; }
    // The system refused to start a worker thread (the race did not run).
    bool startFailed() const { return !startMessage.empty(); }
    const std::string& startError() const { return startMessage; }
    const Options& workerOptions(int id) const { return *gsat[id]->options; }

  private:
    void solverThread(int id, bool verbose);
    bool mustStop() const;
    static bool pollStop(void* portfolio);

    std::atomic<bool> end{false};
    double calcTime = 0.0;
    int nbThread;
    std::vector<std::unique_ptr<GSAT>> gsat;
    std::vector<double> time;
    std::vector<std::thread> threads;
    int maxIteration = 0;
    GSATResult result;

    PortfolioSettings settings;
    std::atomic<bool> stopRequested{false};
    std::atomic<int> running{0};
    double deadline = 0.0;
    bool loaded = false;
    std::atomic<bool> internalFault{false};
    std::atomic<bool> faultClaimed{false};
    std::string internalMessage;  // written by the faulty worker before it sets internalFault
    std::string startMessage;
};

#endif
