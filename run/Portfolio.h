#ifndef RUN_PORTFOLIO_H
#define RUN_PORTFOLIO_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GSAT.h"
#include "Report.h"

// Called by a worker at each of its polls (inside a try, about every 2^16
// units of work: WorkPacer) and after each of its tries, from its own
// thread, with its formula: where a caller reads a worker's counters while
// the race runs.
struct WorkerWatch {
    void (*seen)(void* context, int worker, const CFormula& formula) = nullptr;
    void* context = nullptr;
    void operator()(int worker, const CFormula& formula) const {
        if (seen != nullptr) seen(context, worker, formula);
    }
};

// How a portfolio numbers, seeds, limits and configures its workers.
struct RaceSettings {
    int workers = 1;
    uint32_t firstWorker = 0;  // number of worker 0, for output and seeds (ranks of a cluster)
    // Worker k then seeds its engines with seed + k (the older programs' rule);
    // without, the workers' options carry their seeds, or none (the clock).
    bool hasSeed = false;
    uint32_t seed = 0;
    double timeLimit = 0.0;  // seconds from the launch, 0 for none
    // When set (GSAT::realTime()), the time limit counts from then instead
    // (from before the workers were set up).
    double timeOrigin = 0.0;
    int maxTries = 0;  // tries per worker, 0 for no limit, negative for none
    // Asked by every worker at each of its polls, besides the race's own
    // stops (a win, requestStop, the time limit): signals, a caller's
    // terminate request.
    StopPoll stop;
    // Optional: asked before each worker's state is set up (Stage::SETTING_UP),
    // on the loading thread; a stop there fails the load with setupStopped().
    StagePoll setupStop;
    // The solver options of every worker: one entry for all, or one per worker.
    std::vector<Options> workerOptions;
    // Called by a worker's thread after each of its tries that ran to its end.
    ProgressHook progress;
    // Flips per worker over all its tries, 0 for no limit: the try that
    // reaches the limit is cut to what is left.
    uint64_t flipLimit = 0;
    WorkerWatch watch;
    // Given (and with two workers or more): the race in rounds, whose
    // outcome does not depend on the threads' timing. Worker i counts its
    // flips in rounds of roundFlips[i] (one entry: the same for all; 0
    // counts as 1); a round ends at the worker's first poll (or end of a
    // try) at or past its last flip. A solve belongs to the round under way;
    // the lowest (round, worker) that solves the formula wins. The workers
    // search freely meanwhile: a worker stops once it cannot beat the best
    // solve so far (it has finished that round, or the round before when its
    // number is higher), and the race ends when every worker has stopped so,
    // solved the formula or left (its flip or try limit). The winner, its
    // assignment and the counts (countedFlips, countedTries: each worker's
    // up to the end of the deciding round, or of the round before for the
    // workers numbered above the winner) are then a function of the seeds
    // and options alone. A worker more than kRoundLead rounds ahead of the
    // slowest one waits for it. The stops (requestStop, the time limit, the
    // stop poll) end the race at once, won by the best solve so far if there
    // is one. Empty: the plain race, the first to solve wins.
    std::vector<uint64_t> roundFlips;
};

// A portfolio of independent solver instances racing on one problem, one per
// thread. The problem is read once, by worker 0, and shared read-only; each
// worker owns only its search state and engines. In the plain race the first
// worker to satisfy the formula (and pass the final check) wins, exclusively;
// the others stop at their next poll (after a try, or as one works); in
// rounds (RaceSettings::roundFlips) the lowest (round, worker) wins.
// The race prints nothing but what its progress hook prints.
class Portfolio {
  public:
    explicit Portfolio(const RaceSettings& settings);
    ~Portfolio();
    Portfolio(const Portfolio&) = delete;
    Portfolio& operator=(const Portfolio&) = delete;

    // Loads the problem: from the file worker 0's options name, or from text
    // in memory that the file name names in messages. False when it cannot be
    // searched; nothing else may be called then. `said` holds the reader's
    // notes, and the reason of a failure.
    bool load(LoadMessages& said);
    bool load(const char* text, size_t size, LoadMessages& said);
    // Searches a problem loaded elsewhere; a failure to set up a worker
    // (memory running out) is said in `failure` when given.
    bool load(std::shared_ptr<const Problem> problem, std::string* failure = nullptr);

    // Runs the race: start every worker, join them (a single worker runs on
    // the calling thread). Returns whether a worker won. On a formula with an
    // empty clause every worker returns at once.
    bool solve();
    // The tries per worker of the races to come.
    void setMaxTries(int maxTries) { settings.maxTries = maxTries; }

    // The same race in two halves, for a driver that must work meanwhile.
    void launch();
    void join();
    // Every worker has returned (the joins will not block).
    bool allFinished() const { return running.load() == 0; }
    // Makes every worker stop at its next poll, without a win.
    void requestStop() { stopRequested.store(true); }
    bool hasWinner() const { return end.load(); }

