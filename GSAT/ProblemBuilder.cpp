#include "ProblemBuilder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Clauses longer than this are checked for repeats with a stamp array rather
// than pairwise.
constexpr uint32_t kPairwiseLimit = 16;

class Builder {
  public:
    Builder(Problem& problem, uint64_t parallelLiterals, const StagePoll& stop)
        : pb(problem), f(problem.cFormula), parallelLiterals(parallelLiterals), stop(stop) {}

    // Counts, ratios, the special clauses and the occurrence lists, from the
    // clauses read. False when the stop poll ended it.
    bool build() {
        const Literal* const lits = f.literals();
        const uint32_t* const off = f.clauseOffsets();
        StagePacer pacer(stop, Stage::BUILDING, &halted);
        for (uint32_t c = 0; c < f.size(); ++c) {
            if (pacer.spend(off[c + 1] - off[c] + 1)) return false;
            classifyClause(c, lits + off[c], lits + off[c + 1]);
        }
        pb.maxClauseLength = longest;
        markSpecialClauses();
        buildOccurrenceLists();
        if (halted.load()) return false;
        return countVariables();
    }

  private:
    // Sorts out the clauses the search treats specially: a clause holding v
    // and -v goes to the tautologies (listed nowhere), a clause repeating a
    // literal to the repeats (listed once per distinct literal).
    void classifyClause(uint32_t c, const Literal* b, const Literal* e) {
        const uint32_t n = static_cast<uint32_t>(e - b);
        bool repeats = false, tautology = false;
        if (n <= kPairwiseLimit) {
            for (uint32_t j = 1; j < n && !tautology; ++j)
                for (uint32_t i = 0; i < j; ++i) {
                    repeats |= b[i] == b[j];
                    tautology |= b[i] == -b[j];
                }
        } else {
            if (stamp.empty()) {
                stamp.resize(pb.nVars);
                stampLit.resize(pb.nVars);
            }
            for (const Literal* p = b; p != e; ++p) {
                const uint32_t v = static_cast<uint32_t>(*p < 0 ? -*p : *p);
                if (stamp[v] == c + 1) {
                    if (stampLit[v] == *p)
                        repeats = true;
                    else
                        tautology = true;
                } else {
                    stamp[v] = c + 1;
                    stampLit[v] = *p;
                }
            }
        }
        if (tautology)
            tautologies.push_back(c);
        else if (repeats)
            repeatsFound.push_back(c);
        if (n > longest) longest = n;
        if (n == 0) ++pb.emptyClauses;
    }

    // The distinct literals of clause b..e (it repeats some), in order of
    // first occurrence.
    void appendDistinct(Formulae& out, const Literal* b, const Literal* e) {
        const uint32_t n = static_cast<uint32_t>(e - b);
        if (n <= kPairwiseLimit) {
            for (uint32_t j = 0; j < n; ++j) {
                bool seen = false;
                for (uint32_t i = 0; i < j && !seen; ++i) seen = b[i] == b[j];
                if (!seen) out.addLiteral(b[j]);
            }
        } else {
            // stamp[v] == c + 1 for every variable of this clause, left by
            // classifyClause (no tautology, so one sign each).
            for (const Literal* p = b; p != e; ++p) {
                const uint32_t v = static_cast<uint32_t>(*p < 0 ? -*p : *p);
                if (stamp[v] != 0 && stamp[v] != ~0u) {
                    out.addLiteral(*p);
                    stamp[v] = ~0u;
                }
            }
            for (const Literal* p = b; p != e; ++p)
                stamp[static_cast<uint32_t>(*p < 0 ? -*p : *p)] = 0;
        }
        out.endClause();
    }

    void markSpecialClauses() {
        const uint32_t nRead = f.size();
        pb.fTautology.resize(nRead);
        pb.fRepeats.resize(nRead);
        pb.fSpecial.resize(nRead);
        for (uint32_t c : tautologies) {
            pb.fTautology.set(c);
            pb.fSpecial.set(c);
        }
        if (repeatsFound.empty()) return;
        // Stamps of long clauses are redone clause by clause.
        if (!stamp.empty()) std::memset(stamp.data(), 0, stamp.size() * sizeof(uint32_t));
        for (uint32_t c : repeatsFound) {
            pb.fRepeats.set(c);
            pb.fSpecial.set(c);
            pb.repeatClauses.push_back(c);
            Clause cl = f[c];
            if (cl.size() > kPairwiseLimit)
                for (Literal l : cl) stamp[static_cast<uint32_t>(l < 0 ? -l : l)] = c + 1;
            appendDistinct(pb.distinctRepeats, cl.begin(), cl.end());
        }
    }

    // Runs work(lo, width) over the literal indices, on one thread or as
    // slices on several.
    template <typename Work>
    void inSlices(Work work) const {
        const uint32_t nIndex = 2 * pb.nVars;
        const uint32_t slices =
            f.nbLiterals() < parallelLiterals
                ? 1
                : std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
        if (slices == 1) {
            work(0u, nIndex);
            return;
        }
        auto sliceStart = [&](uint32_t k) {
            return static_cast<uint32_t>(uint64_t{nIndex} * k / slices);
        };
        // A slice the system refuses a thread for runs here, after the others
        // are started: the slices are independent, so the result is the same.
        std::vector<std::thread> threads;
        uint32_t started = 0;
        try {
            threads.reserve(slices);
            for (; started < slices; ++started)
                threads.emplace_back(work, sliceStart(started),
                                     sliceStart(started + 1) - sliceStart(started));
        } catch (const std::exception&) {
            // std::system_error or std::bad_alloc, from the thread's creation.
        }
        for (uint32_t k = started; k < slices; ++k)
            work(sliceStart(k), sliceStart(k + 1) - sliceStart(k));
        for (std::thread& t : threads) t.join();
    }

