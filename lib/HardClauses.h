#ifndef LIB_HARDCLAUSES_H
#define LIB_HARDCLAUSES_H

// The complete side of a weighted solve: a CDCL solver (CaDiCaL) over the
// hard clauses alone, which either refutes them (a proof the local search
// cannot give) or finds a model of them for the local search to start from
// and to beat, on formulas whose hard clauses the local search struggles to
// satisfy.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "MaxSatSearch.h"

namespace gsatlib {

class HardClauses {
  public:
    enum Answer { UNDECIDED = 0, SATISFIABLE = 10, UNSATISFIABLE = 20 };

    // `stop` is polled by the solver; true ends a solve() with UNDECIDED.
    // It is polled as the hard clauses are given to the solver, too: a stop
    // there leaves it without them (stopped()), and every solve UNDECIDED.
    HardClauses(const maxsat::Instance& instance, std::function<bool()> stop);
    bool stopped() const { return incomplete; }
    ~HardClauses();
    HardClauses(const HardClauses&) = delete;
    HardClauses& operator=(const HardClauses&) = delete;

    // Solves on, from where the last call stopped.
    Answer solve();

    // Bounds on the cost: each soft clause gets a literal that may be true
    // only where the clause is false, and a totalizer counts those literals
    // in units of the soft weights' greatest common divisor (a clause of
    // weight w counting w / unit times), as far as a weight of `room` needs;
    // soft clauses that the `fixed` values (by variable: 1 true, -1 false)
    // falsify are left out, as every model pays them. False, adding nothing,
    // when that encoding would be too large.
    bool addCostCounter(const maxsat::Instance& instance, const std::vector<int8_t>& fixed,
                        wcnf::Cost room);
    uint64_t unit() const { return costUnit; }
    // Soft clauses held true as assumptions, the heaviest first: all of them
    // at once, then weight level by weight level, each level's clauses that
    // a refutation names dropped until the rest hold with those kept so far.
    // `found` is called with each model (in model()). SATISFIABLE when every
    // level has been tried, UNDECIDED when stopped.
    Answer satisfyHeaviest(const maxsat::Instance& instance, const std::vector<int8_t>& fixed,
                           const std::function<void()>& found);
    // After addCostCounter: a model of the hard clauses whose false soft
    // clauses weigh at most `units` units (below the cap), none, or
    // UNDECIDED when stopped.
    Answer solveAtMost(uint64_t units);
    // After SATISFIABLE: the model, by variable: 1 true, -1 false.
    const std::vector<int8_t>& model() const { return values; }

  private:
    struct Solver;
    std::unique_ptr<Solver> solver;
    std::vector<int8_t> values;
    uint32_t nVars;
    bool incomplete = false;
    uint64_t given = 0;  // literals given to the solver since its last poll
    // Counts `literals` given to the solver and, every so many, asks the
    // stop: true once it said stop (the solver is then incomplete).
    bool stoppedGiving(uint64_t literals);
    uint64_t costUnit = 1;
    int lastVar;
    // By clause: the literal that may be true only where the soft clause is
    // false (0: none yet, or a hard clause).
    std::vector<int> relax;
    void addRelaxations(const maxsat::Instance& instance);
    std::vector<bool> countable(const maxsat::Instance& instance,
                                const std::vector<int8_t>& fixed) const;
    std::vector<int> counted;  // counted[k]: at least k + 1 units are false
};

}  // namespace gsatlib

#endif
