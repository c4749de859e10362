/*
 * Runs unit propagation with a trail and a reason per variable to find which assumptions clash
 * with a formula. One Propagation object is driven in a fixed order: the formula's unit clauses
 * are assigned and propagated, that stretch of the trail is marked as the formula's own, then the
 * assumptions are assigned and propagated in turn. The first clash ends the run, and the reasons
 * are walked back from it. The steps share the values, reasons, counts and trail and undo none of
 * them, so an object serves one run.
 */
#include "Refutation.h"

#include <algorithm>

namespace gsatlib {

namespace {

// Both marks share the number range of the clauses in `reason`, so a real clause number must stay
// below kAssumed. As a return value kNoClause means that no clause was found false.
constexpr uint32_t kNoClause = UINT32_MAX;
constexpr uint32_t kAssumed = UINT32_MAX - 1;

uint32_t variableOf(int32_t lit) {
    return static_cast<uint32_t>(lit < 0 ? -lit : lit);
}

class Propagation {
  public:
    Propagation(const Problem& problem, uint32_t clauses)
        : p(problem),
          formulaClauses(clauses),
          value(problem.nVars, 0),
          reason(problem.nVars, kNoClause),
          falseCount(clauses, 0) {}

    // 1 true, -1 false, 0 open.
    int valueOf(int32_t lit) const {
        const int v = value[variableOf(lit)];
        return lit > 0 ? v : -v;
    }
    void assign(int32_t lit, uint32_t why) {
        value[variableOf(lit)] = lit > 0 ? 1 : -1;
        reason[variableOf(lit)] = why;
        trail.push_back(lit);
    }
    // The formula's unit clauses: the false clause, or kNoClause.
    uint32_t assignUnits() {
        for (uint32_t c = 0; c < formulaClauses; ++c) {
            if (p.fTautology.test(c)) continue;
            const Clause clause = p.distinctLiterals(c);
            if (clause.empty()) return c;
            if (clause.size() != 1) continue;
            const int v = valueOf(clause[0]);
            if (v < 0) return c;
            if (v == 0) assign(clause[0], c);
        }
        return kNoClause;
    }
    // Propagates what the trail holds: the false clause, or kNoClause.
    uint32_t propagate() {
        while (head < trail.size()) {
            const int32_t falsified = -trail[head++];
            for (const uint32_t* it = p.varMap.begin(falsified); it != p.varMap.end(falsified);
                 ++it) {
                const uint32_t c = *it;
                if (c >= formulaClauses) continue;
                const Clause clause = p.distinctLiterals(c);
                // The count covers only literals already taken from the trail, so a clause is
                // scanned once at most one of its literals is uncounted. With three literals the
                // first falsified one gives 1 + 1 < 3 and is skipped; the second gives 2 + 1 = 3
                // and leads to the scan.
                if (++falseCount[c] + 1 < clause.size()) continue;
                int32_t open = 0;
                bool satisfied = false;
                for (Literal l : clause) {
                    const int v = valueOf(l);
                    if (v > 0) {
                        satisfied = true;
                        break;
                    }
                    if (v == 0) open = l;
                }
                if (satisfied) continue;
                // All literals are false, including by values still waiting on the trail. 0 is not
                // a literal, so it can stand for "none open".
                if (open == 0) return c;
                assign(open, c);
            }
        }
        return kNoClause;
    }
    // The assumptions reached from these variables through the reasons;
    // the variables set before the first assumption are the formula's own.
    std::vector<int32_t> assumptionsBehind(const std::vector<uint32_t>& start) const {
        std::vector<char> seen(value.size(), 0);
        // Marking these as seen stops the walk at values that hold without the assumptions.
        for (size_t i = 0; i < formulaOnly; ++i) seen[variableOf(trail[i])] = 1;
        std::vector<uint32_t> stack;
        auto visit = [&](uint32_t v) {
            if (seen[v] == 0) {
                seen[v] = 1;
                stack.push_back(v);
            }
        };
        for (uint32_t v : start) visit(v);
        std::vector<int32_t> found;
        while (!stack.empty()) {
            const uint32_t v = stack.back();
            stack.pop_back();
            if (reason[v] == kAssumed) {
                found.push_back(value[v] > 0 ? static_cast<int32_t>(v) : -static_cast<int32_t>(v));
                continue;
            }
            if (reason[v] == kNoClause) continue;
            // The variable this clause implied is already seen, so only those that forced it are
            // added.
            for (Literal l : p.distinctLiterals(reason[v])) visit(variableOf(l));
        }
        return found;
    }
    std::vector<uint32_t> variablesOf(uint32_t c) const {
        std::vector<uint32_t> vars;
        for (Literal l : p.distinctLiterals(c)) vars.push_back(variableOf(l));
        return vars;
    }
    void endFormulaOnly() { formulaOnly = trail.size(); }

  private:
    const Problem& p;
    const uint32_t formulaClauses;
    std::vector<int8_t> value;
    std::vector<uint32_t> reason;
    std::vector<uint32_t> falseCount;
    std::vector<int32_t> trail;
    // Literals before `head` have been propagated; those from it on have a value but their clauses
    // are still to be counted.
    size_t head = 0;
    size_t formulaOnly = 0;
};

}  // namespace

Refutation refutationUnder(const Problem& problem, uint32_t clauses,
                           const std::vector<int32_t>& assumptions) {
    Refutation r;
    Propagation run(problem, std::min(clauses, problem.nbClausesRead()));
    uint32_t conflict = run.assignUnits();
    if (conflict == kNoClause) conflict = run.propagate();
    if (conflict != kNoClause) {
        r.refuted = r.withoutAssumptions = true;
        return r;
    }
    run.endFormulaOnly();
    std::vector<int32_t> behind;
    for (int32_t a : assumptions) {
        const int v = run.valueOf(a);
        // An assumption already implied keeps its clause as the reason, so a later walk passes
        // through it to the assumptions that implied it.
        if (v > 0) continue;
        if (v < 0) {
            // Already false: a and what made it false.
            behind = run.assumptionsBehind({variableOf(a)});
            behind.push_back(a);
            break;
        }
        run.assign(a, kAssumed);
        conflict = run.propagate();
        if (conflict != kNoClause) {
            behind = run.assumptionsBehind(run.variablesOf(conflict));
            break;
        }
    }
    if (behind.empty()) return r;
    r.refuted = true;
    // In the order given.
    std::sort(behind.begin(), behind.end());
    for (int32_t a : assumptions)
        if (std::binary_search(behind.begin(), behind.end(), a)) r.assumptions.push_back(a);
    return r;
}

}  // namespace gsatlib
