#include "HardClauses.h"

#include <cadical.hpp>

namespace gsatlib {

struct HardClauses::Solver : CaDiCaL::Terminator {
    CaDiCaL::Solver cdcl;
    std::function<bool()> stop;
    bool terminate() override { return stop && stop(); }
};

HardClauses::HardClauses(const maxsat::Instance& in, std::function<bool()> stop)
    : solver(std::make_unique<Solver>()), nVars(in.nVars) {
    solver->stop = std::move(stop);
    solver->cdcl.connect_terminator(solver.get());
    for (uint32_t c = 0; c < in.clauses(); ++c) {
        if (in.weight[c] != wcnf::kHard) continue;
        for (uint32_t i = in.start[c]; i < in.start[c + 1]; ++i) solver->cdcl.add(in.literals[i]);
        solver->cdcl.add(0);
    }
}

HardClauses::~HardClauses() {
    solver->cdcl.disconnect_terminator();
}

HardClauses::Answer HardClauses::solve() {
    const int r = solver->cdcl.solve();
    if (r == 20) return UNSATISFIABLE;
    if (r != 10) return UNDECIDED;
    // Variables of no hard clause are left false.
    values.assign(static_cast<size_t>(nVars) + 1, -1);
    const uint32_t known = static_cast<uint32_t>(solver->cdcl.vars());
    for (uint32_t v = 1; v <= nVars && v <= known; ++v)
        values[v] = solver->cdcl.val(static_cast<int>(v)) > 0 ? 1 : -1;
    return SATISFIABLE;
}

}  // namespace gsatlib
