#include "HardClauses.h"

#include <algorithm>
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
    : solver(std::make_unique<Solver>()), nVars(in.nVars), lastVar(static_cast<int>(in.nVars)) {
    solver->stop = std::move(stop);
    solver->cdcl.connect_terminator(solver.get());
    for (uint32_t c = 0; c < in.clauses(); ++c) {
        if (in.weight[c] != wcnf::kHard) continue;
        if (stoppedGiving(in.start[c + 1] - in.start[c] + 1)) return;
        for (uint32_t i = in.start[c]; i < in.start[c + 1]; ++i) solver->cdcl.add(in.literals[i]);
        solver->cdcl.add(0);
    }
}

bool HardClauses::stoppedGiving(uint64_t literals) {
    given += literals;
    if (given < kPolledLiterals) return false;
    given = 0;
    return incomplete = solver->stop && solver->stop();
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

void HardClauses::addRelaxations(const maxsat::Instance& in) {
    if (!relax.empty()) return;
    lastVar = std::max(lastVar, solver->cdcl.vars());
    relax.assign(in.clauses(), 0);
    // Polled as the clauses are given, as in the constructor: a stop leaves
    // the solver incomplete.
    for (uint32_t c = 0; c < in.clauses(); ++c) {
        if (in.weight[c] == wcnf::kHard) continue;
        if (stoppedGiving(in.start[c + 1] - in.start[c] + 2)) return;
        relax[c] = ++lastVar;
        for (uint32_t i = in.start[c]; i < in.start[c + 1]; ++i) solver->cdcl.add(in.literals[i]);
        solver->cdcl.add(relax[c]);
        solver->cdcl.add(0);
    }
}

// The soft clauses the fixed values do not falsify.
std::vector<bool> HardClauses::countable(const maxsat::Instance& in,
                                         const std::vector<int8_t>& fixed) const {
    std::vector<bool> counts(in.clauses(), false);
    for (uint32_t c = 0; c < in.clauses(); ++c) {
        if (in.weight[c] == wcnf::kHard) continue;
        for (uint32_t i = in.start[c]; i < in.start[c + 1] && !counts[c]; ++i) {
            const int32_t lit = in.literals[i];
            const int8_t f = fixed[static_cast<size_t>(lit < 0 ? -lit : lit)];
            counts[c] = f == 0 || (f > 0) == (lit > 0);
        }
    }
    return counts;
}

HardClauses::Answer HardClauses::satisfyHeaviest(const maxsat::Instance& in,
                                                 const std::vector<int8_t>& fixed,
                                                 const std::function<void()>& found) {
    addRelaxations(in);
    if (incomplete) return UNDECIDED;
    const std::vector<bool> counts = countable(in, fixed);
    std::vector<uint32_t> order;
    for (uint32_t c = 0; c < in.clauses(); ++c)
        if (counts[c]) order.push_back(c);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return in.weight[a] > in.weight[b]; });
    std::vector<int> kept;
    // All at once first: a model that holds every one costs the least.
    if (!order.empty() && in.weight[order.front()] != in.weight[order.back()]) {
        for (uint32_t c : order) solver->cdcl.assume(-relax[c]);
        const Answer a = solve();
        if (a == UNDECIDED) return a;
        if (a == SATISFIABLE) {
            found();
            return a;
        }
    }
    for (size_t i = 0; i < order.size();) {
        size_t j = i;
        while (j < order.size() && in.weight[order[j]] == in.weight[order[i]]) ++j;
        std::vector<int> level;
        for (size_t k = i; k < j; ++k) level.push_back(-relax[order[k]]);
        i = j;
        while (!level.empty()) {
            for (int lit : kept) solver->cdcl.assume(lit);
            for (int lit : level) solver->cdcl.assume(lit);
            const Answer a = solve();
            if (a == UNDECIDED) return a;
            if (a == SATISFIABLE) {
                found();
                kept.insert(kept.end(), level.begin(), level.end());
                break;
            }
            std::vector<int> rest;
            for (int lit : level)
                if (!solver->cdcl.failed(lit)) rest.push_back(lit);
            if (rest.size() == level.size()) break;  // refuted by those kept alone: cannot be
            level.swap(rest);
        }
    }
    return SATISFIABLE;
}

bool HardClauses::addCostCounter(const maxsat::Instance& in, const std::vector<int8_t>& fixed,
                                 wcnf::Cost room) {
    if (incomplete) return false;
    const std::vector<bool> counts = countable(in, fixed);
    uint64_t g = 0;
    for (uint32_t c = 0; c < in.clauses(); ++c)
        if (counts[c]) g = std::gcd(g, in.weight[c]);
    if (g == 0 || room / g >= kMaxUnits) return false;  // nothing to count, or too much
    const uint64_t cap = static_cast<uint64_t>(room / g) + 1;
    // Leaves: each soft clause's relaxation literal, weight / g times (at most cap).
    std::vector<std::vector<int>> lists;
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
    addRelaxations(in);
    if (incomplete) return false;
    // Polled as the clauses are given, as in the constructor: a stop leaves
    // the encoding incomplete, and the solver with it.
    size_t leaf = 0;
    for (uint32_t c = 0; c < in.clauses(); ++c)
        if (counts[c]) lists.emplace_back(sizes[leaf++], relax[c]);
    while (lists.size() > 1) {
        std::vector<std::vector<int>> up;
        for (size_t i = 0; i + 1 < lists.size(); i += 2) {
            const std::vector<int>& a = lists[i];
            const std::vector<int>& b = lists[i + 1];
            std::vector<int> out(std::min<uint64_t>(a.size() + b.size(), cap));
            for (int& o : out) o = ++lastVar;
            // At least i of a and j of b: at least i + j of the merge.
            for (size_t x = 0; x <= a.size(); ++x)
                for (size_t y = 0; y <= b.size(); ++y) {
                    if (x + y == 0) continue;
                    if (stoppedGiving(4)) return false;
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
