#include "ProblemBuilder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

namespace {

// Clauses longer than this are checked for repeats by sorting a copy of
// their literals rather than pairwise.
constexpr uint32_t kPairwiseLimit = 16;

// The clauses (and lists) are cut in this many pieces per thread.
constexpr uint32_t kPiecesPerThread = 8;

// Lists up to this long are put in order by insertion.
constexpr uint32_t kInsertionLimit = 32;

inline uint32_t variableOf(Literal l) {
    return static_cast<uint32_t>(l < 0 ? -l : l);
}

// Runs work(piece, worker) for piece = 0 .. pieces - 1 on up to `workers`
// threads (worker 0 the calling one), each taking the next piece left as it
// is done with one: a thread that the machine serves late holds up no more
// than a piece. A thread the system refuses is one worker fewer; the pieces
// are independent, so the result is the same.
template <typename Work>
void forPieces(uint32_t workers, uint32_t pieces, Work work) {
    if (workers <= 1 || pieces <= 1) {
        for (uint32_t k = 0; k < pieces; ++k) work(k, 0u);
        return;
    }
    std::atomic<uint32_t> next{0};
    auto run = [&](uint32_t worker) {
        for (uint32_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < pieces;)
            work(k, worker);
    };
    std::vector<std::thread> threads;
    try {
        threads.reserve(workers - 1);
        for (uint32_t w = 1; w < workers; ++w) threads.emplace_back(run, w);
    } catch (const std::exception&) {
        // std::system_error or std::bad_alloc, from the thread's creation.
    }
    run(0);
    for (std::thread& t : threads) t.join();
}

// Piece k of n equal pieces of [0, size).
inline uint32_t pieceStart(uint32_t size, uint32_t k, uint32_t n) {
    return static_cast<uint32_t>(uint64_t{size} * k / n);
}

// What one piece of the clauses holds of the clauses the search treats
// specially, in increasing clause order.
struct ClauseKinds {
    PodVector<uint32_t> tautologies, repeats;
    uint32_t longest = 0;
    uint32_t empty = 0;
};

// Literal indices (and the clauses they occur in) gathered for one round of
// changes to the shared counters.
struct Batch {
    static constexpr uint32_t kSize = 1024;
    uint32_t n = 0;
    uint32_t list[kSize];
    uint32_t clause[kSize];
};

class Builder {
  public:
    Builder(Problem& problem, uint64_t parallelLiterals, const StagePoll& stop)
        : pb(problem), f(problem.cFormula), stop(stop) {
        const uint32_t cpus = std::thread::hardware_concurrency();
        threads = f.nbLiterals() < parallelLiterals ? 1 : std::max(1u, std::min(16u, cpus));
        pieces = threads == 1 ? 1 : threads * kPiecesPerThread;
    }

    // Counts, ratios, the special clauses and the occurrence lists, from the
    // clauses read. False when the stop poll ended it (the problem is then
    // incomplete).
    bool build() {
        classifyClauses();
        if (halted.load()) return false;
        markSpecialClauses();
        buildOccurrenceLists();
        if (halted.load()) return false;
        countVariables();
        return !halted.load();
    }

  private:
    // forPieces, the stop poll asked before each piece: once it said stop,
    // the pieces left are skipped (halted).
    template <typename Work>
    void inPieces(Work work) {
        forPieces(threads, pieces, [&](uint32_t k, uint32_t worker) {
            if (halted.load(std::memory_order_relaxed) ||
                StagePacer(stop, Stage::BUILDING, &halted).now())
                return;
            work(k, worker);
        });
    }

    // Sorts out the clauses the search treats specially: a clause holding v
    // and -v goes to the tautologies (listed nowhere), a clause repeating a
    // literal to the repeats (listed once per distinct literal). The clauses
    // are read in pieces, by several threads, and the pieces' findings joined
    // in order.
    void classifyClauses() {
        std::vector<ClauseKinds> kinds(pieces);
        const Literal* const lits = f.literals();
        const uint32_t* const off = f.clauseOffsets();
        const uint32_t nRead = f.size();
        std::vector<char> failed(pieces, 0);
        inPieces([&](uint32_t k, uint32_t) {
            try {
                ClauseKinds& out = kinds[k];
                PodVector<Literal> sorted;
                for (uint32_t c = pieceStart(nRead, k, pieces),
                              e = pieceStart(nRead, k + 1, pieces);
                     c != e; ++c)
                    classifyClause(c, lits + off[c], lits + off[c + 1], out, sorted);
            } catch (const std::bad_alloc&) {
                failed[k] = 1;
            }
        });
        if (std::find(failed.begin(), failed.end(), 1) != failed.end()) throw std::bad_alloc();
        uint32_t longest = 0;
        for (const ClauseKinds& piece : kinds) {
            for (uint32_t c : piece.tautologies) tautologies.push_back(c);
            for (uint32_t c : piece.repeats) repeatsFound.push_back(c);
            longest = std::max(longest, piece.longest);
            pb.emptyClauses += piece.empty;
        }
        pb.maxClauseLength = longest;
    }

