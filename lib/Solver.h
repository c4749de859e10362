#ifndef LIB_SOLVER_H
#define LIB_SOLVER_H

// What a library handle holds: the clauses added so far, the assumptions of
// the next solve, the settings, and the outcome of the last solve. The C
// functions of include/gsat are thin wrappers over this class; none of its
// members throws.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DimacsReader.h"
#include "Formulae.h"
#include "Problem.h"
#include "Race.h"
#include "Simplify.h"

namespace gsatlib {

class Solver {
  public:
    enum Result { UNKNOWN = 0, SATISFIABLE = 10, UNSATISFIABLE = 20, ERROR = -1 };

    void add(int32_t litOrZero);
    void assume(int32_t lit);
    int solve();
    int32_t val(int32_t lit) const;
    bool failed(int32_t lit) const;
    void setTerminate(void* data, int (*terminate)(void*));
    void interrupt() { interrupted.store(true); }

    bool setSeed(uint32_t seed);
    bool setThreads(int threads);
    bool setTimeLimit(double seconds);
    bool setFlipLimit(uint64_t flips);
    bool setStrategy(const char* name);
    bool setOption(const char* name, double value);
    bool loadFile(const char* path);
    bool loadBuffer(const char* data, size_t size);

    int32_t variables() const { return maxVar; }
    uint64_t clauseCount() const { return clauses.size() + (emptyClause ? 1 : 0); }

    struct Stats {
        uint64_t flips = 0;
        uint64_t tries = 0;
        double seconds = 0.0;
        int winner = -1;
        uint32_t winnerSeed = 0;
        int result = UNKNOWN;
        int threads = 0;
        uint64_t solves = 0;
        SimplifyStats simplified;  // what simplification removed before the search
    };
    const Stats& stats() const { return lastStats; }

    // Message of the last call that failed, "" after one that succeeded.
    const std::string& lastError() const { return error; }
    void clearError() { error.clear(); }
    bool fail(std::string message);

  private:
    enum class State { INPUT, SAT, UNSAT };

    bool addLoaded(const ReadResult& result);
    void forgetResult();
    int search(const std::vector<int32_t>& assumed, Stats& stats);
    // The problem of the clauses and the unit clauses `units`, built for the
    // search (std::bad_alloc when memory runs out).
    std::shared_ptr<const Problem> problemToSearch(const std::vector<int32_t>& units);
    // The simplification of that problem (the one without units is kept).
    std::shared_ptr<const Simplified> simplified(const std::shared_ptr<const Problem>& problem,
                                                 bool base);
    bool checkModel(const bool* assignment, const std::vector<int32_t>& units) const;
    static bool pollStop(void* solver);

    Formulae clauses;           // every complete clause, as added
    std::vector<int32_t> open;  // literals of the clause being added
    std::vector<int32_t> assumptions;
    bool emptyClause = false;
    std::string broken;         // set when an invalid literal was added: solve refuses
    std::string badAssumption;  // set by an invalid assumption: the next solve refuses
    int32_t maxVar = 0;

    // The problem built for the clauses as they were, reused while none is added.
    std::shared_ptr<const Problem> cached;
    uint32_t cachedClauses = 0;
    int32_t cachedVars = 0;
    std::shared_ptr<const Simplified> cachedSimplified;  // of `cached`, once asked for
    bool simplifyFirst = true;

    SearchSettings settings;
    void* terminateData = nullptr;
    int (*terminateCallback)(void*) = nullptr;
    std::atomic<bool> interrupted{false};

    State state = State::INPUT;
    std::vector<bool> model;
    std::vector<int32_t> failedLits;  // assumptions that contradict one another
    Stats lastStats;
    uint64_t solves = 0;
    std::string error;
};

}  // namespace gsatlib

#endif