    // Start stamp of worker 0 of the last race.
    double startTime() const { return time[0]; }
    // Seconds since the last launch.
    double elapsed() const { return GSAT::realTime() - time[0]; }
    unsigned int getNbVariables() const { return gsat[0]->getNbVariables(); }
    unsigned int getNbClauses() const { return gsat[0]->getNbClauses(); }
    // The winner's record and formula, valid after the joins of a won race.
    const TryRecord& getResult() const { return result; }
    double getCalcTime() const { return calcTime; }
    const CFormula& workerFormula(int id) const { return *gsat[id]->formula; }
    const bool* winnerAssignment() const;
    // A worker reported a solution that the final check refused: a fault of
    // the search, never reported as a solution.
    bool hasInternalError() const { return internalFault.load(); }
    const std::string& internalError() const { return internalMessage; }
    // The system refused to start a worker thread (the race did not run);
    // the message is plain.
    bool startFailed() const { return !startMessage.empty(); }
    // The last load ended by RaceSettings::setupStop, no failure.
    bool setupStopped() const { return setupHalted; }
    const std::string& startError() const { return startMessage; }
    // A worker's search was refused memory: the race stopped without a
    // result (a win found meanwhile is not reported either).
    bool searchFailed() const { return searchFailure.load(); }
    const Options& workerOptions(int id) const { return *gsat[id]->options; }

    // What there is to report after the joins of the last race.
    RaceReport report() const;
    // The flips and tries of worker `id` in the last race that count: all
    // of them, but in rounds (roundFlips) those up to the deciding point.
    uint64_t countedFlips(int id) const;
    uint64_t countedTries(int id) const;

    // The most rounds a worker of the race in rounds may be ahead of the
    // slowest one.
    static constexpr uint64_t kRoundLead = 1024;

  private:
    bool loadOthers(std::string* failure = nullptr);
    bool setupHalted = false;
    // Clears the last race's outcome before a new one; stamps worker 0's start
    // and the deadline.
    void startRace();
    void refuseThread(int id, const char* reason);
    void solverThread(int id);
    void search(int id);  // the body of solverThread
    bool mustStop() const;
    static bool pollStop(void* worker);
    // (Worker numbers are kept in 16 bits there: beyond, the plain race.)
    bool inRounds() const {
        return !settings.roundFlips.empty() && settings.workers > 1 && settings.workers <= 0xffff;
    }
    uint64_t roundFlipsOf(size_t id) const {
        return settings.roundFlips[id % settings.roundFlips.size()];
    }
    // The rounds: whether worker `id`, at one of its polls, must stop; its
    // solve; its leaving the race without one (every worker thread, as it
    // returns).
    bool roundPoll(int id);
    void solvedInRound(int id);
    void leaveRounds(int id);
    // Under the rounds' lock: a worker no longer searching, a searching
    // worker leaving the rounds it had finished (`level`: their count), and
    // the end of the race.
    void stopSearching(int id, char state);
    void leftLevel(uint64_t level);
    void decideRounds();
    void abandonRounds();
    // Whether the best solve so far, `best`, leaves worker `id`, with
    // `completed` rounds done, nothing to gain.
    static bool cannotBeat(uint64_t best, int id, uint64_t completed);

    // The context of one worker's stop poll.
    struct WorkerPoll {
        Portfolio* portfolio;
        int id;
    };
    std::vector<WorkerPoll> polls;

    RaceSettings settings;
    std::atomic<bool> end{false};
    double calcTime = 0.0;
    std::vector<std::unique_ptr<GSAT>> gsat;
    std::vector<double> time;
    std::vector<std::thread> threads;
    TryRecord result;

    std::atomic<bool> stopRequested{false};
    std::atomic<int> running{0};
    double deadline = 0.0;
    bool unsatisfiable = false;  // the formula holds an empty clause
    std::atomic<bool> internalFault{false};
    std::atomic<bool> faultClaimed{false};
    std::string internalMessage;  // written by the faulty worker before it sets internalFault
    std::string startMessage;
    std::atomic<bool> searchFailure{false};

    // The state of the rounds, under `roundLock` (but what a worker's own
    // thread reads of its entry).
    struct RoundCounts {
        uint64_t flips = 0;
        uint64_t tries = 0;
    };
    struct RoundWorker {
        char state = 0;                   // kSearching, kSolved, kLeft, kCannotBeat
        uint64_t completed = 0;           // rounds finished
        uint64_t roundEnd = 0;            // the flips that end the round under way
        uint64_t firstKept = 0;           // the rounds finished at history.front()
        std::deque<RoundCounts> history;  // the counts as each round ended
    };
    static constexpr char kSearching = 0, kSolved = 1, kLeft = 2, kCannotBeat = 3;
    // The best solve so far: its round << 16 | its worker (kMaxWorkers < 2^16).
    static constexpr uint64_t kNoSolve = UINT64_MAX;
    std::mutex roundLock;
    std::condition_variable roundMoved;
    std::vector<RoundWorker> roundWorkers;
    int searching = 0;        // workers still searching
    uint64_t floorRound = 0;  // the least rounds finished by a searching worker
    int atFloor = 0;          // the searching workers there
    std::atomic<uint64_t> bestSolve{kNoSolve};
    std::atomic<bool> roundsOver{false};  // decided, or stopped
};

#endif
