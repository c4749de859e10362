/*
 * Collects clauses from single literals and from DIMACS text into one growing formula and decides
 * it with simplification followed by a race of local searches. A solve takes the pending
 * assumptions, adds them as unit clauses to a copy of the formula, simplifies that if asked to,
 * races on what is left and checks the model found against the clauses as added. Adding a literal,
 * assuming one or loading a formula drops the last result, so values and failed assumptions must
 * be read before the next change. The problem built without assumptions is kept between solves, as
 * is its simplification.
 */
#include "Solver.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Checker.h"
#include "Decompress.h"
#include "DimacsReader.h"
#include "HeuristicMethod.h"

namespace gsatlib {

namespace {

bool isChance(double v) {
    return v >= 0.0 && v <= 1.0;
}

int32_t variableOf(int32_t lit) {
    return lit < 0 ? -lit : lit;
}

// Compressed text in memory (gzip, xz or bzip2, one stream or several)
// decoded whole into `text`; false with the message set when it is not valid.
bool decompressed(Compression format, const char* data, size_t size, PodVector<char>& text,
                  std::string& message) {
    const std::string what = compressionName(format);
    std::unique_ptr<Decoder> decoder = Decoder::create(format);
    if (decoder == nullptr) return message = "out of memory while decompressing", false;
    decoder->setInput(reinterpret_cast<const unsigned char*>(data), size);
    constexpr size_t kBlock = size_t{1} << 20;
    for (;;) {
        // Room for a full block is made first, but the size grows only by what was produced, so
        // bytes that come with the final step are kept as well.
        unsigned char* out = reinterpret_cast<unsigned char*>(text.ensureRoom(kBlock));
        size_t produced = 0;
        const Decoder::Step step = decoder->decode(out, kBlock, produced, true);
        text.setSize(text.size() + produced);
        switch (step) {
            case Decoder::Step::OUTPUT:
                break;
            case Decoder::Step::END:
                if (decoder->inputLeft() == 0) return true;
                // Input left after the end of a stream is taken as a further stream, whose output
                // is appended to the same text.
                if (!decoder->restart())
                    return message = "out of memory while decompressing", false;
                break;
            case Decoder::Step::NEED_INPUT:  // all the input was given
            case Decoder::Step::TRUNCATED:
                return message = "truncated " + what + " text: the compressed data ends early",
                       false;
            case Decoder::Step::CORRUPT:
                return message = "corrupt " + what + " text: the compressed data is not valid",
                       false;
            case Decoder::Step::NO_MEMORY:
                return message = "out of memory while decompressing", false;
        }
    }
}

}  // namespace

// Returns false in every case, so a setter can end with `return fail(...)` and search() can write
// `fail(...), ERROR`.
bool Solver::fail(std::string message) {
    error = std::move(message);
    return false;
}

// Puts the state back to INPUT, which makes val() answer 0 and failed() answer false. The clauses,
// the pending assumptions and the cached problem stay.
void Solver::forgetResult() {
    state = State::INPUT;
    model.clear();
    failedLits.clear();
}

// Literals gather in `open` until a 0 closes the clause, so a solve in between is refused.
void Solver::add(int32_t lit) {
    forgetResult();
    if (!broken.empty()) return;
    // INT32_MIN has no positive counterpart in 32 bits, so variableOf() could not negate it. Once
    // `broken` is set, later literals are ignored and each solve reports the message.
    if (lit == INT32_MIN) {
        broken = "ipasir_add: " + std::to_string(lit) + " is not a literal";
        return;
    }
    if (lit != 0) {
        open.push_back(lit);
        maxVar = std::max(maxVar, variableOf(lit));
        return;
    }
    // An empty clause is kept only as a flag: it makes the formula unsatisfiable whatever else is
    // added, and clauseCount() counts it as one.
    if (open.empty()) {
        emptyClause = true;
        return;
    }
    // The sum is taken in 64 bits, since in 32 bits it could wrap round and pass the test.
    if (uint64_t{clauses.nbLiterals()} + open.size() > UINT32_MAX) {
        broken = "the formula holds more literal occurrences than 4294967295";
        return;
    }
    for (int32_t l : open) clauses.addLiteral(l);
    clauses.endClause();
    open.clear();
}

// Holds for the next solve only. An invalid literal is remembered rather than reported here,
// because the function returns nothing.
void Solver::assume(int32_t lit) {
    forgetResult();
    if (lit == 0 || lit == INT32_MIN) {
        badAssumption = "ipasir_assume: " + std::to_string(lit) + " is not a literal";
        return;
    }
    assumptions.push_back(lit);
    // The variable may occur in no clause; raising maxVar gives it a place in the problem and in
    // the model.
    maxVar = std::max(maxVar, variableOf(lit));
}

void Solver::setTerminate(void* data, int (*terminate)(void*)) {
    terminateData = data;
    terminateCallback = terminate;
}

bool Solver::setSeed(uint32_t seed) {
    settings.seed = seed;
    return true;
}

bool Solver::setThreads(int threads) {
    if (threads < 1 || threads > 1024)
        return fail("threads: " + std::to_string(threads) + " is not from 1 to 1024");
    settings.threads = static_cast<unsigned>(threads);
    return true;
}

bool Solver::setTimeLimit(double seconds) {
    // Written as a negated comparison so that NaN is refused too; isfinite() then refuses
    // infinity.
    if (!(seconds >= 0.0) || !std::isfinite(seconds))
        return fail("time limit: expected seconds from 0 up (0: none)");
    settings.timeLimit = seconds;
    return true;
}

bool Solver::setFlipLimit(uint64_t flips) {
    settings.flipLimit = flips;
    return true;
}

bool Solver::setStrategy(const char* name) {
    if (name == nullptr) return fail("strategy: no name given");
    // "auto" runs the configurations chosen by the formula's shape.
    if (std::strcmp(name, "auto") == 0) {
        settings.byShape = true;
        return true;
    }
    // "mixed" draws one of the first seven heuristics per try.
    if (std::strcmp(name, "mixed") == 0) {
        settings.byShape = false;
        settings.heuristic = -1;
        return true;
    }
    for (int h = 0; h <= kLastHeuristic; ++h) {
        if (std::strcmp(kHeuristicNames[h], name) == 0) {
            settings.byShape = false;
            settings.heuristic = h;
            return true;
        }
    }
    int number = 0;
    const char* end = name + std::strlen(name);
    auto parsed = std::from_chars(name, end, number);
    // The whole string must be the number: "3x" stops before the end and is refused, as is an
    // empty name. -1 has the same effect as "mixed".
    if (end != name && parsed.ec == std::errc() && parsed.ptr == end && number >= -1 &&
        number <= kLastHeuristic) {
        settings.byShape = false;
        settings.heuristic = number;
        return true;
    }
    std::string known = "auto, mixed";
    for (const char* strategy : kHeuristicNames) known += std::string(", ") + strategy;
    return fail(std::string("strategy: unknown '") + name + "': expected a number from -1 to " +
                std::to_string(kLastHeuristic) + " or one of " + known);
}

bool Solver::setOption(const char* name, double value) {
    if (name == nullptr) return fail("option: no name given");
    const std::string n = name;
    const std::string bad = "option " + n + ": bad value " + std::to_string(value) + ": ";
    if (std::isnan(value)) return fail(bad + "not a number");
    if (n == "flips_per_try") {
        // The upper bound is tested before the cast, as converting a double beyond the range of
        // int is undefined.
        if (!(value >= 0.0 && value <= INT_MAX) || value != std::floor(value))
            return fail(bad + "expected a whole number of flips from 0 to 2147483647 (0: one try)");
        settings.flipsPerTry = static_cast<int>(value);
    } else if (n == "simplify") {
        if (value != 0 && value != 1) return fail(bad + "expected 1 (on) or 0 (off)");
        simplifyFirst = value != 0;
    } else if (n == "fill") {
        if (value != std::floor(value) || value < -1 || value > 5)
            return fail(bad + "expected a fill method from -1 to 5");
        // This branch must stand before the one for chances, which would refuse a negative noise;
        // any negative value is stored as -1.
        settings.fill = static_cast<int>(value);
    } else if (n == "noise" && value < 0) {
        settings.noise = -1.0f;  // by the formula's clause lengths
    } else if (n == "noise" || n == "greedy_factor" || n == "gw_factor") {
        if (!isChance(value)) return fail(bad + "expected a number from 0 to 1");
        float& target = n == "noise"           ? settings.noise
                        : n == "greedy_factor" ? settings.greedyFactor
                                               : settings.gwFactor;
        target = static_cast<float>(value);
    } else if (n == "cb") {
        // The bound lies just under the largest float, so the cast below stays finite.
        if (!(value >= 0.0 && value < 3.4e38))
            return fail(bad + "expected a number from 0 up (0: by clause length)");
        settings.probSat.cb = static_cast<float>(value);
    } else if (n == "eps") {
        if (!(value >= 0.0 && value < 3.4e38)) return fail(bad + "expected a number from 0 up");
        settings.probSat.eps = static_cast<float>(value);
    } else {
        return fail("option: unknown '" + n +
                    "': expected simplify, flips_per_try, fill, noise, cb, eps, greedy_factor or "
                    "gw_factor");
    }
    return true;
}

// The checks that can refuse the load come before the first change, so a refused load leaves the
// formula and the last result as they were.
bool Solver::addLoaded(const ReadResult& result) {
    if (!result.ok) return fail(result.message);
    const Problem& p = *result.problem;
    if (!p.hasProblemLine) return fail("no problem line ('p cnf <variables> <clauses>')");
    if (!open.empty()) return fail("a clause is being added: end it with 0 before loading");
    const Formulae& read = p.cFormula;
    if (uint64_t{clauses.nbLiterals()} + read.nbLiterals() > UINT32_MAX)
        return fail("the formula would hold more literal occurrences than 4294967295");
    forgetResult();
    // Must be taken before the clauses are copied. maxVar counts as well: an earlier assumption
    // may have named a variable beyond those of the text read.
    const bool wasEmpty = clauses.empty() && !emptyClause && maxVar == 0;
    clauses.reserve(size_t{clauses.nbLiterals()} + read.nbLiterals(),
                    size_t{clauses.size()} + read.size());
    for (uint32_t c = 0; c < read.size(); ++c) {
        // Empty clauses go into the flag and not into `clauses`, just as in add().
        if (read[c].empty()) {
            emptyClause = true;
            continue;
        }
        for (Literal l : read[c]) clauses.addLiteral(l);
        clauses.endClause();
    }
    if (p.hasEmptyClause()) emptyClause = true;
    // Index 0 is not a variable, so the highest one is nVars - 1: with nVars 6 the variables are 1
    // to 5. Declared variables that occur in no clause count too.
    maxVar = std::max(maxVar, static_cast<int32_t>(p.nVars - 1));
    if (wasEmpty && !emptyClause) {
        // The problem just read is the whole formula: searched as it is.
        cached = result.problem;
        cachedSimplified = nullptr;
        cachedClauses = clauses.size();
        cachedVars = maxVar;
    }
    return true;
}

bool Solver::loadFile(const char* path) {
    if (path == nullptr) return fail("load: no file name given");
    ReadOptions options;
    options.name = path;
    options.nbWorkers = settings.threads;
    return addLoaded(readDimacsFile(path, options));
}

bool Solver::loadBuffer(const char* data, size_t size) {
    // Null is accepted with size 0, as an empty text; only null with a size is refused.
    if (data == nullptr && size != 0) return fail("load: no text given");
    ReadOptions options;
    options.name = "the text given";
    options.nbWorkers = settings.threads;
    if (data == nullptr) data = "";
    const Compression format =
        detectCompression(reinterpret_cast<const unsigned char*>(data), size);
    if (format == Compression::NONE) return addLoaded(readDimacs(data, size, options));
    PodVector<char> text;
    std::string message;
    if (!decompressed(format, data, size, text, message)) return fail(message);
    return addLoaded(readDimacs(text.data(), text.size(), options));
}

std::shared_ptr<const Problem> Solver::problemToSearch(const std::vector<int32_t>& units) {
    const bool base = units.empty();
    // Clauses are only ever appended, so an equal count means equal clauses. maxVar is compared as
    // well because an assumption can raise it without adding a clause.
    if (base && cached != nullptr && cachedClauses == clauses.size() && cachedVars == maxVar)
        return cached;
    // The problem as the reader builds it from a file holding these clauses,
    // the units last.
    Formulae f;
    f.reserve(size_t{clauses.nbLiterals()} + units.size(), size_t{clauses.size()} + units.size());
    for (uint32_t c = 0; c < clauses.size(); ++c) {
        for (Literal l : clauses[c]) f.addLiteral(l);
        f.endClause();
    }
    // Each assumption becomes a clause of one literal, so the search treats it like the rest of
    // the formula: -4 is added as the clause (-4).
    for (int32_t u : units) {
        f.addLiteral(u);
        f.endClause();
    }
    std::shared_ptr<const Problem> problem =
        problemFromClauses(static_cast<uint32_t>(maxVar) + 1, std::move(f), false);
    // Only the problem without units is kept, since the units belong to a single solve. The old
    // simplification goes with the old problem.
    if (base) {
        cached = problem;
        cachedSimplified = nullptr;
        cachedClauses = clauses.size();
        cachedVars = maxVar;
    }
    return problem;
}

std::shared_ptr<const Simplified> Solver::simplified(const std::shared_ptr<const Problem>& problem,
                                                     bool base) {
    // The pointers are compared so that a kept simplification is returned only for the very
    // problem it was made from.
    if (base && cachedSimplified != nullptr && problem == cached) return cachedSimplified;
    auto result = std::make_shared<Simplified>(simplify(problem));
    if (base && problem == cached) cachedSimplified = result;
    return result;
}

// Static, with the solver passed as a plain pointer, to fit the poll's function and data pair. The
// flag is atomic so that interrupt() can be called from another thread during a solve; relaxed
// order is enough because no other data depends on it.
bool Solver::pollStop(void* solver) {
    Solver* s = static_cast<Solver*>(solver);
    return s->interrupted.load(std::memory_order_relaxed) ||
           (s->terminateCallback != nullptr && s->terminateCallback(s->terminateData) != 0);
}

bool Solver::checkModel(const bool* assignment, const std::vector<int32_t>& units) const {
    if (firstFalseClause(clauses, assignment) >= 0) return false;
    // The assumptions are not part of `clauses`, so they are checked apart: -3 needs assignment[3]
    // to be false.
    for (int32_t u : units)
        if (assignment[variableOf(u)] != (u > 0)) return false;
    return true;
}

int Solver::search(const std::vector<int32_t>& assumed, Stats& stats) {
    if (!broken.empty()) return fail(broken), ERROR;
    if (!open.empty()) return fail("the last clause is not ended with 0"), ERROR;
    if (emptyClause) return UNSATISFIABLE;
    // Two assumptions that contradict each other are the one refutation under
    // assumptions a local search can give.
    std::vector<int32_t> units = assumed;
    // Sorting allows the binary search below and brings duplicates together. For 3, -3, 3 the list
    // becomes -3, 3; the pair is found at 3 and noted once, because only positive literals look
    // for their negation.
    std::sort(units.begin(), units.end());
    units.erase(std::unique(units.begin(), units.end()), units.end());
    for (int32_t u : units)
        if (u > 0 && std::binary_search(units.begin(), units.end(), -u)) {
            failedLits.push_back(u);
            failedLits.push_back(-u);
        }
    if (!failedLits.empty()) return UNSATISFIABLE;
    // With nothing to satisfy any assignment will do, so all variables are set to false without a
    // search.
    if (clauses.empty() && units.empty()) {
        model.assign(size_t(maxVar) + 1, false);
        return SATISFIABLE;
    }

    std::shared_ptr<const Problem> problem = problemToSearch(units);
    std::shared_ptr<const Simplified> reduced;
    if (simplifyFirst) {
        // Unit propagation and pure literals first: a refutation is a proof.
        reduced = simplified(problem, units.empty());
        stats.simplified = reduced->stats;
        if (reduced->refuted) {
            // Refuted only with the assumptions: they are the reason given
            // (all of them, not a smallest set).
            if (!units.empty() && !simplified(problemToSearch({}), true)->refuted)
                failedLits = units;
            return UNSATISFIABLE;
        }
        problem = reduced->problem;
    }
    // The poll is set in a copy, so the stored settings keep no pointer to this solver.
    SearchSettings run = settings;
    run.stop = {&Solver::pollStop, this};
    SearchOutcome outcome = race(problem, run);
    stats.flips = outcome.flips;
    stats.tries = outcome.tries;
    if (!outcome.error.empty()) return fail(outcome.error), ERROR;
    // A race without a winner proves nothing, so the answer is UNKNOWN and not UNSATISFIABLE.
    if (!outcome.solved) return UNKNOWN;
    // The last word is the check against the clauses as added, shared with
    // nothing of the search.
    const size_t n = size_t(maxVar) + 1;
    // The race ran on the reduced problem, so its model has to be carried back before it is
    // checked against the original clauses. The size is tested first here and below, as both steps
    // need an entry for each variable up to maxVar.
    if (reduced != nullptr && outcome.model.size() >= n) reduced->restore(outcome.model.data());
    if (outcome.model.size() < n || !checkModel(outcome.model.data(), units))
        return fail("internal error: the assignment found does not satisfy the formula"), ERROR;
    model.assign(outcome.model.data(), outcome.model.data() + n);
    stats.winner = outcome.winner;
    stats.winnerSeed = outcome.winnerSeed;
    return SATISFIABLE;
}

int Solver::solve() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    error.clear();
    forgetResult();
    std::vector<int32_t> assumed;
    // The swap empties the pending list at once, so the assumptions are used up even when the
    // solve ends in an error.
    assumed.swap(assumptions);
    Stats stats;
    stats.threads = static_cast<int>(settings.threads);
    stats.solves = ++solves;
    int result;
    if (!badAssumption.empty()) {
        result = ERROR;
        fail(badAssumption);
        // Cleared after one refusal, so the next solve can run, whereas `broken` lasts.
        badAssumption.clear();
    } else {
        result = search(assumed, stats);
    }
    // For UNKNOWN and ERROR the state remains INPUT, as forgetResult() left it.
    if (result == SATISFIABLE) state = State::SAT;
    if (result == UNSATISFIABLE) state = State::UNSAT;
    // Cleared at the end and not at the start, so an interrupt made before solve() still stops
    // this one, but not the next.
    interrupted.store(false);
    stats.result = result;
    stats.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    lastStats = stats;
    return result;
}

// Gives the literal of lit's variable that is true in the model: if variable 4 is false, both 4
// and -4 give -4. The answer is 0 when there is no model or the variable lies beyond it.
int32_t Solver::val(int32_t lit) const {
    if (state != State::SAT || lit == 0 || lit == INT32_MIN) return 0;
    const int32_t v = variableOf(lit);
    if (static_cast<size_t>(v) >= model.size()) return 0;
    return model[static_cast<size_t>(v)] == (lit > 0) ? lit : -lit;
}

// False for every literal when the formula was refuted without the assumptions, since the list is
// then empty.
bool Solver::failed(int32_t lit) const {
    return state == State::UNSAT &&
           std::find(failedLits.begin(), failedLits.end(), lit) != failedLits.end();
}

}  // namespace gsatlib
