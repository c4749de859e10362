#include "Simplify.h"

#include <algorithm>
#include <utility>

#include "DimacsReader.h"
#include "ProblemBuilder.h"

namespace {

inline uint32_t variableOf(Literal l) {
    return static_cast<uint32_t>(l < 0 ? -l : l);
}

// Unit propagation and pure literals over the occurrence lists of the
// original problem, with counters per clause and per literal:
//   live[c]     distinct literals of clause c whose variable is unassigned
//   sat         clauses holding a true literal (tautologies from the start)
//   occ[i]      occurrences of literal index i in clauses not yet satisfied
// A clause whose live count drops to 1 while unsatisfied is a unit; to 0, an
// empty clause. The stop poll is asked as it works: once it said stop,
// run() returns false with stopped() set. The live counts are bytes when no
// clause is longer than 255 literals (a quarter of the memory, at the time
// the most the process holds).
template <typename Count>
class Propagator {
  public:
    Propagator(const Problem& pb, StagePacer& pacer) : pb(pb), pacer(pacer) {
        const uint32_t nRead = pb.nbClausesRead();
        live.resize(nRead);
        sat.resize(nRead);
        occ.resize(2 * static_cast<size_t>(pb.nVars) + 2);
        value.resize(pb.nVars);
        // A clause is listed once per distinct literal, a tautology nowhere:
        // the lists' lengths are the counts, and the clauses' lengths the
        // live counts but for the special clauses.
        const uint32_t* const off = pb.cFormula.clauseOffsets();
        for (uint32_t c = 0; c < nRead; ++c) live[c] = static_cast<Count>(off[c + 1] - off[c]);
        for (uint32_t c : pb.repeatClauses)
            live[c] = static_cast<Count>(pb.distinctLiterals(c).size());
        const uint32_t* const lists = pb.varMap.offsets.data();
        for (size_t i = 0, n = 2 * static_cast<size_t>(pb.nVars); i < n; ++i)
            occ[i] = lists[i + 1] - lists[i];
        for (uint32_t c = 0; c < nRead; ++c)
            if (pb.fTautology.test(c)) sat.set(c);
    }

    // False when an empty clause is read or derived.
    bool run(SimplifyStats& stats) {
        if (pacer.stopped()) return false;
        const uint32_t nRead = pb.nbClausesRead();
        for (uint32_t c = 0; c < nRead; ++c) {
            if (pacer.spend(1)) return false;
            if (sat.test(c) || live[c] > 1) continue;
            if (live[c] == 0) return false;  // empty in the input
            const Literal l = pb.distinctLiterals(c)[0];
            const int8_t v = value[variableOf(l)];
            if (v == 0) {
                assign(l);
                ++stats.unitVariables;
            } else if ((v > 0) != (l > 0)) {
                return false;  // two opposite unit clauses
            }
        }
        // Every variable is a candidate once; later, those that lost their
        // last occurrence of one sign in a satisfied clause.
        for (uint32_t v = pb.nVars; v-- > 1;) candidates.push_back(v);
        for (;;) {
            if (!propagate(stats)) return false;
            if (candidates.empty()) return true;
            if (pacer.spend(1)) return false;
            const uint32_t v = candidates.back();
            candidates.setSize(candidates.size() - 1);
            if (value[v] != 0) continue;
            const Literal pos = static_cast<Literal>(v);
            const uint32_t p = occ[OccurrenceLists::index(pos)];
            const uint32_t n = occ[OccurrenceLists::index(-pos)];
            if ((p == 0) == (n == 0)) continue;  // both signs, or neither
            // Satisfying clauses only lowers counts: more literals may turn
            // pure, none becomes a unit.
            assign(p != 0 ? pos : -pos);
            ++stats.pureVariables;
        }
    }

    bool stopped() const { return pacer.stopped(); }
    const PodVector<int8_t>& values() const { return value; }
    bool satisfied(uint32_t c) const { return sat.test(c); }
    PodVector<int8_t>& takeValues() { return value; }

  private:
    void assign(Literal l) {
        value[variableOf(l)] = l > 0 ? 1 : -1;
        queue.push_back(l);
    }

    bool propagate(SimplifyStats& stats) {
        while (head < queue.size()) {
            const Literal l = queue[head++];
            if (pacer.spend(pb.varMap.countVar(variableOf(l)) + 1)) return false;
            for (const uint32_t *it = pb.varMap.begin(l), *e = pb.varMap.end(l); it != e; ++it) {
                const uint32_t c = *it;
                if (sat.test(c)) continue;
                sat.set(c);
                for (Literal m : pb.distinctLiterals(c))
                    if (--occ[OccurrenceLists::index(m)] == 0) candidates.push_back(variableOf(m));
            }
            for (const uint32_t *it = pb.varMap.begin(-l), *e = pb.varMap.end(-l); it != e; ++it) {
                const uint32_t c = *it;
                if (sat.test(c)) continue;
                if (--live[c] == 0) return false;
                if (live[c] != 1) continue;
                for (Literal m : pb.distinctLiterals(c)) {
                    if (value[variableOf(m)] != 0) continue;
                    assign(m);
                    ++stats.unitVariables;
                    break;
                }
            }
        }
        return true;
    }

