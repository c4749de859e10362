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
    HardClauses(const maxsat::Instance& instance, std::function<bool()> stop);
    ~HardClauses();
    HardClauses(const HardClauses&) = delete;
    HardClauses& operator=(const HardClauses&) = delete;

    // Solves on, from where the last call stopped.
    Answer solve();
    // After SATISFIABLE: the model, by variable: 1 true, -1 false.
    const std::vector<int8_t>& model() const { return values; }

  private:
    struct Solver;
    std::unique_ptr<Solver> solver;
    std::vector<int8_t> values;
    uint32_t nVars;
};

}  // namespace gsatlib

#endif
