#include "Race.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>

#include "Portfolio.h"

namespace gsatlib {

namespace {

// One period of the minimal-standard engine: its 2^31 - 2 states are the
// seeds 1 to 2^31 - 2 (a seed of 0 or of 2^31 - 1 starts it at 1, as 1 does).
constexpr uint64_t kEnginePeriod = (uint64_t{1} << 31) - 2;

// What a worker publishes at its polls, on a cache line of its own so that
// the workers' writes do not slow each other down.
struct alignas(64) Published {
    std::atomic<uint64_t> flips{0};
    std::atomic<uint32_t> fewestFalse{UINT32_MAX};
};

struct Watch {
    Watch(size_t workers, const SearchHooks& hooks, const std::function<void(int)>& pollHook)
        : published(workers), hooks(hooks), pollHook(pollHook) {}
    std::vector<Published> published;
    const SearchHooks& hooks;
    const std::function<void(int)>& pollHook;
    double start = 0.0;  // GSAT::realTime() at the launch
    // The race's fewest false clauses, for the improvement hook: read at
    // every poll, written under the lock that orders the hook's calls.
    std::atomic<uint32_t> best{UINT32_MAX};
    std::mutex improving;

    Progress progress() const {
        Progress p;
        for (const Published& w : published) {
            p.flips += w.flips.load(std::memory_order_relaxed);
            p.fewestFalse = std::min(p.fewestFalse, w.fewestFalse.load(std::memory_order_relaxed));
        }
        p.seconds = GSAT::realTime() - start;
        return p;
    }
};

void publish(void* context, int worker, const CFormula& formula) {
    Watch& w = *static_cast<Watch*>(context);
    if (w.pollHook) w.pollHook(worker);
    Published& p = w.published[static_cast<size_t>(worker)];
    p.flips.store(formula.getNbFlips(), std::memory_order_relaxed);
    const uint32_t n = formula.nbFalseClauses();
    if (n < p.fewestFalse.load(std::memory_order_relaxed))
        p.fewestFalse.store(n, std::memory_order_relaxed);
    if (!w.hooks.improvement || n >= w.best.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(w.improving);
    if (n >= w.best.load(std::memory_order_relaxed)) return;
    w.best.store(n, std::memory_order_relaxed);
    w.hooks.improvement({n, worker, GSAT::realTime() - w.start});
}

}  // namespace

uint64_t deterministicRoundFlips(const SearchKnobs& knobs, uint32_t longestClause) {
    // Flips per second against probSAT's, in one long try on one CPU (the
    // best of 4 or 5 runs, seeds 1 to 5): on SATLIB uuf250-01 (3-SAT) SKC
    // 0.96, Novelty+ 1.05, WalkSATlm 1.04, configuration checking 0.54; on
    // flat200 (mostly binary clauses; 30 runs) 0.98, 1.03, 0.86, 0.44; on
    // random 5-SAT (400 variables, 8000 clauses) 1.15, 0.86, 1.18, 0.29.
    // Restarts and the best assignment kept change them by less than the
    // noise of the machine. The other heuristics count as probSAT.
    const bool shortClauses = longestClause <= 3;
    double rate = 1.0;
    switch (knobs.heuristic()) {
        case WALK_SAT_SKC:
            rate = shortClauses ? 1.0 : 1.1;
            break;
        case NOVELTY_PLUS:
            rate = shortClauses ? 1.0 : 0.85;
            break;
        case WALK_SAT_LM:
            rate = shortClauses ? 0.95 : 1.1;
            break;
        case CC_SWT:
            rate = shortClauses ? 0.5 : 0.28;
            break;
        default:
            break;
    }
    return static_cast<uint64_t>(static_cast<double>(kDeterministicRoundFlips) * rate);
}

uint32_t engineSeed(uint64_t seed, uint64_t worker) {
    // seed + worker + 1 below the period: the seeds gsat always gave.
    return static_cast<uint32_t>((seed + worker) % kEnginePeriod + 1);
}

namespace {

// The race; `stage` names what it is doing for a refusal of memory.
void runRace(const std::shared_ptr<const Problem>& problem, const RaceSetup& setup,
             const SearchHooks& hooks, RaceOutcome& out, const char*& stage) {
    const size_t n = setup.workers.size();
    RaceSettings settings;
    settings.workers = static_cast<int>(n);
    settings.timeLimit = setup.timeLimit;
    // The workers' set-up counts against the limit.
    settings.timeOrigin = GSAT::realTime();
    settings.flipLimit = setup.flipLimit;
    settings.stop = setup.stop;
    settings.setupStop = setup.setupStop;
    settings.roundFlips = setup.roundFlips;
    for (size_t i = 0; i < n; ++i) {
        Options options;
        options.knobs = setup.workers[i].knobs;
        options.hasSeed = true;
        options.seed = engineSeed(setup.seed, i);
        options.unorderedFalseClauses = true;  // no replayed trace to keep
        options.skcNoiseOnly = false;
        settings.workerOptions.push_back(options);
    }
    Watch watch(n, hooks, setup.pollHook);
    settings.watch = {&publish, &watch};
    Portfolio portfolio(settings);
    std::string failure;
    if (!portfolio.load(problem, &failure)) {
        if (portfolio.setupStopped()) {
            out.stopped = true;
            return;
        }
        // "out of memory for the search state ...": said as every other
        // allocation failure of the library is.
        const std::string memory = "out of memory for ";
        if (failure.compare(0, memory.size(), memory) == 0)
            failure = "out of memory while making " + failure.substr(memory.size());
        out.error = failure.empty() ? "the problem cannot be searched" : failure;
        return;
    }
    stage = "searching";
    watch.start = GSAT::realTime();
    if (hooks.progress) {
        portfolio.launch();
        // A look at the workers' counters about once a second.
        for (double next = watch.start + 1.0; !portfolio.allFinished();) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (GSAT::realTime() >= next && !portfolio.allFinished()) {
                hooks.progress(watch.progress());
                next += 1.0;
            }
        }
        portfolio.join();
    } else {
        portfolio.solve();  // one worker searches on this thread
    }
    for (size_t i = 0; i < n; ++i) {
        out.flips += portfolio.countedFlips(static_cast<int>(i));
        out.tries += portfolio.countedTries(static_cast<int>(i));
    }
    out.fewestFalse = watch.progress().fewestFalse;
    if (portfolio.startFailed()) {
        out.error = portfolio.startError();
    } else if (portfolio.searchFailed()) {
        out.error = kSearchOutOfMemory;
    } else if (portfolio.hasInternalError()) {
        // Without a message only when memory ran out for it too.
        out.error = portfolio.internalError().empty() ? "out of memory while searching"
                                                      : portfolio.internalError();
    } else if (portfolio.hasWinner()) {
        const int id = portfolio.getResult().threadId;
        const CFormula& w = portfolio.workerFormula(id);
        out.solved = true;
        out.winner = id;
        out.fewestFalse = 0;
        out.model.resize(w.fVars.size());
        std::copy(w.fVars.data(), w.fVars.data() + w.fVars.size(), out.model.data());
    } else {
        // Neither a win nor a limit: the stop poll.
        const bool flipsUsed = setup.flipLimit != 0 && out.flips >= setup.flipLimit * n;
        const bool timeUsed =
            setup.timeLimit > 0 && GSAT::realTime() - settings.timeOrigin >= setup.timeLimit;
        out.stopped = !flipsUsed && !timeUsed;
    }
}

}  // namespace

RaceOutcome race(const std::shared_ptr<const Problem>& problem, const RaceSetup& setup,
                 const SearchHooks& hooks) {
    RaceOutcome out;
    // Memory refused anywhere in the race ends it with that error alone, never
    // with a partial outcome; the workers catch their own (see Portfolio).
    const char* stage = "allocating the search";
    try {
        runRace(problem, setup, hooks, out, stage);
    } catch (const std::bad_alloc&) {
        out = RaceOutcome();
        out.error = std::string("out of memory while ") + stage;
    }
    return out;
}

}  // namespace gsatlib