    const Problem& pb;
    StagePacer& pacer;
    PodVector<Count> live;
    Bitset sat;
    PodVector<uint32_t> occ;
    PodVector<int8_t> value;
    PodVector<Literal> queue;
    PodVector<uint32_t> candidates;  // variables to test for a pure literal
    size_t head = 0;
};

}  // namespace

void Simplified::restore(bool* assignment) const {
    for (uint32_t v = 1; v < fixed.size(); ++v)
        if (fixed[v] != 0) assignment[v] = fixed[v] > 0;
}

namespace {

// With `original`, a small reduction (see simplify's overload) keeps it.
template <typename Count>
Simplified simplifyWith(const Problem& pb, const std::shared_ptr<const Problem>* original,
                        const StagePoll& stop) {
    Simplified out;
    StagePacer pacer(stop, Stage::SIMPLIFYING);
    Propagator<Count> prop(pb, pacer);
    const bool consistent = prop.run(out.stats);
    auto halt = [&out] {
        out = Simplified();
        out.stopped = true;
        return std::move(out);
    };
    if (prop.stopped()) return halt();
    if (!consistent) {
        out.refuted = true;
        out.fixed = std::move(prop.takeValues());
        return out;
    }
    const PodVector<int8_t>& value = prop.values();
    const uint32_t nRead = pb.nbClausesRead();
    if (original != nullptr && out.stats.unitVariables == 0) {
        uint32_t removed = 0;
        bool literalDropped = false;
        for (uint32_t c = 0; c < nRead && !literalDropped; ++c) {
            if (pacer.spend(4)) return halt();
            if (prop.satisfied(c)) {
                ++removed;
                continue;
            }
            const Clause distinct = pb.distinctLiterals(c);
            literalDropped = distinct.size() != pb.cFormula[c].size();
            for (Literal l : distinct) literalDropped = literalDropped || value[variableOf(l)] != 0;
        }
        if (!literalDropped && uint64_t{removed} * kSmallReduction < nRead) {
            out.stats.clausesRemoved = removed;
            out.problem = *original;
            out.fixed = std::move(prop.takeValues());
            return out;
        }
    }
    Formulae reduced;
    for (uint32_t c = 0; c < nRead; ++c) {
        if (pacer.spend(pb.cFormula[c].size() + 1)) return halt();
        if (prop.satisfied(c)) {
            ++out.stats.clausesRemoved;
            continue;
        }
        // No literal of an unsatisfied clause is true: the assigned ones are false.
        for (Literal l : pb.distinctLiterals(c))
            if (value[variableOf(l)] == 0) reduced.addLiteral(l);
        reduced.endClause();
        out.stats.literalsRemoved += pb.cFormula[c].size() - reduced[reduced.size() - 1].size();
    }
    auto problem = problemFromClauses(pb.nVars, std::move(reduced), pb.hasEndLine, stop);
    if (problem == nullptr) return halt();
    problem->fType = pb.fType;
    problem->fComments = pb.fComments;
    out.problem = std::move(problem);
    out.fixed = std::move(prop.takeValues());
    return out;
}

Simplified simplifyProblem(const Problem& pb, const std::shared_ptr<const Problem>* original,
                           const StagePoll& stop) {
    if (pb.maxClauseLength <= UINT8_MAX) return simplifyWith<uint8_t>(pb, original, stop);
    return simplifyWith<uint32_t>(pb, original, stop);
}

}  // namespace

Simplified simplify(const Problem& pb, const StagePoll& stop) {
    return simplifyProblem(pb, nullptr, stop);
}

Simplified simplify(const std::shared_ptr<const Problem>& pb, const StagePoll& stop) {
    return simplifyProblem(*pb, &pb, stop);
}

std::shared_ptr<Problem> problemFromClauses(uint32_t nVars, Formulae clauses, bool hasEndLine,
                                            const StagePoll& stop) {
    auto pb = std::make_shared<Problem>();
    pb->fType = "cnf";
    pb->nVars = nVars;
    pb->cFormula = std::move(clauses);
    pb->nClauses = pb->cFormula.size();
    pb->hasProblemLine = true;
    pb->hasEndLine = hasEndLine;
    // The rest as the reader completes a problem it read.
    if (!buildProblem(*pb, ReadOptions().parallelLiterals, stop)) return nullptr;
    return pb;
}

std::string toDimacs(const Problem& pb, bool compact) {
    PodVector<uint32_t> number(pb.nVars);
    uint32_t n = 0;
    for (uint32_t v = 1; v < pb.nVars; ++v)
        number[v] = !compact ? v : pb.varMap.countVar(v) != 0 ? ++n : 0;
    if (!compact) n = pb.nVars - 1;
    std::string text =
        "p cnf " + std::to_string(n) + " " + std::to_string(pb.nbClausesRead()) + "\n";
    for (uint32_t c = 0; c < pb.nbClausesRead(); ++c) {
        for (Literal l : pb.cFormula[c]) {
            const int64_t u = number[variableOf(l)];
            text += std::to_string(l < 0 ? -u : u);
            text += ' ';
        }
        text += "0\n";
    }
    return text;
}