    // Occurrence lists, a transpose of the clauses: counts, which become end
    // positions, then a fill in decreasing clause order that turns them into
    // start positions and leaves every list in increasing clause order. On
    // large formulas both passes run on several threads, each owning a slice
    // of the literals (so each list is written by one thread, and the result
    // is the same).
    void buildOccurrenceLists() {
        const uint32_t nRead = f.size();
        const size_t nIndex = 2 * static_cast<size_t>(pb.nVars);
        OccurrenceLists& occ = pb.varMap;
        occ.offsets.resize(nIndex + 1);
        uint32_t* const offsets = occ.offsets.data();
        const Literal* const lits = f.literals();
        const uint32_t* const off = f.clauseOffsets();
        const Bitset& special = pb.fSpecial;
        inSlices([&](uint32_t lo, uint32_t width) {
            StagePacer pacer(stop, Stage::BUILDING, &halted);
            for (uint32_t c = 0; c < nRead; ++c) {
                if (pacer.spend(off[c + 1] - off[c] + 1)) return;
                if (special.test(c)) continue;
                for (const Literal *p = lits + off[c], *e = lits + off[c + 1]; p != e; ++p) {
                    const uint32_t i = OccurrenceLists::index(*p);
                    if (i - lo < width) ++offsets[i];
                }
            }
        });
        if (halted.load()) return;
        for (uint32_t c : repeatsFound)
            for (Literal l : pb.distinctLiterals(c)) ++offsets[OccurrenceLists::index(l)];
        for (size_t i = 1; i < nIndex; ++i) offsets[i] += offsets[i - 1];
        const uint32_t total = nIndex != 0 ? offsets[nIndex - 1] : 0;
        offsets[nIndex] = total;
        occ.entries.reserve(total);
        occ.entries.setSize(total);  // every entry is written below
        uint32_t* const entries = occ.entries.data();
        inSlices([&](uint32_t lo, uint32_t width) {
            StagePacer pacer(stop, Stage::BUILDING, &halted);
            for (uint32_t c = nRead; c-- != 0;) {
                if (pacer.spend(off[c + 1] - off[c] + 1)) return;
                const Literal* p = lits + off[c];
                const Literal* e = lits + off[c + 1];
                if (special.test(c)) {
                    if (pb.fTautology.test(c)) continue;
                    Clause distinct = pb.distinctLiterals(c);
                    p = distinct.begin();
                    e = distinct.end();
                }
                for (; p != e; ++p) {
                    const uint32_t i = OccurrenceLists::index(*p);
                    if (i - lo < width) entries[--offsets[i]] = c;
                }
            }
        });
    }

    // Every occurrence, repeats and tautologies included, counts for the
    // variable totals and the ratios: the lists' lengths, plus what the
    // special clauses hold beyond them.
    bool countVariables() {
        const uint32_t nVars = pb.nVars;
        const OccurrenceLists& occ = pb.varMap;
        pb.nLit.resize(nVars);
        pb.fPortions.resize(nVars);
        PodVector<uint32_t> extraPositive;
        if (!tautologies.empty() || !repeatsFound.empty()) {
            extraPositive.resize(nVars);
            auto add = [&](Clause cl, int sign) {
                for (Literal l : cl) {
                    const uint32_t v = static_cast<uint32_t>(l < 0 ? -l : l);
                    pb.nLit[v] += sign;
                    if (l > 0) extraPositive[v] += static_cast<uint32_t>(sign);
                }
            };
            for (uint32_t c : tautologies) add(f[c], +1);
            for (uint32_t c : repeatsFound) {
                add(f[c], +1);
                add(pb.distinctLiterals(c), -1);
            }
        }
        uint64_t positives = 0;
        StagePacer pacer(stop, Stage::BUILDING, &halted);
        for (uint32_t v = 1; v < nVars; ++v) {
            if (pacer.spend(4)) return false;
            const uint32_t pos =
                occ.count(static_cast<Literal>(v)) + (extraPositive.empty() ? 0 : extraPositive[v]);
            const uint32_t all = occ.countVar(v);
            pb.nLit[v] += static_cast<int>(all);
            positives += pos;
            // Summed one by one in single precision, a count stops growing at 2^24.
            pb.fPortions[v] = static_cast<float>(std::min<uint32_t>(pos, 1u << 24));
            pb.maxVarOccurrences = std::max(pb.maxVarOccurrences, all);
        }
        pb.fStats.nLits = f.nbLiterals();
        pb.fStats.nPosLits = static_cast<uint32_t>(positives);
        pb.fStats.nNegLits = pb.fStats.nLits - pb.fStats.nPosLits;
        if (pb.hasEndLine) {
            pb.tPortion =
                static_cast<float>(pb.fStats.nPosLits) / static_cast<float>(pb.fStats.nLits);
            for (uint32_t v = 1; v < nVars; ++v)
                pb.fPortions[v] = pb.fPortions[v] / static_cast<float>(pb.nLit[v]);
        }
        return true;
    }

    Problem& pb;
    const Formulae& f;
    const uint64_t parallelLiterals;
    const StagePoll& stop;
    std::atomic<bool> halted{false};  // a thread's poll said stop
    PodVector<uint32_t> tautologies, repeatsFound;
    PodVector<uint32_t> stamp;  // for long clauses: clause index + 1 per variable
    PodVector<Literal> stampLit;
    uint32_t longest = 0;
};

}  // namespace

bool buildProblem(Problem& problem, uint64_t parallelLiterals, const StagePoll& stop) {
    return Builder(problem, parallelLiterals, stop).build();
}
