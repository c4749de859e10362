/*
 * Weighted MaxSAT by local search with dynamic clause weights. An Instance is a cleaned copy of
 * the formula with an index from literals to clauses; propagateHard draws forced values and a
 * lower bound on the cost from it, and Search walks over complete assignments. Each step of the
 * search flips a variable of positive score or, when there is none, changes the clause weights and
 * flips a variable of a false clause. Counts, scores and the lists of false clauses are updated by
 * each flip rather than recomputed, so a change to a weight or a value has to go through the
 * methods that keep them in step. consistent() rebuilds that state from the instance and compares.
 */
#include "MaxSatSearch.h"

#include <algorithm>
#include <cmath>

namespace maxsat {

namespace {

uint32_t variableOf(int32_t lit) {
    return static_cast<uint32_t>(lit < 0 ? -lit : lit);
}
// Literal 3 has index 6 and literal -3 index 7: flipping the lowest bit negates a literal, and the
// occurrence ranges of a variable's two literals lie side by side.
uint32_t literalIndex(int32_t lit) {
    return 2 * variableOf(lit) + (lit < 0 ? 1u : 0u);
}

uint64_t splitMix(uint64_t& x) {
    uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// The largest tuned weight: with the cap, a soft clause's dynamic weight
// stays far below what a score's 64 bits hold.
constexpr uint64_t kMaxTuned = uint64_t{1} << 20;
// Marks a position in a list as "not listed", and a pick as not made yet.
constexpr uint32_t kNone = UINT32_MAX;
// Above this many bytes of clause states, a flip fetches the states of its
// clauses ahead of reading them.
constexpr size_t kCacheFriendlyBytes = size_t{256} << 10;

// The start polls the stop after every this many variables or clauses.
constexpr uint32_t kSetUpChunk = 4096;

// The context must point to a std::function that outlives the polling; an empty one means no stop.
bool pollStop(void* context) {
    const auto* stop = static_cast<const std::function<bool()>*>(context);
    return *stop && (*stop)();
}

}  // namespace

// Copies the clauses without repeated literals and without tautologies, then builds the occurrence
// index by counting, summing and filling. When the stop fires it returns early with `stopped` set
// and the arrays unfinished.
Instance::Instance(const wcnf::Formula& f, const std::function<bool()>& stop) : nVars(f.nVars) {
    // Asked every so many clauses, in each pass.
    constexpr uint64_t kPolled = uint64_t{1} << 14;
    auto halted = [&](uint64_t c) {
        return (c & (kPolled - 1)) == 0 && stop && (stopped = stop());
    };
    // Holds the last clause in which each literal was met, so nothing needs clearing between
    // clauses. UINT64_MAX matches no clause number.
    std::vector<uint64_t> seen(2 * (static_cast<size_t>(nVars) + 1), UINT64_MAX);
    std::vector<int32_t> clause;
    start.push_back(0);
    for (uint64_t c = 0; c < f.clauses(); ++c) {
        if (halted(c)) return;
        const uint64_t w = f.weight[c];
        // Added before tautologies are dropped, so the total is an upper bound on the cost, not
        // the exact sum of the kept clauses.
        if (w != wcnf::kHard) softTotal += w;
        clause.clear();
        bool tautology = false;
        for (uint64_t i = f.start[c]; i < f.start[c + 1]; ++i) {
            const int32_t lit = f.literals[i];
            const uint32_t li = literalIndex(lit);
            // For the clause (3 -3), index 7 finds its partner 6 already marked with this clause.
            // Dropping such clauses matters later: a flip relies on a clause not holding both
            // literals of a variable.
            if (seen[li ^ 1] == c) tautology = true;
            if (seen[li] == c) continue;
            seen[li] = c;
            clause.push_back(lit);
        }
        if (tautology) continue;  // always true: no constraint and no cost
        // An empty clause is false under any assignment: a hard one rules out a solution, a soft
        // one adds its weight to every cost. Neither is stored, so stored clauses have at least
        // one literal.
        if (clause.empty()) {
            if (w == wcnf::kHard)
                emptyHard = true;
            else
                constantCost += w;
            continue;
        }
        literals.insert(literals.end(), clause.begin(), clause.end());
        start.push_back(static_cast<uint32_t>(literals.size()));
        weight.push_back(w);
        (w == wcnf::kHard ? hardClauses : softClauses) += 1;
    }
    // Counts go one slot up, so that the running sum turns them into starts; the extra last slot
    // lets li + 1 be read for the last literal as well.
    occStart.assign(2 * (static_cast<size_t>(nVars) + 1) + 1, 0);
    for (int32_t lit : literals) ++occStart[literalIndex(lit) + 1];
    for (size_t i = 1; i < occStart.size(); ++i) occStart[i] += occStart[i - 1];
    occClause.resize(literals.size());
    // The next free slot of each literal. Starts are copied because filling advances them.
    std::vector<uint32_t> fill(occStart.begin(), occStart.end() - 1);
    for (uint32_t c = 0; c < clauses(); ++c) {
        if (halted(c)) return;
        for (uint32_t i = start[c]; i < start[c + 1]; ++i)
            occClause[fill[literalIndex(literals[i])]++] = c;
    }
}

// Unit propagation over the hard clauses with a queue of forced literals. The open counts of soft
// clauses are kept too, which gives the lower bound at the end. On a refutation the bound is not
// computed.
Propagation propagateHard(const Instance& in) {
    Propagation p;
    p.fixed.assign(static_cast<size_t>(in.nVars) + 1, 0);
    const uint32_t m = in.clauses();
    // The literals of each clause not yet made false; a count of 0 means that all of them are.
    std::vector<uint32_t> open(m);
    std::vector<uint8_t> satisfied(m, 0);
    std::vector<int32_t> queue;
    for (uint32_t c = 0; c < m; ++c) {
        open[c] = in.start[c + 1] - in.start[c];
        if (in.weight[c] == wcnf::kHard && open[c] == 1) queue.push_back(in.literals[in.start[c]]);
    }
    auto valueOf = [&](int32_t lit) {
        const int8_t f = p.fixed[variableOf(lit)];
        return lit > 0 ? f : static_cast<int8_t>(-f);
    };
    for (size_t head = 0; head < queue.size() && !p.refuted; ++head) {
        const int32_t lit = queue[head];
        // The queue may hold a literal twice, or with its negation when two clauses force opposite
        // values. The first case is skipped, the second is a contradiction.
        if (valueOf(lit) > 0) continue;
        if (valueOf(lit) < 0) {
            p.refuted = true;
            break;
        }
        p.fixed[variableOf(lit)] = lit > 0 ? 1 : -1;
        const uint32_t li = literalIndex(lit);
        for (uint32_t k = in.occStart[li]; k < in.occStart[li + 1]; ++k)
            satisfied[in.occClause[k]] = 1;
        for (uint32_t k = in.occStart[li ^ 1]; k < in.occStart[(li ^ 1) + 1]; ++k) {
            const uint32_t c = in.occClause[k];
            // Counted down before the skip below, since soft clauses need it for the bound.
            --open[c];
            if (in.weight[c] != wcnf::kHard || satisfied[c] != 0) continue;
            if (open[c] == 0) {
                p.refuted = true;
                break;
            }
            // The other literals are false, so the one still unset is forced. With (1) and (-1 2),
            // fixing 1 takes the second clause from 2 open literals to 1 and queues 2.
            if (open[c] == 1)
                for (uint32_t i = in.start[c]; i < in.start[c + 1]; ++i)
                    if (valueOf(in.literals[i]) == 0) queue.push_back(in.literals[i]);
        }
    }
    if (p.refuted || in.emptyHard) {
        p.refuted = true;
        return p;
    }
    // Soft clauses whose literals are all fixed false are lost in any assignment that satisfies
    // the hard clauses.
    p.lowerBound = in.constantCost;
    for (uint32_t c = 0; c < m; ++c)
        if (in.weight[c] != wcnf::kHard && open[c] == 0 && satisfied[c] == 0)
            p.lowerBound += in.weight[c];
    return p;
}

Search::Search(const Instance& instance, Settings s) : in(instance), settings(std::move(s)) {
    uint64_t x = settings.seed;
    // An xorshift state of 0 would stay 0 for good; the set low bit rules it out.
    rng = splitMix(x) | 1;
}

uint64_t Search::draw() {
    // xorshift64*
    rng ^= rng >> 12;
    rng ^= rng << 25;
    rng ^= rng >> 27;
    return rng * 2685821657736338717ull;
}

// A high half of 0x80000000 with n = 10 gives 5. For n = 0 the result is 0, which is no valid
// index, so the list drawn from must not be empty.
uint32_t Search::below(size_t n) {
    // The high half of a draw scaled to [0, n): a multiplication instead of a division.
    return static_cast<uint32_t>(((draw() >> 32) * static_cast<uint64_t>(n)) >> 32);
}

// Builds the search state in an order that matters: values, then empty lists and clause weights,
// then true-literal counts and scores, and last the list of good variables. False means that the
// stop came and the state is incomplete.
bool Search::initialise(WorkPacer& pacer) {
    const size_t n = static_cast<size_t>(in.nVars) + 1;
    const uint32_t m = in.clauses();
    value.assign(n, 0);
    for (uint32_t v = 1; v < n; ++v) {
        if (v % kSetUpChunk == 0 && pacer.spend(work)) return false;
        work = 0;
        // A given start counts only when it has an entry for each variable plus the unused entry
        // 0. An entry of 0 leaves that variable to the draw.
        if (settings.start.size() == n && settings.start[v] != 0) {
            value[v] = settings.start[v] > 0;
            continue;
        }
        const uint8_t drawn = static_cast<uint8_t>(draw() >> 63);
        value[v] = drawn;
        if (!settings.hardMajorityStart) continue;
        // The value that more hard clauses hold the literal of, drawn on a tie.
        auto hardOccurrences = [&](uint32_t li) {
            uint32_t count = 0;
            work += in.occStart[li + 1] - in.occStart[li];
            for (uint32_t k = in.occStart[li]; k < in.occStart[li + 1]; ++k)
                count += in.weight[in.occClause[k]] == wcnf::kHard ? 1 : 0;
            return count;
        };
        const uint32_t pos = hardOccurrences(2 * v), neg = hardOccurrences(2 * v + 1);
        if (pos != neg) value[v] = pos > neg ? 1 : 0;
    }
    // A score is the weight of the false clauses a flip would make true, less the weight of the
    // true clauses it would make false. Above 0, the flip lowers the weighted sum of false
    // clauses.
    score.assign(n, 0);
    vs.resize(n);
    uint32_t longest = 0;  // the most clauses one flip can turn
    for (uint32_t v = 0; v < n; ++v) {
        VarState& st = vs[v];
        st.lastFlip = 0;
        st.goodPos = kNone;
        // Three bounds cover both literals: positive occurrences run from occ[0] to occ[1],
        // negative ones from occ[1] to occ[2].
        for (uint32_t i = 0; i < 3; ++i) st.occ[i] = in.occStart[2 * static_cast<size_t>(v) + i];
        longest = std::max(longest, st.occ[2] - st.occ[0]);
    }
    goodVars.clear();
    goodVars.reserve(n);
    // A flip turns a clause at most once, so the longest occurrence list is room enough.
    turning.resize(longest);
    cs.assign(m, ClauseState{settings.hardStart, 0, 0});
    prefetch = cs.size() * sizeof(ClauseState) > kCacheFriendlyBytes;
    info.resize(m);
    falseHard.clear();
    falseHard.reserve(in.hardClauses);
    softBelow.clear();
    softBelow.reserve(in.softClauses);
    softCapped.clear();
    softCapped.reserve(in.softClauses);
    heavy.clear();
    heavy.reserve(m);
    softFalseNarrow = 0;
    softFalseWide = 0;
    // The wide sum is kept up only when the soft total is more than 64 bits hold.
    wideCost = in.softTotal > Cost{UINT64_MAX};

    // A soft clause's tuned weight: its weight in units of the average soft weight.
    long double average = 0;
    for (uint32_t c = 0; c < m; ++c)
        if (in.weight[c] != wcnf::kHard) average += static_cast<long double>(in.weight[c]);
    if (in.softClauses != 0) average /= static_cast<long double>(in.softClauses);
    for (uint32_t c = 0; c < m; ++c) {
        ClauseInfo& ci = info[c];
        ci.weight = in.weight[c];
        ci.size = in.start[c + 1] - in.start[c];
        // Short clauses keep their variables in the record itself; for a longer one, vars[0] is
        // the place of its first literal in the instance. forEachVariable reads both forms.
        if (ci.size <= kInline)
            for (uint32_t i = 0; i < ci.size; ++i)
                ci.vars[i] = variableOf(in.literals[in.start[c] + i]);
        else
            ci.vars[0] = in.start[c];
        ci.falsePos = kNone;
        ci.tuned = 1;
        if (in.weight[c] == wcnf::kHard) continue;
        // With soft weights 1 and 3 the average is 2, so a softUnit of 10 gives tuned weights 5
        // and 15. Results below 1 become 1 and those above kMaxTuned are cut to it.
        const long double t = std::round(static_cast<long double>(in.weight[c]) / average *
                                         static_cast<long double>(settings.softUnit));
        ci.tuned = t < 1                                     ? 1
                   : t > static_cast<long double>(kMaxTuned) ? static_cast<uint32_t>(kMaxTuned)
                                                             : static_cast<uint32_t>(t);
        // Must be set before the next pass, where the scores and setFalse's choice of list depend
        // on it.
        cs[c].weight = ci.tuned;
    }

    for (uint32_t c = 0; c < m; ++c) {
        if (c % kSetUpChunk == 0 && pacer.spend(work)) return false;
        work = 0;
        work += 2 * (in.start[c + 1] - in.start[c]);
        for (uint32_t i = in.start[c]; i < in.start[c + 1]; ++i) {
            const int32_t lit = in.literals[i];
            if ((value[variableOf(lit)] != 0) == (lit > 0)) {
                ++cs[c].count;
                // The XOR of the true variables: when one is left, x is that variable, found
                // without reading the clause. From 5 and 9, taking 9 out again leaves 5.
                cs[c].x ^= variableOf(lit);
            }
        }
        const int64_t w = static_cast<int64_t>(cs[c].weight);
        if (cs[c].count == 0) {
            setFalse(c);
            for (uint32_t i = in.start[c]; i < in.start[c + 1]; ++i)
                score[variableOf(in.literals[i])] += w;
        } else if (cs[c].count == 1) {
            score[cs[c].x] -= w;
        }
    }
    // The pass above wrote the scores directly, not through addScore, so the list of good
    // variables is filled here once they are final.
    for (uint32_t v = 1; v < n; ++v)
        if (score[v] > 0) {
            vs[v].goodPos = static_cast<uint32_t>(goodVars.size());
            goodVars.push_back(v);
        }
    work += 3 * static_cast<uint64_t>(m) + 2 * n;  // the other passes
    return true;
}

template <typename F>
void Search::forEachVariable(const ClauseInfo& ci, F f) const {
    if (ci.size <= kInline) {
        for (uint32_t i = 0; i < ci.size; ++i) f(ci.vars[i]);
        return;
    }
    const int32_t* lits = in.literals.data() + ci.vars[0];
    for (uint32_t i = 0; i < ci.size; ++i) f(variableOf(lits[i]));
}

// Changes a score and keeps goodVars equal to the set of variables with a score above 0. The list
// is touched only when the score crosses that line, as from 0 to 2 or from 3 to 0.
void Search::addScore(uint32_t var, int64_t delta) {
    const int64_t was = score[var];
    const int64_t is = was + delta;
    score[var] = is;
    if ((was > 0) == (is > 0)) return;
    VarState& st = vs[var];
    if (is > 0) {
        st.goodPos = static_cast<uint32_t>(goodVars.size());
        goodVars.push_back(var);
    } else {
        const uint32_t p = st.goodPos;
        const uint32_t moved = goodVars.back();
        goodVars[p] = moved;
        vs[moved].goodPos = p;
        goodVars.setSize(goodVars.size() - 1);
        // Has to come after the move: when var is itself the last entry, the line above has just
        // written its old position back.
        st.goodPos = kNone;
    }
}

// A clause has a single falsePos, so it may be in one of the three lists of false clauses at a
// time.
void Search::listAdd(PodVector<uint32_t>& list, uint32_t c) {
    info[c].falsePos = static_cast<uint32_t>(list.size());
    list.push_back(c);
}

// Fills the gap with the last clause, so the order of a list changes on removal. The clause must
// be in the list given.
void Search::listRemove(PodVector<uint32_t>& list, uint32_t c) {
    const uint32_t p = info[c].falsePos;
    const uint32_t moved = list.back();
    list[p] = moved;
    info[moved].falsePos = p;
    list.setSize(list.size() - 1);
    info[c].falsePos = kNone;
}

void Search::setFalse(uint32_t c) {
    ClauseInfo& ci = info[c];
    if (ci.weight == wcnf::kHard) {
        listAdd(falseHard, c);
        return;
    }
    softFalseNarrow += ci.weight;
    if (wideCost) softFalseWide += ci.weight;
    // setTrue repeats this comparison to find the list again, so the weight of a false clause must
    // not cross its cap without the clause changing lists.
    listAdd(cs[c].weight < softLimit(ci) ? softBelow : softCapped, c);
}

void Search::setTrue(uint32_t c) {
    ClauseInfo& ci = info[c];
    if (ci.weight == wcnf::kHard) {
        listRemove(falseHard, c);
        return;
    }
    softFalseNarrow -= ci.weight;
    if (wideCost) softFalseWide -= ci.weight;
    listRemove(cs[c].weight < softLimit(ci) ? softBelow : softCapped, c);
}

// Flips a variable and repairs counts, XORs, scores and lists by visiting its clauses. Only those
// that turn true or false have their other variables visited.
void Search::flip(uint32_t var) {
    value[var] ^= 1;
    const uint32_t* occ = in.occClause.data();
    const uint32_t* bounds = vs[var].occ;
    const bool positive = value[var] != 0;
    // The value is already the new one: a variable now true makes its positive occurrences and
    // loses its negative ones.
    const uint32_t madeBegin = bounds[positive ? 0 : 1], madeEnd = bounds[positive ? 1 : 2];
    const uint32_t lostBegin = bounds[positive ? 1 : 0], lostEnd = bounds[positive ? 2 : 1];
    ClauseState* state = cs.data();
    const bool ahead = prefetch;
    if (ahead) {
        for (uint32_t k = madeBegin; k < madeEnd; ++k) __builtin_prefetch(state + occ[k], 1);
        for (uint32_t k = lostBegin; k < lostEnd; ++k) __builtin_prefetch(state + occ[k], 1);
    }
    work += (madeEnd - madeBegin) + (lostEnd - lostBegin);
    // First the counts, and the clauses that turn true or false set aside
    // with their records fetched, so that their misses overlap; then those.
    uint32_t* turn = turning.data();
    uint32_t turned = 0;
    for (uint32_t k = madeBegin; k < madeEnd; ++k) {
        const uint32_t c = occ[k];
        ClauseState& st = state[c];
        const uint32_t was = st.count++;
        if (was == 0) {
            turn[turned++] = c;
            if (ahead) __builtin_prefetch(&info[c], 1);
        } else if (was == 1) {
            // The clause had one true variable, whose flip would have broken it; now there are
            // two, so that penalty goes. x must be read before var is mixed in.
            addScore(st.x, static_cast<int64_t>(st.weight));
        }
        st.x ^= var;
    }
    const uint32_t turnedTrue = turned;
    for (uint32_t k = lostBegin; k < lostEnd; ++k) {
        const uint32_t c = occ[k];
        ClauseState& st = state[c];
        const uint32_t was = st.count--;
        // Here var is taken out first, so that when the count falls from 2 to 1, x is the variable
        // that now holds the clause alone.
        st.x ^= var;
        if (was == 1) {
            turn[turned++] = c;
            if (ahead) __builtin_prefetch(&info[c], 1);
        } else if (was == 2) {
            addScore(st.x, -static_cast<int64_t>(st.weight));
        }
    }
    // A clause turned true: its other variables no longer make it; turned
    // false: each of them would.
    for (uint32_t i = 0; i < turned; ++i) {
        const uint32_t c = turn[i];
        const int64_t w = static_cast<int64_t>(state[c].weight);
        const int64_t delta = i < turnedTrue ? -w : w;
        if (i < turnedTrue)
            setTrue(c);
        else
            setFalse(c);
        const ClauseInfo& ci = info[c];
        work += ci.size;
        forEachVariable(ci, [&](uint32_t u) {
            if (u != var) addScore(u, delta);
        });
    }
    // What the flip made it would now break, and the reverse, so the score changes sign: 7 becomes
    // -7. The loops above leave var's own score alone, so it still has its value from before the
    // flip.
    addScore(var, -2 * score[var]);
    // Counted from 1, so a lastFlip of 0 means not flipped yet and ranks as the oldest in ties.
    vs[var].lastFlip = ++flipCount;
}

// The weight a clause starts from, and the floor that smoothing brings it back to.
uint64_t Search::baseWeight(const ClauseInfo& ci) const {
    return ci.weight == wcnf::kHard ? settings.hardStart : ci.tuned;
}

void Search::raiseWeight(uint32_t c, uint64_t by) {
    // A raise by 0 would put the clause on the heavy list while it is still at its start, and
    // again at the next raise.
    if (by == 0) return;
    const ClauseInfo& ci = info[c];
    // Only the step away from the start adds the clause, which keeps it on the list once.
    if (cs[c].weight == baseWeight(ci)) heavy.push_back(c);
    cs[c].weight += by;
    // Only false clauses are raised: each of their variables would make them.
    work += ci.size;
    forEachVariable(ci, [&](uint32_t u) { addScore(u, static_cast<int64_t>(by)); });
}

uint64_t Search::softStep(const ClauseInfo& ci) const {
    return settings.softRaise != 0 ? settings.softRaise : ci.tuned;
}

// With a softCap of 10, a clause of tuned weight 3 is capped at 30; with capByUnit and a softUnit
// of 5, each soft clause is capped at 50.
uint64_t Search::softLimit(const ClauseInfo& ci) const {
    return settings.softCap * (settings.capByUnit ? settings.softUnit : uint64_t{ci.tuned});
}

void Search::smooth() {
    // Every satisfied clause above its start loses a step; those back at it
    // leave the list.
    size_t kept = 0;
    work += heavy.size();
    for (const uint32_t c : heavy) {
        ClauseState& st = cs[c];
        const ClauseInfo& ci = info[c];
        // False clauses keep their weight, so their place in softBelow or softCapped stays right.
        if (st.count != 0) {
            const uint64_t by = ci.weight == wcnf::kHard ? settings.hardIncrement : softStep(ci);
            // The same step that updateWeights adds, so a weight above its start comes down to it
            // exactly and does not pass below.
            st.weight -= by;
            if (st.count == 1) addScore(st.x, static_cast<int64_t>(by));
        }
        // Compacts in place: the write position cannot overtake the one being read.
        if (st.weight != baseWeight(ci)) heavy[kept++] = c;
    }
    heavy.resize(kept);
}

void Search::updateWeights() {
    // The top 53 bits scaled to [0, 1), so a smoothing probability of 0 leaves smoothing out and 1
    // smooths each time.
    const double u = static_cast<double>(draw() >> 11) * 0x1.0p-53;
    if (u < settings.smoothProbability) {
        smooth();
        return;
    }
    work += falseHard.size();
    for (uint32_t c : falseHard) raiseWeight(c, settings.hardIncrement);
    // With this setting soft clauses gain weight only while the hard ones all hold.
    if (settings.softOnlyFeasible && !falseHard.empty()) return;
    // Backwards, so that a clause reaching its cap leaves its place to one
    // already raised.
    work += softBelow.size();
    for (size_t k = softBelow.size(); k-- > 0;) {
        const uint32_t c = softBelow[k];
        const ClauseInfo& ci = info[c];
        raiseWeight(c, softStep(ci));
        if (cs[c].weight < softLimit(ci)) continue;
        // A step is not cut to fit: with a limit of 30 and a step of 4, a weight of 28 goes to 32.
        // The clause must then change lists at once, or setTrue would look for it in the wrong
        // one.
        listRemove(softBelow, c);
        listAdd(softCapped, c);
    }
}

// Picks the next variable to flip: the best of the good ones, or of a sample of them, and without
// any, the best of a random false clause after a weight update. Ties go to the variable flipped
// longest ago.
uint32_t Search::pickVariable() {
    auto better = [&](uint32_t a, uint32_t b) {
        return score[a] > score[b] || (score[a] == score[b] && vs[a].lastFlip < vs[b].lastFlip);
    };
    if (!goodVars.empty()) {
        uint32_t pick = kNone;
        if (goodVars.size() <= settings.sample) {
            for (uint32_t v : goodVars)
                if (pick == kNone || better(v, pick)) pick = v;
        } else {
            for (unsigned k = 0; k < settings.sample; ++k) {
                // Drawn with replacement, so a variable may come up twice in a sample; that costs
                // a comparison and nothing else.
                const uint32_t v = goodVars[below(goodVars.size())];
                if (pick == kNone || better(v, pick)) pick = v;
            }
        }
        work += settings.sample;
        return pick;
    }
    updateWeights();
    uint32_t c;
    if (!falseHard.empty()) {
        c = falseHard[below(falseHard.size())];
    } else {
        // One draw over both soft lists laid end to end, so capped clauses are as likely as the
        // others. run has returned before this when no clause is false, so the lists are not both
        // empty.
        const uint32_t k = below(softBelow.size() + softCapped.size());
        c = k < softBelow.size() ? softBelow[k] : softCapped[k - softBelow.size()];
    }
    // The best variable is taken even when its score is 0 or less; that is how the search leaves a
    // local minimum.
    uint32_t pick = kNone;
    for (uint32_t i = in.start[c]; i < in.start[c + 1]; ++i) {
        const uint32_t v = variableOf(in.literals[i]);
        if (pick == kNone || better(v, pick)) pick = v;
    }
    work += in.start[c + 1] - in.start[c];
    return pick;
}

// Copies the whole assignment, a cost charged to the work count. The callback comes last, when the
// cost and the model already agree.
void Search::keepBest() {
    bestSoFar = softFalseCost() + in.constantCost;
    foundBest = true;
    bestModel.assign(value.begin(), value.end());
    work += value.size();
    if (settings.improved) settings.improved(bestSoFar);
}

// Flips until the cost is proven best, the flip limit is reached or the stop fires. The best model
// stays in the members, and foundBest tells whether there is one.
void Search::run() {
    WorkPacer pacer;
    pacer.setPoll(StopPoll{&pollStop, &settings.stop});
    // Polled during the start too: it walks the whole formula.
    if (!initialise(pacer)) return;
    if (in.emptyHard) return;
    for (;;) {
        // Only assignments that satisfy the hard clauses count, and after the first one only a
        // strictly lower cost replaces it.
        if (falseHard.empty() && (!foundBest || softFalseCost() + in.constantCost < bestSoFar)) {
            keepBest();
            // Nothing cheaper exists once the cost reaches the lower bound or no soft weight is
            // lost beyond the constant part.
            if (bestSoFar <= settings.lowerBound || softFalseCost() == 0) return;
        }
        // A limit of 0 means no limit.
        if (settings.flipLimit != 0 && flipCount >= settings.flipLimit) return;
        // Polled before the first flip, then by the work done.
        if (flipCount == 0 ? pacer.pollNow() : pacer.spend(work)) return;
        work = 0;
        flip(pickVariable());
    }
}

// Recomputes counts, XORs, scores, cost and list membership from the instance and the current
// values, and returns false at the first difference. It walks the whole formula and changes
// nothing.
bool Search::consistent() const {
    const uint32_t m = in.clauses();
    std::vector<int64_t> expect(vs.size(), 0);
    Cost cost = 0;
    size_t hardFalse = 0, softFalse = 0, belowCap = 0, aboveStart = 0;
    for (uint32_t c = 0; c < m; ++c) {
        const ClauseInfo& ci = info[c];
        if (ci.weight != in.weight[c] || ci.size != in.start[c + 1] - in.start[c]) return false;
        uint32_t k = in.start[c];
        bool same = true;
        // Compares in order: k moves along the clause with each variable visited, and stops moving
        // after the first mismatch.
        forEachVariable(ci, [&](uint32_t u) { same = same && u == variableOf(in.literals[k++]); });
        if (!same) return false;
        uint32_t count = 0, x = 0;
        for (uint32_t i = in.start[c]; i < in.start[c + 1]; ++i) {
            const int32_t lit = in.literals[i];
            if ((value[variableOf(lit)] != 0) == (lit > 0)) {
                ++count;
                x ^= variableOf(lit);
            }
        }
        if (count != cs[c].count || x != cs[c].x) return false;
        if ((count == 0) != (ci.falsePos != kNone)) return false;
        if (cs[c].weight < baseWeight(ci)) return false;
        if (cs[c].weight != baseWeight(ci)) ++aboveStart;
        const bool hard = in.weight[c] == wcnf::kHard;
        const int64_t w = static_cast<int64_t>(cs[c].weight);
        if (count == 0) {
            // A false soft clause is listed by whether it is below its cap.
            const bool raisable = !hard && cs[c].weight < softLimit(ci);
            const PodVector<uint32_t>& list = hard ? falseHard : raisable ? softBelow : softCapped;
            if (ci.falsePos >= list.size() || list[ci.falsePos] != c) return false;
            belowCap += raisable ? 1 : 0;
            (hard ? hardFalse : softFalse) += 1;
            if (!hard) cost += in.weight[c];
            for (uint32_t i = in.start[c]; i < in.start[c + 1]; ++i)
                expect[variableOf(in.literals[i])] += w;
        } else if (count == 1) {
            expect[x] -= w;
        }
    }
    // Each false clause was found at its own place above, so equal sizes prove that the lists hold
    // no others.
    if (hardFalse != falseHard.size() || softFalse != softBelow.size() + softCapped.size() ||
        belowCap != softBelow.size() || cost != softFalseCost())
        return false;
    // The heavy list: each clause above its start, once.
    std::vector<uint8_t> listed(m, 0);
    for (const uint32_t c : heavy) {
        if (c >= m || listed[c] != 0 || cs[c].weight == baseWeight(info[c])) return false;
        listed[c] = 1;
    }
    // The entries are distinct and above their start, so an equal count means that none is
    // missing.
    if (heavy.size() != aboveStart) return false;
    for (size_t v = 1; v < vs.size(); ++v) {
        const VarState& st = vs[v];
        // addScore's rule: a variable has a place in goodVars exactly when its score is above 0.
        if (expect[v] != score[v] || (score[v] > 0) != (st.goodPos != kNone)) return false;
        if (st.goodPos != kNone && (st.goodPos >= goodVars.size() || goodVars[st.goodPos] != v))
            return false;
        for (uint32_t i = 0; i < 3; ++i)
            if (st.occ[i] != in.occStart[2 * v + i]) return false;
    }
    return true;
}

}  // namespace maxsat