    static void classifyClause(uint32_t c, const Literal* b, const Literal* e, ClauseKinds& out,
                               PodVector<Literal>& sorted) {
        const uint32_t n = static_cast<uint32_t>(e - b);
        bool repeats = false, tautology = false;
        if (n <= kPairwiseLimit) {
            for (uint32_t j = 1; j < n && !tautology; ++j)
                for (uint32_t i = 0; i < j; ++i) {
                    repeats |= b[i] == b[j];
                    tautology |= b[i] == -b[j];
                }
        } else {
            // In the order of their variables, a repeat or a pair v, -v is
            // side by side.
            sorted.clear();
            std::memcpy(sorted.ensureRoom(n), b, n * sizeof(Literal));
            sorted.setSize(n);
            std::sort(sorted.begin(), sorted.end(), [](Literal x, Literal y) {
                return variableOf(x) != variableOf(y) ? variableOf(x) < variableOf(y) : x < y;
            });
            for (uint32_t i = 1; i < n; ++i) {
                if (variableOf(sorted[i]) != variableOf(sorted[i - 1])) continue;
                if (sorted[i] == sorted[i - 1])
                    repeats = true;
                else
                    tautology = true;
            }
        }
        if (tautology)
            out.tautologies.push_back(c);
        else if (repeats)
            out.repeats.push_back(c);
        if (n > out.longest) out.longest = n;
        if (n == 0) ++out.empty;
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
            // No tautology: one sign per variable, so a variable marked is a
            // literal seen.
            if (stamp.empty()) stamp.resize(pb.nVars);
            for (const Literal* p = b; p != e; ++p) {
                const uint32_t v = variableOf(*p);
                if (stamp[v] == 0) {
                    out.addLiteral(*p);
                    stamp[v] = 1;
                }
            }
            for (const Literal* p = b; p != e; ++p) stamp[variableOf(*p)] = 0;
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
        for (uint32_t c : repeatsFound) {
            pb.fRepeats.set(c);
            pb.fSpecial.set(c);
            pb.repeatClauses.push_back(c);
            Clause cl = f[c];
            appendDistinct(pb.distinctRepeats, cl.begin(), cl.end());
        }
    }

    // Occurrence lists, a transpose of the clauses, built in place: the
    // lists' lengths are counted, summed into end positions, and the clauses
    // written from the last one down, each entry at its list's end moved
    // down, which leaves every list in increasing clause order. On large
    // formulas the clauses are read in pieces, by several threads: the counts and
    // ends are then shared (changed atomically), the entries of a list come
    // in no particular order, and each list is sorted after, the lists in
    // pieces again. The result is the same whatever the pieces.
    void buildOccurrenceLists() {
        const uint32_t nRead = f.size();
        const size_t nIndex = 2 * static_cast<size_t>(pb.nVars);
        OccurrenceLists& occ = pb.varMap;
        occ.offsets.resize(nIndex + 1);
        uint32_t* const offsets = occ.offsets.data();
        const Literal* const lits = f.literals();
        const uint32_t* const off = f.clauseOffsets();
        const Bitset& special = pb.fSpecial;
        const bool shared = threads > 1;
        // The literals clause c is listed under (none for a tautology).
        auto listed = [&](uint32_t c) {
            if (!special.test(c)) return Clause(lits + off[c], lits + off[c + 1]);
            if (pb.fTautology.test(c)) return Clause(lits, lits);
            return pb.distinctLiterals(c);
        };
        if (!shared) {
            for (uint32_t c = 0; c < nRead; ++c)
                for (Literal l : listed(c)) ++offsets[OccurrenceLists::index(l)];
        }
        // One a thread, allocated here: a thread throws nothing.
        std::vector<Batch> batches(shared ? threads : 0);
        if (shared) {
            inPieces([&](uint32_t k, uint32_t worker) {
                Batch& batch = batches[worker];
                auto flush = [&] {
                    // The counters first fetched, all at once: an atomic
                    // change waits for the memory before it to settle.
                    for (uint32_t j = 0; j < batch.n; ++j)
                        __builtin_prefetch(offsets + batch.list[j], 1);
                    for (uint32_t j = 0; j < batch.n; ++j)
                        __atomic_fetch_add(offsets + batch.list[j], 1u, __ATOMIC_RELAXED);
                    batch.n = 0;
                };
                for (uint32_t c = pieceStart(nRead, k, pieces),
                              e = pieceStart(nRead, k + 1, pieces);
                     c != e; ++c)
                    for (Literal l : listed(c)) {
                        batch.list[batch.n++] = OccurrenceLists::index(l);
                        if (batch.n == Batch::kSize) flush();
                    }
                flush();
            });
        }
        // Stopped, the counts are partial: no entry is written by them.
        if (halted.load()) return;
        for (size_t i = 1; i < nIndex; ++i) offsets[i] += offsets[i - 1];
        const uint32_t total = nIndex != 0 ? offsets[nIndex - 1] : 0;
        offsets[nIndex] = total;
        occ.entries.reserve(total);
        occ.entries.setSize(total);  // every entry is written below
        uint32_t* const entries = occ.entries.data();
        if (!shared) {
            for (uint32_t c = nRead; c-- != 0;)
                for (Literal l : listed(c)) entries[--offsets[OccurrenceLists::index(l)]] = c;
            return;
        }
        inPieces([&](uint32_t k, uint32_t worker) {
            Batch& batch = batches[worker];
            auto flush = [&] {
                // As above; the entries are written after, so that no
                // atomic change waits for an entry's memory.
                for (uint32_t j = 0; j < batch.n; ++j)
                    __builtin_prefetch(offsets + batch.list[j], 1);
                for (uint32_t j = 0; j < batch.n; ++j)
                    batch.list[j] =
                        __atomic_sub_fetch(offsets + batch.list[j], 1u, __ATOMIC_RELAXED);
                for (uint32_t j = 0; j < batch.n; ++j) entries[batch.list[j]] = batch.clause[j];
                batch.n = 0;
            };
            for (uint32_t c = pieceStart(nRead, k + 1, pieces), b = pieceStart(nRead, k, pieces);
                 c-- != b;) {
                for (Literal l : listed(c)) {
                    batch.clause[batch.n] = c;
                    batch.list[batch.n++] = OccurrenceLists::index(l);
                    if (batch.n == Batch::kSize) flush();
                }
            }
            flush();
        });
        if (halted.load()) return;
        const uint32_t nLists = static_cast<uint32_t>(nIndex);
        inPieces([&](uint32_t k, uint32_t) {
            for (uint32_t i = pieceStart(nLists, k, pieces), e = pieceStart(nLists, k + 1, pieces);
                 i != e; ++i)
                sortList(entries + offsets[i], entries + offsets[i + 1]);
        });
    }

