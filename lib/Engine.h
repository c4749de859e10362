#ifndef LIB_ENGINE_H
#define LIB_ENGINE_H

// The engine: the one path from a formula to a checked model, for the
// project's own programs. The C functions of include/gsat (IPASIR and
// gsat_*) are a thin layer over it, and the gsat program is its first client,
// as kissat's and CaDiCaL's programs are clients of their own libraries. This
// header includes nothing of the core or the run layer.
//
// A solve goes: the formula (clauses added, DIMACS loaded: the reader's notes
// are returned, never printed) -> prepare (the assumptions as unit clauses,
// simplification, and the plan: the configuration and seed of every worker,
// chosen by the formula's shape unless the strategy names them) -> search
// (the race of the workers, the fixed variables put back, the final check
// against the formula as given) -> the model and the statistics. solve()
// does both steps; a program that reports between them calls them itself.
//
// A worker's settings are the engine's defaults, then its configuration's
// row, then the values set with setOption: the knobs of GSAT/Knobs.h, which
// knobOptions() lists. Worker i of a solve with seed S searches with the
// engine seed of (S, i), the same whichever front end asks (engineSeed).
// With the knob `deterministic`, the workers' race is decided by rounds of
// flips instead of time, so that the winner, the model and the statistics
// (but the times) of a solve are the same on every run (lib/Race.h).
//
// Nothing here prints, installs a signal handler or ends the process; no
// member throws but std::bad_alloc, and prepare(), search(), solve(),
// solveWeighted() and run() do not throw it either: memory refused there, on
// any thread, ends the call with ERROR and "out of memory while <what it was
// doing>". One thread at a time per engine, except interrupt(), and run(),
// which several threads may call at once on a prepared engine.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gsatlib {

using Clock = std::chrono::steady_clock;

enum Result : int { UNKNOWN = 0, SATISFIABLE = 10, UNSATISFIABLE = 20, ERROR = -1 };
// A weighted solve's model whose cost is proved the least.
constexpr int OPTIMUM = 30;

// How an UNSATISFIABLE answer was proved.
enum class Proof { NONE, EMPTY_CLAUSE, UNIT_PROPAGATION, CONTRADICTING_ASSUMPTIONS };

// What loading said: the reader's notes and warnings (whole "c ..." lines
// without their line feed) and the size of what was read.
struct LoadReport {
    std::vector<std::string> notes;
    uint32_t variables = 0;  // declared
    uint64_t clauses = 0;    // clause lines read
    uint32_t endLine = 0;    // the line of a "%" that ended the input, 0 for none
    // The terminate callback, or gsat's time limit (countTimeFrom), ended the
    // loading: nothing was added, and the load returned false.
    bool stopped = false;
    // A weighted MaxSAT formula (WCNF): its clauses by kind; variables are
    // the declared ones, or those that occur in the form without a problem
    // line.
    bool weighted = false;
    bool problemLine = false;
    uint64_t hardClauses = 0;
    uint64_t softClauses = 0;
};

// A weighted solve's view of its search: each new best cost, as decimal
// digits (costs are exact beyond 64 bits).
struct WeightedHooks {
    // Called from the worker threads, one call at a time, each with a lower
    // cost than the one before.
    std::function<void(const std::string& cost)> improved;
};

// What simplification removed before the search.
struct Simplification {
    uint32_t unitVariables = 0;    // fixed by unit propagation
    uint32_t pureVariables = 0;    // fixed as pure literals
    uint32_t clausesRemoved = 0;   // satisfied, and tautologies
    uint32_t literalsRemoved = 0;  // false, and repeats
};

// A configuration as the reports show it.
struct ConfigurationText {
    std::string name;         // "probsat", a row of the table or a heuristic
    std::string description;  // "heuristic 7 (probsat), cb by clause length, ..."
};

// What worker i of the prepared solve runs.
struct WorkerPlan {
    ConfigurationText configuration;
    uint64_t seed = 0;  // the solve's seed + i
};

// A look at a running search (about once a second).
struct Progress {
    uint64_t flips = 0;                 // all workers, as of their last polls
    uint32_t fewestFalse = UINT32_MAX;  // UINT32_MAX: nothing measured yet
    double seconds = 0.0;               // since the search started
};

// A new fewest count of false clauses, seen at a worker's poll (as a try
// works, about every millisecond or less, and after each try); 0 for the winner.
struct Improvement {
    uint32_t falseClauses = 0;
    int worker = 0;
    double seconds = 0.0;  // since the search started
};

struct SearchHooks {
    // Called about once a second from the thread that called search(), while
    // the workers search (on threads of their own then, even one).
    std::function<void(const Progress&)> progress;
    // Called from the worker threads, one call at a time, each with fewer
    // false clauses than the one before.
    std::function<void(const Improvement&)> improvement;
};

