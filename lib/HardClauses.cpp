#include "HardClauses.h"

#include <cadical.hpp>
#include <numeric>

namespace gsatlib {

namespace {

// The stop is polled every so many literals given to the solver (a clause
// costs it about as much as a search step per literal).
constexpr uint64_t kPolledLiterals = uint64_t{1} << 16;

}  // namespace

struct HardClauses::Solver : CaDiCaL::Terminator {
    CaDiCaL::Solver cdcl;
    std::function<bool()> stop;
    bool terminate() override { return stop && stop(); }
};

HardClauses::HardClauses(const maxsat::Instance& in, std::function<bool()> stop)
    : solver(std::make_unique<Solver>()), nVars(in.nVars) {
    solver->stop = std::move(stop);
    solver->cdcl.connect_terminator(solver.get());
    uint64_t given = 0;
    for (uint32_t c = 0; c < in.clauses(); ++c) {
        if (in.weight[c] != wcnf::kHard) continue;
        given += in.start[c + 1] - in.start[c] + 1;
        if (given >= kPolledLiterals) {
            given = 0;
            if (solver->stop && solver->stop()) {
                incomplete = true;
                return;
            }
        }
        for (uint32_t i = in.start[c]; i < in.start[c + 1]; ++i) solver->cdcl.add(in.literals[i]);
        solver->cdcl.add(0);
    }
}

HardClauses::~HardClauses() {
    solver->cdcl.disconnect_terminator();
}

namespace {

// The clauses of a totalizer over lists of the given sizes, each merge's
// outputs cut at `cap`.
constexpr uint64_t kMaxCounterClauses = 4000000;
constexpr uint64_t kMaxUnits = 1000000;

}  // namespace

bool HardClauses::addCostCounter(const maxsat::Instance& in, const std::vector<int8_t>& fixed,
                                 wcnf::Cost room) {
    if (incomplete) return false;
    std::vector<bool> counts(in.clauses(), false);
    uint64_t g = 0;
    for (uint32_t c = 0; c < in.clauses(); ++c) {
        if (in.weight[c] == wcnf::kHard) continue;
        for (uint32_t i = in.start[c]; i < in.start[c + 1] && !counts[c]; ++i) {
            const int32_t lit = in.literals[i];
            const int8_t f = fixed[static_cast<size_t>(lit < 0 ? -lit : lit)];
            counts[c] = f == 0 || (f > 0) == (lit > 0);
        }
        if (counts[c]) g = std::gcd(g, in.weight[c]);
    }
    if (g == 0 || room / g >= kMaxUnits) return false;  // nothing to count, or too much
    const uint64_t cap = static_cast<uint64_t>(room / g) + 1;
    // Leaves: each soft clause's relaxation literal, weight / g times (at most cap).
    std::vector<std::vector<int>> lists;
    int next = std::max(static_cast<int>(nVars), solver->cdcl.vars());
    std::vector<uint64_t> sizes;
    for (uint32_t c = 0; c < in.clauses(); ++c)
        if (counts[c]) sizes.push_back(std::min(in.weight[c] / g, cap));
    // The size first: nothing is added for an encoding too large.
    {
        std::vector<uint64_t> level = sizes;
        uint64_t clauses = level.size();
        while (level.size() > 1) {
            std::vector<uint64_t> up;
            for (size_t i = 0; i + 1 < level.size(); i += 2) {
                clauses += level[i] * level[i + 1] + level[i] + level[i + 1];
                if (clauses > kMaxCounterClauses) return false;
                up.push_back(std::min(level[i] + level[i + 1], cap));
            }
            if (level.size() % 2 != 0) up.push_back(level.back());
            level.swap(up);
        }
    }
    // Polled as the clauses are given, as in the constructor: a stop leaves
    // the encoding incomplete, and the solver with it.
    uint64_t given = 0;
    auto halted = [&](uint64_t literals) {
        given += literals;
        if (given < kPolledLiterals) return false;
        given = 0;
        return incomplete = solver->stop && solver->stop();
    };
    size_t leaf = 0;
    for (uint32_t c = 0; c < in.clauses(); ++c) {
        if (!counts[c]) continue;
        if (halted(in.start[c + 1] - in.start[c] + 2)) return false;
        const int relax = ++next;
        for (uint32_t i = in.start[c]; i < in.start[c + 1]; ++i) solver->cdcl.add(in.literals[i]);
        solver->cdcl.add(relax);
        solver->cdcl.add(0);
        lists.emplace_back(sizes[leaf++], relax);
    }
    while (lists.size() > 1) {
        std::vector<std::vector<int>> up;
        for (size_t i = 0; i + 1 < lists.size(); i += 2) {
            const std::vector<int>& a = lists[i];
            const std::vector<int>& b = lists[i + 1];
            std::vector<int> out(std::min<uint64_t>(a.size() + b.size(), cap));
            for (int& o : out) o = ++next;
            // At least i of a and j of b: at least i + j of the merge.
            for (size_t x = 0; x <= a.size(); ++x)
                for (size_t y = 0; y <= b.size(); ++y) {
                    if (x + y == 0) continue;
                    if (halted(4)) return false;
                    if (x != 0) solver->cdcl.add(-a[x - 1]);
                    if (y != 0) solver->cdcl.add(-b[y - 1]);
                    solver->cdcl.add(out[std::min<size_t>(x + y, out.size()) - 1]);
                    solver->cdcl.add(0);
                }
            up.push_back(std::move(out));
        }
        if (lists.size() % 2 != 0) up.push_back(std::move(lists.back()));
        lists.swap(up);
    }
    costUnit = g;
    counted = std::move(lists[0]);
    return true;
}

HardClauses::Answer HardClauses::solveAtMost(uint64_t units) {
    if (incomplete) return UNDECIDED;
    if (units < counted.size()) solver->cdcl.assume(-counted[units]);
    return solve();
}

HardClauses::Answer HardClauses::solve() {
    if (incomplete) return UNDECIDED;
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