    static void sortList(uint32_t* b, uint32_t* e) {
        if (e - b > static_cast<ptrdiff_t>(kInsertionLimit)) {
            std::sort(b, e);
            return;
        }
        for (uint32_t* p = b + 1; p < e; ++p) {
            const uint32_t x = *p;
            uint32_t* q = p;
            for (; q != b && q[-1] > x; --q) *q = q[-1];
            *q = x;
        }
    }

    // Every occurrence, repeats and tautologies included, counts for the
    // variable totals and the ratios: the lists' lengths, plus what the
    // special clauses hold beyond them.
    void countVariables() {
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
        // The variables in pieces, each with its own sums.
        struct Sums {
            uint64_t positives = 0;
            uint32_t most = 0;
        };
        std::vector<Sums> sums(pieces);
        const bool ratios = pb.hasEndLine;
        inPieces([&](uint32_t k, uint32_t) {
            Sums& out = sums[k];
            const uint32_t b = 1 + pieceStart(nVars - 1, k, pieces);
            const uint32_t e = 1 + pieceStart(nVars - 1, k + 1, pieces);
            for (uint32_t v = b; v < e; ++v) {
                const uint32_t pos = occ.count(static_cast<Literal>(v)) +
                                     (extraPositive.empty() ? 0 : extraPositive[v]);
                const uint32_t all = occ.countVar(v);
                pb.nLit[v] += static_cast<int>(all);
                out.positives += pos;
                out.most = std::max(out.most, all);
                // Summed one by one in single precision, a count stops growing at 2^24.
                const float portion = static_cast<float>(std::min<uint32_t>(pos, 1u << 24));
                pb.fPortions[v] = ratios ? portion / static_cast<float>(pb.nLit[v]) : portion;
            }
        });
        uint64_t positives = 0;
        for (const Sums& piece : sums) {
            positives += piece.positives;
            pb.maxVarOccurrences = std::max(pb.maxVarOccurrences, piece.most);
        }
        pb.fStats.nLits = f.nbLiterals();
        pb.fStats.nPosLits = static_cast<uint32_t>(positives);
        pb.fStats.nNegLits = pb.fStats.nLits - pb.fStats.nPosLits;
        if (ratios)
            pb.tPortion =
                static_cast<float>(pb.fStats.nPosLits) / static_cast<float>(pb.fStats.nLits);
    }

    Problem& pb;
    const Formulae& f;
    const StagePoll& stop;
    std::atomic<bool> halted{false};  // a piece's poll said stop
    uint32_t threads = 1;             // building
    uint32_t pieces = 1;              // of the clauses (and lists), taken by the threads in turn
    PodVector<uint32_t> tautologies, repeatsFound;
    PodVector<uint8_t> stamp;  // for long clauses: per variable, seen
};

}  // namespace

bool buildProblem(Problem& problem, uint64_t parallelLiterals, const StagePoll& stop) {
    return Builder(problem, parallelLiterals, stop).build();
}