// Figures of the last solve.
struct Statistics {
    int result = UNKNOWN;
    Proof proof = Proof::NONE;
    uint64_t flips = 0;  // all workers
    uint64_t tries = 0;
    uint32_t fewestFalse = UINT32_MAX;  // as seen at the polls; 0 when solved
    int winner = -1;                    // the worker that found the model
    uint64_t winnerSeed = 0;            // its seed: the solve's seed + winner
    std::string winnerConfiguration;
    Simplification simplified;
    double simplifySeconds = 0.0;  // prepare()
    double searchSeconds = 0.0;    // search()
    double seconds = 0.0;          // the whole solve
    int threads = 0;               // workers planned
    uint64_t solves = 0;           // solves of this engine so far
    // A stop (interrupt(), the terminate callback) or the time limit ended
    // the solve outside the search's own polls: in prepare() (simplifying),
    // as the workers were set up, or in the final check (the model found is
    // then dropped). The result is UNKNOWN.
    bool stopped = false;
};

// The limits of one run (see Engine::run), counted from its start.
struct RunLimits {
    uint64_t flips = 0;    // 0: none
    double seconds = 0.0;  // 0: none
};

// One weighted run (Engine::runWeighted): each new best cost it reached,
// with the seconds from its start.
struct CostStep {
    double seconds = 0.0;
    std::string cost;
};
struct WeightedRunResult {
    int result = UNKNOWN;         // as solveWeighted's
    std::vector<CostStep> steps;  // the last one the run's best
    std::vector<bool> model;      // of the best, when there is one: checked, indexed by variable
    uint64_t flips = 0;
    double seconds = 0.0;
    bool stopped = false;  // the stop poll ended it
    std::string error;
};

struct RunResult {
    bool solved = false;
    bool stopped = false;  // the stop poll ended it, not a limit
    uint64_t flips = 0;
    uint64_t tries = 0;
    double seconds = 0.0;
    uint32_t fewestFalse = UINT32_MAX;
    std::vector<bool> model;  // when solved: checked, indexed by variable
    std::string error;        // when it could not run, or its model failed the check
};

class Engine {
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The formula. A literal is a non-zero int; 0 ends a clause (an empty one
    // is the empty clause). Assumptions hold for the next solve only. What
    // the formula costs follows its size, not the numbers in it: numbers far
    // above the literal count are numbered densely inside (Numbering.h), and
    // an assumption on a variable of no clause only gives it its value.
    void add(int32_t litOrZero);
    void assume(int32_t lit);
    // Adds the clauses of DIMACS text, plain or compressed: from a file ("-":
    // the standard input; `name` stands for it in messages, the path when
    // empty) or from memory. WCNF text (a `p wcnf` line, or no problem line
    // and a first clause line that starts with `h` or a weight) loads a
    // weighted formula (see weighted()); other text without a `p cnf` line is
    // refused.
    // A file is read, decoded and parsed with the terminate callback asked as
    // it goes, and the time limit counted from countTimeFrom's origin when
    // one is set: a stop ends the load with false, nothing added, "loading
    // stopped" as the error and the report's `stopped`.
    bool loadFile(const std::string& path, const std::string& name = "",
                  LoadReport* report = nullptr);
    bool loadText(const char* data, size_t size, LoadReport* report = nullptr);
    // The largest variable of the clauses and problem lines (not of the
    // assumptions).
    int32_t variables() const;
    uint64_t clauses() const;

    // The settings, for every later solve. False (with lastError) when
    // refused; the setting is then unchanged.
    bool setSeed(uint32_t seed);
    bool setThreads(int threads);  // 1 to maxThreads()
    // Seconds a solve may take, counted from its call, or from `origin` once
    // set (gsat: the start of the process, loading included); 0: none.
    bool setTimeLimit(double seconds);
    void countTimeFrom(Clock::time_point origin);
    bool setFlipLimit(uint64_t flips);  // per worker; 0: none
    // "auto" (the default), or names separated by commas that the workers
    // take in turn: rows of the configuration table, heuristics by name or
    // number, "mixed", names in any case (see knownStrategy).
    bool setStrategy(const std::string& names);
    // A knob by name (knobOptions(); '_' may stand for '-', and the older
    // library names are taken).
    bool setOption(const std::string& name, double value);
    // Polled with interrupt() at every poll of every worker (from any worker
    // thread); a non-zero result stops the search.
    void setTerminate(void* data, int (*terminate)(void* data));
    // Stops the running solve at its next poll, or the next one at once.
    // Any thread; every solve clears it when it returns.
    void interrupt();
    // For a program whose process ends after its solve: the CDCL solver of a
    // weighted solve is not taken apart when the solve ends (giving back its
    // clauses one at a time can take a second), its memory left to the end.
    void setEndsProcess(bool ends);
    // For tests: asked first at every poll of the stages around the search
    // (reading a file, decoding, parsing, building a problem, simplifying,
    // setting up the workers, the final check, from any of their threads),
    // with the stage's number as stageName() names them; true stops the load
    // or the solve there, as the terminate callback does. Null: none.
    void setStageProbe(void* data, bool (*probe)(void* data, int stage));

    // A whole solve: SATISFIABLE, UNSATISFIABLE, UNKNOWN (a limit or a stop)
    // or ERROR (lastError says why).
    int solve(const SearchHooks& hooks = {});
    // Its first step: ERROR, SATISFIABLE or UNSATISFIABLE when that settles
    // the solve; UNKNOWN when search() is to decide. plan() and
    // candidates() are then known.
    int prepare();
    // A weighted MaxSAT formula: WCNF text loaded, or soft clauses added
    // (the other clauses are its hard ones, the assumptions too for the next
    // solve); solved by solveWeighted, not by solve or prepare.
    bool weighted() const;
    // A soft clause: false, it costs `weight` (1 to 2^63 - 1); false (with
    // lastError) when refused, changing nothing.
    bool addSoft(uint64_t weight, const int32_t* lits, size_t n);
    // The cheapest model the workers find under the limits: OPTIMUM when its
    // cost is proved the least, SATISFIABLE for a model of the hard clauses,
    // UNSATISFIABLE when the hard clauses are refuted, UNKNOWN without a
    // model, or ERROR. The model's cost is counted again on the formula as
    // read before the call returns.
    int solveWeighted(const WeightedHooks& hooks = {});
    // After a weighted solve with a model: its cost, in decimal digits.
    const std::string& cost() const;
    // One independent run of the weighted formula with the seed, on the
    // calling thread (the solve of one worker, beside the CDCL solver),
    // ended by the limits or the stop poll. Safe to call from several threads
    // at once on a loaded engine.
    WeightedRunResult runWeighted(uint64_t seed, const RunLimits& limits) const;
    // Its second step, after prepare() returned UNKNOWN.
    int search(const SearchHooks& hooks = {});
    const std::vector<WorkerPlan>& plan() const;
    // The distinct configurations of the strategy for the prepared formula
    // (the names given, or the chooser's rows for the planned workers), for
    // run().
    const std::vector<ConfigurationText>& candidates() const;
    // One independent run of candidate `c` with the seed, on the prepared
    // formula, on the calling thread: the search of worker 0 of a solve with
    // that seed and configuration. Safe to call from several threads at once.
    RunResult run(size_t c, uint64_t seed, const RunLimits& limits) const;

    // After SATISFIABLE: lit when lit is true in the model, -lit when it is
    // false, 0 for a variable beyond the formula and the assumptions; 0 in
    // any other state.
    int32_t val(int32_t lit) const;
    // After SATISFIABLE: the model, indexed by variable (entry 0 unused), up
    // to the largest variable of the formula and the assumptions (made on the
    // first call: a formula naming variable 2^31 - 1 makes it that long).
    const std::vector<bool>& model() const;
    // After UNSATISFIABLE: whether the assumption is part of the reason (the
    // assumptions that the conflict of unit propagation needs).
    bool failed(int32_t lit) const;
    const Statistics& stats() const;

    // The message of the last call that failed, "" after one that succeeded;
    // lastErrorText() holds it also when it was recorded without memory to
    // copy it.
    const std::string& lastError() const;
    const char* lastErrorText() const;
    void clearError();
    // Records a failure; returns false.
    bool fail(std::string message);
    // Records a failure without allocating (a message that lives as long as
    // the program: the C layer's out of memory).
    void failOutOfMemory(const char* message);
    // Ends a solve that memory ran out for: ERROR, with the message.
    int abandonSolve(const char* message);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// The engine seed of worker `worker` of a solve (or a run) with seed `seed`:
// a function of seed + worker alone, distinct for the 2^31 - 2 values of one
// period of the minimal-standard engine.
uint32_t engineSeed(uint64_t seed, uint64_t worker);

// The stages of setStageProbe by number ("reading", "decoding", "parsing",
// "building", "simplifying", "setting up", "checking"); null past the last.
const char* stageName(int stage);

// The largest worker count of a solve, on every front end.
unsigned maxThreads();

// Whether setStrategy takes `names`. When not, `why` (when given) is what
// was expected, every name listed, and, for a list, which of its names is
// refused: "auto, or names ... (...); 'x' is none of these".
bool knownStrategy(const std::string& names, std::string* why = nullptr);
// The rows of the configuration table, and the heuristics' names by number
// ("mixed" for -1 aside).
std::vector<std::string> configurationNames();
std::vector<std::string> heuristicNames();

// A model in the SAT competition's form: "v" lines of at most 78 characters
// listing every variable (v true, -v false), ending with 0.
std::string witnessLines(const std::vector<bool>& model);
// The same into `lines`, `stop` asked as they are made (a program's stop
// signal or time limit): false, `lines` empty, when it said stop.
bool witnessLines(const std::vector<bool>& model, std::string& lines,
                  const std::function<bool()>& stop);

// For a program (the library itself never calls them): the stop signals of
// the older programs (SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGXCPU,
// SIGALRM) only record a request; a second SIGINT, a second or more after
// the first, ends the process.
void installStopSignals();
bool stopSignalled();
int stopSignalNumber();  // the first stop signal's number, 0 before any

}  // namespace gsatlib

#endif
