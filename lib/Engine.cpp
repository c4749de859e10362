#include "Engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "Checker.h"
#include "Decompress.h"
#include "DimacsReader.h"
#include "GSAT.h"
#include "Interrupt.h"
#include "Knobs.h"
#include "MaxSat.h"
#include "Numbering.h"
#include "OptionValues.h"
#include "Race.h"
#include "Refutation.h"
#include "Simplify.h"
#include "Strategy.h"
#include "Wcnf.h"
#include "Witness.h"

namespace gsatlib {

namespace {

constexpr unsigned kMaxThreads = kMaxWorkers;

int32_t variableOf(int32_t lit) {
    return lit < 0 ? -lit : lit;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Compressed text in memory (gzip, xz, bzip2 or zstd, one stream or several)
// decoded whole into `text`; false with the message set when it is not valid.
bool decompressed(Compression format, const char* data, size_t size, PodVector<char>& text,
                  std::string& message) {
    const std::string what = compressionName(format);
    std::unique_ptr<Decoder> decoder = Decoder::create(format);
    if (decoder == nullptr) return message = "out of memory while decompressing", false;
    decoder->setInput(reinterpret_cast<const unsigned char*>(data), size);
    constexpr size_t kBlock = size_t{1} << 20;
    for (;;) {
        unsigned char* out = reinterpret_cast<unsigned char*>(text.ensureRoom(kBlock));
        size_t produced = 0;
        const Decoder::Step step = decoder->decode(out, kBlock, produced, true);
        text.setSize(text.size() + produced);
        switch (step) {
            case Decoder::Step::OUTPUT:
                break;
            case Decoder::Step::END:
                if (decoder->inputLeft() == 0) return true;
                if (!decoder->restart())
                    return message = "out of memory while decompressing", false;
                break;
            case Decoder::Step::NEED_INPUT:  // all the input was given
            case Decoder::Step::TRUNCATED:
                return message = "truncated " + what + " text: the compressed data ends early",
                       false;
            case Decoder::Step::CORRUPT:
                return message = "corrupt " + what + " text: the compressed data is not valid (" +
                                 decoder->errorText() + ")",
                       false;
            case Decoder::Step::NO_MEMORY:
                return message = "out of memory while decompressing", false;
        }
    }
}

}  // namespace

// The formula is the problem first loaded into the empty engine (searched as
// it was read, and never copied) and the clauses added since.
struct Engine::Impl {
    enum class State { INPUT, SAT, UNSAT };

    // The formula.
    std::shared_ptr<const Problem> base;
    Formulae added;                    // every complete clause added since, as added
    std::vector<int32_t> open;         // literals of the clause being added
    std::vector<int32_t> assumptions;  // of the next solve
    bool emptyClause = false;          // among those added
    std::string broken;                // an invalid literal was added: every solve refuses
    std::string badAssumption;         // an invalid assumption: the next solve refuses
    // Memory ran out while a literal or an assumption was taken: the formula
    // (every later solve) or the next solve refuses.
    bool literalLost = false;
    bool assumptionLost = false;
    int32_t maxVar = 0;    // the largest variable of the clauses and problem lines
    int32_t declared = 0;  // the largest variable count of the problem lines loaded
    // The engine's numbering of the formula's variables, while no clause is added.
    std::shared_ptr<const Numbering> numbering;
    uint32_t numberingClauses = 0;
    int32_t numberingVars = 0;
    int32_t numberingDeclared = 0;
    // The problem of the whole formula, built from `added`, while none is added.
    std::shared_ptr<const Problem> whole;
    uint32_t wholeClauses = 0;
    int32_t wholeVars = 0;
    int32_t wholeDeclared = 0;
    std::shared_ptr<const Simplified> wholeSimplified;  // of the whole formula, once asked for

    // The settings.
    SearchKnobs user;  // the values set, over the defaults and every row
    Strategy strategy;
    uint32_t seed = 0;
    unsigned threads = 1;
    double timeLimit = 0.0;
    bool fromOrigin = false;
    Clock::time_point origin;
    uint64_t flipLimit = 0;
    void* terminateData = nullptr;
    int (*terminate)(void*) = nullptr;
    std::atomic<bool> interrupted{false};
    // The stages' polls: the test probe, and what they are asked for now
    // (the deadline of the time limit, interrupt() during a solve). Once one
    // said stop, every later one of the same load or solve does.
    void* probeData = nullptr;
    bool (*probe)(void*, int) = nullptr;
    bool stageDeadline = false;
    Clock::time_point deadline;
    bool stageInterrupts = false;
    std::atomic<bool> stageStopped{false};
    bool endsProcess = false;

    // The prepared solve.
    bool ready = false;
    Clock::time_point solveStart;
    std::vector<int32_t> units;  // the assumptions, sorted, each once
    // Those on a variable of no clause, which the search does not see: their
    // variables take the value assumed. Sorted.
    std::vector<int32_t> freeUnits;
    int32_t assumedMax = 0;                      // the largest variable assumed
    std::shared_ptr<const Numbering> solveVars;  // the numbering of the solve
    std::shared_ptr<const Problem> searched;
    std::shared_ptr<const Simplified> reduced;  // null without simplification
    std::vector<WorkerSetup> workers;
    std::vector<WorkerPlan> plan;
    std::vector<WorkerSetup> runnable;
    std::vector<ConfigurationText> candidates;
    uint32_t longestClause = 0;  // of the searched formula

    // The weighted part of the formula: a WCNF text loaded, and the soft
    // clauses added; the clauses above are its hard clauses then.
    std::shared_ptr<wcnf::Formula> weighted;

    // The outcome.
    State state = State::INPUT;
    std::string cost;         // of the weighted solve's model
    std::vector<bool> model;  // by the engine's numbering
    // The model by the variables as given, when that numbering is not theirs.
    mutable std::vector<bool> givenModel;
    mutable bool givenModelMade = false;
    std::vector<int32_t> failedLits;
    Statistics stats;
    uint64_t solves = 0;
    std::string error;
    // The error a refusal of memory gives in what prepare(), search() or
    // solveWeighted() is doing ("out of memory while ...").
    const char* stage = "";
    const char* staticError = nullptr;  // an error recorded without allocating

    bool fail(std::string message) {
        staticError = nullptr;
        error = std::move(message);
        return false;
    }
    void forgetResult() {
        state = State::INPUT;
        model.clear();
        givenModel.clear();
        givenModelMade = false;
        failedLits.clear();
        freeUnits.clear();
        assumedMax = 0;
        ready = false;
    }
    uint64_t clauseCount() const {
        return (base != nullptr ? base->nbClausesRead() : 0) + added.size() + (emptyClause ? 1 : 0);
    }
    bool hasEmptyClause() const {
        return emptyClause || (base != nullptr && base->hasEmptyClause());
    }
    // Literal occurrences of the formula: a problem holds at most 2^32 - 1.
    uint64_t literalCount() const {
        return uint64_t{base != nullptr ? base->cFormula.nbLiterals() : 0} + added.nbLiterals();
    }
    bool addLoaded(ReadResult result, const std::string& name, LoadReport* report);
    std::shared_ptr<const wcnf::Formula> weightedFormula(const std::vector<int32_t>& units) const;
    // Loads with `options`, from the file or from text in memory; WCNF text
    // is read as a weighted formula.
    template <typename Read>
    bool load(ReadOptions& options, const std::string& name, LoadReport* report, Read read);
    // The engine's numbering of the variables of the formula (kept until a
    // clause is added).
    const std::shared_ptr<const Numbering>& variableNumbering();
    // The problem of the formula and the unit clauses `units` (literals of
    // the engine's numbering), built for the search (std::bad_alloc when
    // memory runs out).
    // Null when `stop` said stop.
    std::shared_ptr<const Problem> problemToSearch(const std::vector<int32_t>& units,
                                                   const StagePoll& stop = StagePoll());
    // Whether the literal as given is true under `values` (the engine's
    // numbering), an assumption on a variable of no clause true.
    bool holds(int32_t lit, const std::vector<bool>& values) const;
    // The model by the variables as given: up to the largest of the formula
    // and the assumptions.
    std::vector<bool> givenValues(const std::vector<bool>& values) const;
    // The simplification of that problem (the one without units is kept).
    // A simplification `stop` ended is not kept.
    std::shared_ptr<const Simplified> simplified(const std::shared_ptr<const Problem>& problem,
                                                 bool withoutUnits,
                                                 const StagePoll& stop = StagePoll());
    // The final check, against the formula as given and the assumptions;
    // with a pacer, asked as it goes (kCheckStopped, or an empty model and
    // no fault, when it said stop).
    int64_t firstFalse(const std::vector<bool>& values, StagePacer* pacer = nullptr) const;
    std::vector<bool> checkedModel(const PodVector<bool>& found, std::string& fault,
                                   StagePacer* pacer = nullptr) const;
    // After a refutation of `problem` (the formula, then the assumptions
    // `inner` as unit clauses): the assumptions as given that the conflict
    // needs, none when the formula alone is refuted.
    std::vector<int32_t> assumptionsBehind(const Problem& problem,
                                           const std::vector<int32_t>& inner);
    // Records an error without allocating (the text in lastError() too
    // when there is memory for it).
    void failOutOfMemory(const char* message) {
        error.clear();
        staticError = message;
        try {
            error = message;
        } catch (const std::bad_alloc&) {
        }
    }
    // What every solve refuses before it starts, with the assumptions taken
    // into `units`: an assumption or a literal lost to memory, an invalid
    // one, a clause not ended. False with the error set.
    bool solvable();
    static bool pollStop(void* impl);
    StopPoll stopPoll() const { return {&Impl::pollStop, const_cast<Impl*>(this)}; }
    static bool pollStage(void* impl, Stage stage);
    // The stages' poll from now on: the time limit counted from `from` (or
    // from the origin set), when one is set and `limited`; interrupt() when
    // `solving`.
    StagePoll stagePoll(bool limited, Clock::time_point from, bool solving) {
        stageStopped.store(false);
        stageDeadline = limited && timeLimit > 0;
        if (stageDeadline)
            deadline = (fromOrigin ? origin : from) + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(timeLimit));
        stageInterrupts = solving;
        return {&Impl::pollStage, this, probe != nullptr};
    }
    int finish(int result);
    // Memory was refused: the call ends with ERROR and `message` (`stage`).
    int outOfMemory(const char* message);
    RunResult runOnce(size_t c, uint64_t seed, const RunLimits& limits, const char*& stage) const;
};

bool Engine::Impl::addLoaded(ReadResult result, const std::string& name, LoadReport* report) {
    if (result.stopped) {
        if (report != nullptr) report->stopped = true;
        return fail("loading stopped");
    }
    if (!result.ok) {
        // A message names its input.
        std::string& m = result.message;
        return fail(m.find(name) == std::string::npos ? name + ": " + m : m);
    }
    const std::shared_ptr<const Problem>& p = result.problem;
    if (!p->hasProblemLine)
        return fail(name + ": no problem line ('p cnf <variables> <clauses>'): nothing to search");
    if (!open.empty()) return fail("a clause is being added: end it with 0 before loading");
    const Formulae& read = p->cFormula;
    forgetResult();
    if (report != nullptr) {
        report->notes = std::move(result.notes);
        report->variables = p->nVars - 1;
        report->clauses = p->nbClausesRead();
        report->endLine = p->endLineNumber;
    }
    if (base == nullptr && added.empty() && !emptyClause && maxVar == 0) {
        base = p;
        maxVar = declared = static_cast<int32_t>(p->nVars - 1);
        return true;
    }
    if (literalCount() + read.nbLiterals() > UINT32_MAX)
        return fail("the formula would hold more literal occurrences than 4294967295");
    added.reserve(size_t{added.nbLiterals()} + read.nbLiterals(),
                  size_t{added.size()} + read.size());
    for (uint32_t c = 0; c < read.size(); ++c) {
        if (read[c].empty()) {
            emptyClause = true;
            continue;
        }
        for (Literal l : read[c]) added.addLiteral(l);
        added.endClause();
    }
    maxVar = std::max(maxVar, static_cast<int32_t>(p->nVars - 1));
    declared = std::max(declared, static_cast<int32_t>(p->nVars - 1));
    return true;
}

const std::shared_ptr<const Numbering>& Engine::Impl::variableNumbering() {
    if (numbering == nullptr || numberingClauses != added.size() || numberingVars != maxVar ||
        numberingDeclared != declared) {
        numbering = nullptr;
        numbering = std::make_shared<const Numbering>(Numbering::of(added, declared));
        numberingClauses = added.size();
        numberingVars = maxVar;
        numberingDeclared = declared;
    }
    return numbering;
}

template <typename Read>
bool Engine::Impl::load(ReadOptions& options, const std::string& name, LoadReport* report,
                        Read read) {
    auto formula = std::make_shared<wcnf::Formula>();
    wcnf::ReadResult w;
    // The file entry reads DIMACS text as it comes: it asks whether the
    // text looks like WCNF from its first lines, and from then on hands the
    // text to the WCNF reader as it comes; text in memory is read whole.
    options.divertLooks = [](const char* data, size_t size) {
        return wcnf::looksLikeWcnf(data, size);
    };
    std::unique_ptr<wcnf::TextFeeder> stream;
    options.divertStream = [&]() -> TextSink* {
        stream = std::make_unique<wcnf::TextFeeder>(name, *formula, availableMemoryBytes());
        return stream.get();
    };
    options.divert = [&](const char* data, size_t size) {
        if (!wcnf::looksLikeWcnf(data, size)) return false;
        try {
            w = wcnf::read(data, size, name, *formula, availableMemoryBytes());
        } catch (const std::bad_alloc&) {
            w = {};
            w.message = name + ": out of memory while loading the formula";
        }
        return true;
    };
    ReadResult result = read();
    if (!result.diverted) return addLoaded(std::move(result), name, report);
    if (stream != nullptr) {
        try {
            w = stream->finish();
        } catch (const std::bad_alloc&) {
            w = {};
            w.message = name + ": out of memory while loading the formula";
        }
        stream = nullptr;
    }
    if (!w.ok) return fail(w.message);
    if (weighted != nullptr || !open.empty())
        return fail(name + (weighted != nullptr
                                ? ": a weighted formula is loaded, or soft clauses added, already"
                                : ": a clause is being added: end it with 0 before loading"));
    forgetResult();
    if (report != nullptr) {
        report->notes = std::move(w.notes);
        report->variables = formula->nVars;
        report->clauses = formula->clauses();
        report->weighted = true;
        report->problemLine = formula->problemLine;
        report->hardClauses = report->softClauses = 0;
        for (uint64_t weight : formula->weight)
            ++(weight == wcnf::kHard ? report->hardClauses : report->softClauses);
    }
    weighted = std::move(formula);
    return true;
}

std::shared_ptr<const Problem> Engine::Impl::problemToSearch(const std::vector<int32_t>& units,
                                                             const StagePoll& stop) {
    if (units.empty() && added.empty() && base != nullptr &&
        maxVar == static_cast<int32_t>(base->nVars - 1))
        return base;
    if (units.empty() && whole != nullptr && wholeClauses == added.size() && wholeVars == maxVar &&
        wholeDeclared == declared)
        return whole;
    const Numbering& vars = *variableNumbering();
    // The problem as the reader builds it from a file holding these clauses,
    // the units last, by the engine's numbering.
    Formulae f;
    const uint32_t baseLiterals = base != nullptr ? base->cFormula.nbLiterals() : 0;
    const uint32_t baseClauses = base != nullptr ? base->cFormula.size() : 0;
    f.reserve(size_t{baseLiterals} + added.nbLiterals() + units.size(),
              size_t{baseClauses} + added.size() + units.size());
    if (base != nullptr)
        for (uint32_t c = 0; c < baseClauses; ++c) {
            for (Literal l : base->cFormula[c]) f.addLiteral(l);
            f.endClause();
        }
    const bool same = vars.identity();
    for (uint32_t c = 0; c < added.size(); ++c) {
        for (Literal l : added[c]) f.addLiteral(same ? l : vars.internalLiteral(l));
        f.endClause();
    }
    for (int32_t u : units) {
        f.addLiteral(u);
        f.endClause();
    }
    std::shared_ptr<const Problem> problem =
        problemFromClauses(vars.count() + 1, std::move(f), false, stop);
    if (problem == nullptr) return nullptr;
    if (units.empty()) {
        whole = problem;
        wholeSimplified = nullptr;
        wholeClauses = added.size();
        wholeVars = maxVar;
        wholeDeclared = declared;
    }
    return problem;
}

std::shared_ptr<const Simplified> Engine::Impl::simplified(
    const std::shared_ptr<const Problem>& problem, bool withoutUnits, const StagePoll& stop) {
    // The kept one belongs to the problem without units, which stays the
    // same until a clause is added (problemToSearch drops it then).
    if (withoutUnits && wholeSimplified != nullptr) return wholeSimplified;
    auto result = std::make_shared<Simplified>(simplify(problem, stop));
    if (withoutUnits && !result->stopped) wholeSimplified = result;
    return result;
}

bool Engine::Impl::holds(int32_t lit, const std::vector<bool>& values) const {
    const int32_t v = solveVars->internal(variableOf(lit));
    if (v == 0) return std::binary_search(freeUnits.begin(), freeUnits.end(), lit);
    return values[static_cast<size_t>(v)] == (lit > 0);
}

int64_t Engine::Impl::firstFalse(const std::vector<bool>& values, StagePacer* pacer) const {
    StagePacer never(StagePoll(), Stage::CHECKING);
    StagePacer& poll = pacer != nullptr ? *pacer : never;
    std::unique_ptr<bool[]> a(new bool[values.size()]);
    std::copy(values.begin(), values.end(), a.get());
    if (base != nullptr) {
        const int64_t c = firstFalseClause(base->cFormula, a.get(), poll);
        if (c >= 0 || c == kCheckStopped) return c;
    }
    const int64_t first = base != nullptr ? base->nbClausesRead() : 0;
    if (solveVars->identity()) {
        const int64_t c = firstFalseClause(added, a.get(), poll);
        if (c == kCheckStopped) return c;
        if (c >= 0) return c + first;
    } else {
        // Each literal as given, through the numbering.
        for (uint32_t c = 0; c < added.size(); ++c) {
            const Clause clause = added[c];
            if (poll.spend(clause.size() + 1)) return kCheckStopped;
            if (std::none_of(clause.begin(), clause.end(),
                             [&](Literal l) { return holds(l, values); }))
                return c + first;
        }
    }
    for (int32_t u : units)
        if (!holds(u, values)) return -2;
    return -1;
}

std::vector<bool> Engine::Impl::checkedModel(const PodVector<bool>& found, std::string& fault,
                                             StagePacer* pacer) const {
    const size_t n = size_t{solveVars->count()} + 1;
    std::vector<bool> values;
    if (found.size() < n) {
        fault = "internal error: the assignment found has the wrong size";
        return values;
    }
    PodVector<bool> completed(found.size());
    std::copy(found.data(), found.data() + found.size(), completed.data());
    if (reduced != nullptr) reduced->restore(completed.data());
    values.assign(completed.data(), completed.data() + n);
    const int64_t bad = firstFalse(values, pacer);
    if (bad == kCheckStopped) return {};
    if (bad >= 0)
        fault =
            "internal error: the assignment found leaves clause " + std::to_string(bad) + " false";
    if (bad == -2) fault = "internal error: the assignment found contradicts an assumption";
    if (!fault.empty()) values.clear();
    return values;
}

std::vector<bool> Engine::Impl::givenValues(const std::vector<bool>& values) const {
    const int32_t last = std::max(maxVar, assumedMax);
    if (solveVars->identity() && freeUnits.empty() && values.size() == size_t(last) + 1)
        return values;
    std::vector<bool> given(static_cast<size_t>(last) + 1, false);
    for (int32_t v = 1; v <= solveVars->dense && v <= last; ++v)
        given[static_cast<size_t>(v)] = values[static_cast<size_t>(v)];
    const std::vector<int32_t>& extra = solveVars->extra;
    for (size_t i = 0; i < extra.size(); ++i)
        given[static_cast<size_t>(extra[i])] =
            values[static_cast<size_t>(solveVars->dense) + 1 + i];
    for (int32_t u : freeUnits) given[static_cast<size_t>(variableOf(u))] = u > 0;
    return given;
}

std::vector<int32_t> Engine::Impl::assumptionsBehind(const Problem& problem,
                                                     const std::vector<int32_t>& inner) {
    const uint32_t formula = problem.nbClausesRead() - static_cast<uint32_t>(inner.size());
    const Refutation r = refutationUnder(problem, formula, inner);
    std::vector<int32_t> given;
    if (r.refuted) {
        if (r.withoutAssumptions) return given;
        // Back to the literals as given.
        std::vector<int32_t> named = r.assumptions;
        std::sort(named.begin(), named.end());
        for (int32_t u : units) {
            const int32_t i = solveVars->internalLiteral(u);
            if (i != 0 && std::binary_search(named.begin(), named.end(), i)) given.push_back(u);
        }
        return given;
    }
    // Propagation here and in simplification are the same closure; should
    // they ever differ, the whole set is a reason still.
    if (!simplified(problemToSearch({}), true)->refuted)
        for (int32_t u : units)
            if (solveVars->internalLiteral(u) != 0) given.push_back(u);
    return given;
}

bool Engine::Impl::solvable() {
    if (assumptionLost) {
        assumptionLost = false;
        badAssumption.clear();
        units.clear();
        failOutOfMemory("out of memory while adding an assumption: this solve cannot hold it");
        return false;
    }
    if (!badAssumption.empty()) {
        fail(badAssumption);
        badAssumption.clear();
        return false;
    }
    if (literalLost) {
        failOutOfMemory(
            "out of memory while adding a clause: a literal was lost, no solve can answer");
        return false;
    }
    if (!broken.empty()) return fail(broken);
    if (!open.empty()) return fail("the last clause is not ended with 0");
    return true;
}

bool Engine::Impl::pollStop(void* context) {
    const Impl* s = static_cast<const Impl*>(context);
    return s->interrupted.load(std::memory_order_relaxed) ||
           (s->terminate != nullptr && s->terminate(s->terminateData) != 0);
}

bool Engine::Impl::pollStage(void* context, Stage stage) {
    Impl* s = static_cast<Impl*>(context);
    if (s->stageStopped.load(std::memory_order_relaxed)) return true;
    const bool stop = (s->probe != nullptr && s->probe(s->probeData, static_cast<int>(stage))) ||
                      (s->stageInterrupts && s->interrupted.load(std::memory_order_relaxed)) ||
                      (s->terminate != nullptr && s->terminate(s->terminateData) != 0) ||
                      (s->stageDeadline && Clock::now() >= s->deadline);
    if (stop) s->stageStopped.store(true, std::memory_order_relaxed);
    return stop;
}

int Engine::Impl::finish(int result) {
    if (result == SATISFIABLE) state = State::SAT;
    if (result == UNSATISFIABLE) state = State::UNSAT;
    ready = false;
    interrupted.store(false);
    stats.result = result;
    stats.seconds = secondsSince(solveStart);
    return result;
}

int Engine::Impl::outOfMemory(const char* message) {
    failOutOfMemory(message);
    return finish(ERROR);
}

Engine::Engine() : impl(std::make_unique<Impl>()) {}
Engine::~Engine() = default;

void Engine::add(int32_t lit) {
    Impl& s = *impl;
    s.forgetResult();
    if (!s.broken.empty() || s.literalLost) return;
    try {
        if (lit == INT32_MIN) {
            s.broken = "ipasir_add: " + std::to_string(lit) + " is not a literal";
            return;
        }
        if (lit != 0) {
            s.open.push_back(lit);
            s.maxVar = std::max(s.maxVar, variableOf(lit));
            return;
        }
        if (s.open.empty()) {
            s.emptyClause = true;
            return;
        }
        if (s.literalCount() + s.open.size() > UINT32_MAX) {
            s.broken = "the formula holds more literal occurrences than 4294967295";
            return;
        }
        for (int32_t l : s.open) s.added.addLiteral(l);
        s.added.endClause();
        s.open.clear();
    } catch (const std::bad_alloc&) {
        // A clause without one of its literals would be another formula.
        s.literalLost = true;
        throw;
    }
}

void Engine::assume(int32_t lit) {
    Impl& s = *impl;
    s.forgetResult();
    if (lit == 0 || lit == INT32_MIN) {
        try {
            s.badAssumption = "ipasir_assume: " + std::to_string(lit) + " is not a literal";
        } catch (const std::bad_alloc&) {
            s.assumptionLost = true;
            throw;
        }
        return;
    }
    try {
        s.assumptions.push_back(lit);
    } catch (const std::bad_alloc&) {
        s.assumptionLost = true;
        throw;
    }
}

bool Engine::loadFile(const std::string& path, const std::string& name, LoadReport* report) {
    const std::string shown = name.empty() ? path : name;
    ReadOptions options;
    options.name = shown;
    options.nbWorkers = impl->threads;
    // The library's time limit counts from the solve; gsat's, from its origin.
    options.stop = impl->stagePoll(impl->fromOrigin, Clock::now(), false);
    if (report != nullptr) report->stopped = false;
    return impl->load(options, shown, report,
                      [&] { return readDimacsFile(path.c_str(), options); });
}

bool Engine::loadText(const char* data, size_t size, LoadReport* report) {
    const std::string name = "the text given";
    if (data == nullptr && size != 0) return impl->fail("load: no text given");
    ReadOptions options;
    options.name = name;
    options.nbWorkers = impl->threads;
    if (data == nullptr) data = "";
    const Compression format =
        detectCompression(reinterpret_cast<const unsigned char*>(data), size);
    if (format == Compression::NONE)
        return impl->load(options, name, report, [&] { return readDimacs(data, size, options); });
    PodVector<char> text;
    std::string message;
    if (!decompressed(format, data, size, text, message)) return impl->fail(name + ": " + message);
    return impl->load(options, name, report,
                      [&] { return readDimacs(text.data(), text.size(), options); });
}

int32_t Engine::variables() const {
    const Impl& s = *impl;
    return s.weighted == nullptr ? s.maxVar
                                 : std::max(s.maxVar, static_cast<int32_t>(s.weighted->nVars));
}

uint64_t Engine::clauses() const {
    return impl->clauseCount() + (impl->weighted != nullptr ? impl->weighted->clauses() : 0);
}

bool Engine::setSeed(uint32_t seed) {
    impl->seed = seed;
    return true;
}

bool Engine::setThreads(int threads) {
    if (threads < 1 || threads > static_cast<int>(kMaxThreads))
        return impl->fail("threads: " + std::to_string(threads) + " is not from 1 to " +
                          std::to_string(kMaxThreads));
    impl->threads = static_cast<unsigned>(threads);
    return true;
}

bool Engine::setTimeLimit(double seconds) {
    if (!(seconds >= 0.0) || !std::isfinite(seconds))
        return impl->fail("time limit: expected seconds from 0 up (0: none)");
    impl->timeLimit = seconds;
    return true;
}

void Engine::countTimeFrom(Clock::time_point origin) {
    impl->fromOrigin = true;
    impl->origin = origin;
}

bool Engine::setFlipLimit(uint64_t flips) {
    impl->flipLimit = flips;
    return true;
}

bool Engine::setStrategy(const std::string& names) {
    std::string refused;
    if (!impl->strategy.parse(names, &refused))
        return impl->fail("strategy: " + Strategy::refusal(names, refused) + ": expected " +
                          Strategy::expectation());
    return true;
}

bool Engine::setOption(const std::string& name, double value) {
    const KnobRow* row = findKnob(name, true);
    if (row == nullptr) {
        std::string known;
        for (const KnobRow& r : kKnobRows) known += std::string(known.empty() ? "" : ", ") + r.name;
        return impl->fail("option: unknown '" + name + "': expected one of " + known);
    }
    if (!inRange(*row, value))
        return impl->fail("option " + std::string(row->name) + ": bad value " +
                          (std::isnan(value) ? std::string("nan") : valueText(value)) +
                          ": expected " + row->expected);
    impl->user.set(row->knob, value);
    return true;
}

void Engine::setTerminate(void* data, int (*terminate)(void*)) {
    impl->terminateData = data;
    impl->terminate = terminate;
}

void Engine::interrupt() {
    impl->interrupted.store(true);
}

void Engine::setEndsProcess(bool ends) {
    impl->endsProcess = ends;
}

void Engine::setStageProbe(void* data, bool (*probe)(void* data, int stage)) {
    impl->probeData = data;
    impl->probe = probe;
}

const char* stageName(int stage) {
    static const char* const names[] = {"reading",     "decoding",   "parsing", "building",
                                        "simplifying", "setting up", "checking"};
    static_assert(sizeof names / sizeof names[0] == kStages, "a name for every stage");
    return stage >= 0 && stage < kStages ? names[stage] : nullptr;
}

int Engine::solve(const SearchHooks& hooks) {
    const int prepared = prepare();
    // A stop in prepare() leaves nothing to search.
    const int result = prepared != UNKNOWN || !impl->ready ? prepared : search(hooks);
    // Nothing of this solve's assumptions is kept past it but what val and
    // failed answer from.
    Impl& s = *impl;
    s.searched = nullptr;
    s.reduced = nullptr;
    std::vector<int32_t>().swap(s.units);
    return result;
}

int Engine::prepare() try {
    Impl& s = *impl;
    s.stage = "out of memory while preparing the formula";
    s.solveStart = Clock::now();
    if (s.weighted != nullptr)
        return s.fail("the formula is weighted MaxSAT: it is solved for its cheapest model"),
               s.finish(ERROR);
    s.error.clear();
    s.staticError = nullptr;
    s.forgetResult();
    s.units.clear();
    s.units.swap(s.assumptions);
    s.assumptions.shrink_to_fit();
    s.searched = nullptr;
    s.reduced = nullptr;
    s.solveVars = nullptr;
    s.workers.clear();
    s.plan.clear();
    s.runnable.clear();
    s.candidates.clear();
    s.stats = Statistics();
    s.stats.threads = static_cast<int>(s.threads);
    s.stats.solves = ++s.solves;
    if (!s.solvable()) return s.finish(ERROR);
    if (s.hasEmptyClause()) {
        s.stats.proof = Proof::EMPTY_CLAUSE;
        return s.finish(UNSATISFIABLE);
    }
    // Two assumptions that contradict each other are the one refutation under
    // assumptions a local search can give.
    std::vector<int32_t>& units = s.units;
    std::sort(units.begin(), units.end());
    units.erase(std::unique(units.begin(), units.end()), units.end());
    for (int32_t u : units)
        if (u > 0 && std::binary_search(units.begin(), units.end(), -u)) {
            s.failedLits.push_back(u);
            s.failedLits.push_back(-u);
        }
    if (!s.failedLits.empty()) {
        s.stats.proof = Proof::CONTRADICTING_ASSUMPTIONS;
        return s.finish(UNSATISFIABLE);
    }
    // The search sees the variables of the clauses, numbered densely; an
    // assumption on another variable only gives it its value.
    s.solveVars = s.variableNumbering();
    std::vector<int32_t> inner;
    for (int32_t u : units) {
        s.assumedMax = std::max(s.assumedMax, variableOf(u));
        const int32_t i = s.solveVars->internalLiteral(u);
        if (i == 0)
            s.freeUnits.push_back(u);
        else
            inner.push_back(i);
    }
    if (s.clauseCount() == 0 && inner.empty()) {
        s.model.assign(size_t{s.solveVars->count()} + 1, false);
        return s.finish(SATISFIABLE);
    }
    // A stop here ends the solve before its search, with nothing proved.
    const StagePoll stop = s.stagePoll(true, s.solveStart, true);
    auto stopped = [&s] {
        s.stats.stopped = true;
        s.stats.simplifySeconds = secondsSince(s.solveStart);
        return s.finish(UNKNOWN);
    };
    std::shared_ptr<const Problem> problem = s.problemToSearch(inner, stop);
    if (problem == nullptr) return stopped();
    SearchKnobs settings = SearchKnobs::engineDefaults();
    settings.overlay(s.user);
    if (settings.on(SIMPLIFY)) {
        // Unit propagation and pure literals first: a refutation is a proof.
        s.stage = "out of memory while simplifying";
        std::shared_ptr<const Simplified> reduced = s.simplified(problem, inner.empty(), stop);
        if (reduced->stopped) return stopped();
        const SimplifyStats& st = reduced->stats;
        s.stats.simplified = {st.unitVariables, st.pureVariables, st.clausesRemoved,
                              st.literalsRemoved};
        if (reduced->refuted) {
            s.stats.proof = Proof::UNIT_PROPAGATION;
            if (!inner.empty()) s.failedLits = s.assumptionsBehind(*problem, inner);
            s.stats.simplifySeconds = secondsSince(s.solveStart);
            return s.finish(UNSATISFIABLE);
        }
        s.reduced = reduced;
        problem = reduced->problem;
    }
    s.stage = "out of memory while planning the search";
    s.searched = problem;
    FormulaShape shape;
    if (!shapeOf(*problem, shape, stop)) {
        s.searched = nullptr;
        s.reduced = nullptr;
        return stopped();
    }
    s.longestClause = shape.maxLength;
    s.workers = s.strategy.forWorkers(shape, s.threads, s.user);
    s.runnable = s.strategy.candidates(shape, s.threads, s.user);
    // Each configuration described once: workers repeat them.
    std::vector<ConfigurationText> described;
    auto text = [&described](const WorkerSetup& w) {
        for (const ConfigurationText& d : described)
            if (d.name == w.name) return d;
        described.push_back({w.name, describe(w.knobs)});
        return described.back();
    };
    for (size_t i = 0; i < s.workers.size(); ++i)
        s.plan.push_back({text(s.workers[i]), uint64_t{s.seed} + i});
    for (const WorkerSetup& w : s.runnable) s.candidates.push_back(text(w));
    s.stats.simplifySeconds = secondsSince(s.solveStart);
    s.ready = true;
    return UNKNOWN;
} catch (const std::bad_alloc&) {
    impl->plan.clear();
    impl->candidates.clear();
    impl->searched = nullptr;
    impl->reduced = nullptr;
    return impl->outOfMemory(impl->stage);
}

int Engine::search(const SearchHooks& hooks) try {
    Impl& s = *impl;
    if (!s.ready) return s.fail("search: no prepared solve (prepare first)"), s.finish(ERROR);
    s.stage = "out of memory while allocating the search";
    const Clock::time_point start = Clock::now();
    RaceSetup setup;
    setup.workers = s.workers;
    setup.seed = s.seed;
    setup.flipLimit = s.flipLimit;
    setup.stop = s.stopPoll();
    setup.setupStop = s.stagePoll(true, s.solveStart, true);
    SearchKnobs knobs = SearchKnobs::engineDefaults();
    knobs.overlay(s.user);
    if (knobs.on(DETERMINISTIC))
        for (const WorkerSetup& w : s.workers)
            setup.roundFlips.push_back(deterministicRoundFlips(w.knobs, s.longestClause));
    bool timeLeft = true;
    if (s.timeLimit > 0) {
        setup.timeLimit = s.timeLimit - secondsSince(s.fromOrigin ? s.origin : s.solveStart);
        timeLeft = setup.timeLimit > 0;
    }
    RaceOutcome outcome;
    if (timeLeft) outcome = race(s.searched, setup, hooks);
    s.stats.searchSeconds = secondsSince(start);
    s.stats.flips = outcome.flips;
    s.stats.tries = outcome.tries;
    s.stats.fewestFalse = outcome.fewestFalse;
    s.stats.stopped = s.stageStopped.load();
    s.ready = false;
    if (!outcome.error.empty()) return s.fail(outcome.error), s.finish(ERROR);
    if (!outcome.solved) return s.finish(UNKNOWN);
    std::string fault;
    s.stage = "out of memory while checking the model";
    // A stop during the check drops the model: no answer it did not check.
    StagePacer checking({&Impl::pollStage, &s, s.probe != nullptr}, Stage::CHECKING);
    s.model = s.checkedModel(outcome.model, fault, &checking);
    if (checking.stopped()) {
        s.model.clear();
        s.stats.stopped = true;
        s.stats.searchSeconds = secondsSince(start);
        return s.finish(UNKNOWN);
    }
    if (!fault.empty()) return s.fail(fault), s.finish(ERROR);
    s.stats.winner = outcome.winner;
    s.stats.winnerSeed = uint64_t{s.seed} + static_cast<uint64_t>(outcome.winner);
    s.stats.winnerConfiguration = s.workers[static_cast<size_t>(outcome.winner)].name;
    return s.finish(SATISFIABLE);
} catch (const std::bad_alloc&) {
    // No model is kept: the call reports the error alone.
    impl->model.clear();
    impl->stats.winner = -1;
    impl->ready = false;
    return impl->outOfMemory(impl->stage);
}

bool Engine::weighted() const {
    return impl->weighted != nullptr;
}

bool Engine::addSoft(uint64_t weight, const int32_t* lits, size_t n) {
    Impl& s = *impl;
    if (weight == 0 || weight > (uint64_t{1} << 63) - 1)
        return s.fail("add_soft: the weight " + std::to_string(weight) +
                      " is not from 1 to 9223372036854775807");
    int32_t top = 0;
    for (size_t i = 0; i < n; ++i) {
        if (lits[i] == 0 || lits[i] == INT32_MIN || variableOf(lits[i]) > 2147483646)
            return s.fail("add_soft: " + std::to_string(lits[i]) + " is not a literal");
        top = std::max(top, variableOf(lits[i]));
    }
    s.forgetResult();
    if (s.weighted == nullptr) s.weighted = std::make_shared<wcnf::Formula>();
    s.weighted->addClause(weight, lits, n);
    s.weighted->nVars = std::max(s.weighted->nVars, static_cast<uint32_t>(top));
    return true;
}

// The weighted formula of a solve: the weighted part, the clauses added or
// loaded as CNF and the assumptions as hard clauses.
std::shared_ptr<const wcnf::Formula> Engine::Impl::weightedFormula(
    const std::vector<int32_t>& units) const {
    if (base == nullptr && added.empty() && !emptyClause && units.empty()) return weighted;
    auto f = std::make_shared<wcnf::Formula>(*weighted);
    auto addHard = [&](const Formulae& clauses) {
        for (uint32_t c = 0; c < clauses.size(); ++c)
            f->addClause(wcnf::kHard, clauses[c].begin(),
                         static_cast<size_t>(clauses[c].end() - clauses[c].begin()));
    };
    if (base != nullptr) addHard(base->cFormula);
    addHard(added);
    if (emptyClause || (base != nullptr && base->hasEmptyClause()))
        f->addClause(wcnf::kHard, nullptr, 0);
    for (int32_t u : units) f->addClause(wcnf::kHard, &u, 1);
    f->nVars = std::max(f->nVars, static_cast<uint32_t>(maxVar));
    return f;
}

int Engine::solveWeighted(const WeightedHooks& hooks) try {
    Impl& s = *impl;
    s.stage = "out of memory while allocating the search";
    s.solveStart = Clock::now();
    s.error.clear();
    s.staticError = nullptr;
    s.forgetResult();
    s.solveVars = nullptr;  // the model is by the weighted formula's variables
    s.cost.clear();
    s.stats = Statistics{};
    s.stats.solves = ++s.solves;
    s.stats.threads = static_cast<int>(s.threads);
    if (s.weighted == nullptr)
        return s.fail("solveWeighted: no weighted formula loaded"), s.finish(ERROR);
    s.units.clear();
    s.units.swap(s.assumptions);
    if (!s.solvable()) return s.finish(ERROR);
    const std::shared_ptr<const wcnf::Formula> formula = s.weightedFormula(s.units);
    WeightedSetup setup;
    setup.threads = s.threads;
    setup.seed = s.seed;
    setup.flipLimit = s.flipLimit;
    if (s.timeLimit > 0) {
        setup.timeLimit = s.timeLimit - secondsSince(s.fromOrigin ? s.origin : s.solveStart);
        if (setup.timeLimit <= 0) return s.finish(UNKNOWN);
    }
    setup.stop = [&s] { return Impl::pollStop(&s); };
    setup.leaveSolver = s.endsProcess;
    if (hooks.improved) setup.improved = [&](wcnf::Cost c) { hooks.improved(wcnf::costText(c)); };
    const WeightedOutcome out = gsatlib::solveWeighted(*formula, setup);
    s.stats.searchSeconds = secondsSince(s.solveStart);
    s.stats.flips = out.flips;
    if (!out.error.empty()) return s.fail(out.error), s.finish(ERROR);
    if (out.result == OPTIMUM || out.result == SATISFIABLE) {
        s.stage = "out of memory while checking the model";
        s.model = out.model;
        s.cost = wcnf::costText(out.cost);
        s.stats.winner = out.winner;
        s.stats.winnerSeed = uint64_t{s.seed} + static_cast<uint64_t>(out.winner);
        s.finish(out.result);
        s.state = Impl::State::SAT;
        return out.result;
    }
    return s.finish(out.result);
} catch (const std::bad_alloc&) {
    impl->model.clear();
    impl->cost.clear();
    impl->stats.winner = -1;
    return impl->outOfMemory(impl->stage);
}

const std::string& Engine::cost() const {
    return impl->cost;
}

WeightedRunResult Engine::runWeighted(uint64_t seed, const RunLimits& limits) const try {
    WeightedRunResult r;
    const Impl& s = *impl;
    if (s.weighted == nullptr) return r.error = "no weighted formula loaded", r;
    const Clock::time_point start = Clock::now();
    const std::shared_ptr<const wcnf::Formula> formula = s.weightedFormula({});
    WeightedSetup setup;
    setup.threads = 1;
    setup.seed = static_cast<uint32_t>(seed);
    setup.flipLimit = limits.flips;
    setup.timeLimit = limits.seconds;
    setup.stop = [&s] { return Impl::pollStop(const_cast<Impl*>(&s)); };
    setup.improved = [&](wcnf::Cost c) {
        r.steps.push_back({secondsSince(start), wcnf::costText(c)});
    };
    const WeightedOutcome out = gsatlib::solveWeighted(*formula, setup);
    r.seconds = secondsSince(start);
    r.flips = out.flips;
    r.stopped = Impl::pollStop(const_cast<Impl*>(&s));
    if (!out.error.empty()) return r.error = out.error, r;
    r.result = out.result;
    r.model = out.model;
    return r;
} catch (const std::bad_alloc&) {
    // Several threads make runs at once: the error is the run's own.
    WeightedRunResult r;
    r.error = "out of memory while searching";
    return r;
}

const std::vector<WorkerPlan>& Engine::plan() const {
    return impl->plan;
}

const std::vector<ConfigurationText>& Engine::candidates() const {
    return impl->candidates;
}

RunResult Engine::run(size_t c, uint64_t seed, const RunLimits& limits) const {
    const char* stage = "allocating the search";
    try {
        return impl->runOnce(c, seed, limits, stage);
    } catch (const std::bad_alloc&) {
        RunResult r;
        r.error = std::string("out of memory while ") + stage;
        return r;
    }
}

RunResult Engine::Impl::runOnce(size_t c, uint64_t seed, const RunLimits& limits,
                                const char*& stage) const {
    const Impl& s = *this;
    RunResult r;
    if (s.searched == nullptr || c >= s.runnable.size()) {
        r.error = "run: no prepared solve with configuration " + std::to_string(c);
        return r;
    }
    const Clock::time_point start = Clock::now();
    RaceSetup setup;
    setup.workers = {s.runnable[c]};
    setup.seed = seed;
    setup.flipLimit = limits.flips;
    setup.timeLimit = limits.seconds;
    setup.stop = s.stopPoll();
    RaceOutcome outcome = race(s.searched, setup, SearchHooks());
    r.seconds = secondsSince(start);
    r.flips = outcome.flips;
    r.tries = outcome.tries;
    r.fewestFalse = outcome.fewestFalse;
    r.stopped = outcome.stopped;
    r.error = outcome.error;
    if (!outcome.solved || !r.error.empty()) return r;
    stage = "checking the model";
    r.model = s.checkedModel(outcome.model, r.error);
    if (r.error.empty()) r.model = s.givenValues(r.model);
    if (!r.error.empty())
        r.error = "configuration " + s.runnable[c].name + ", seed " + std::to_string(seed) + ": " +
                  r.error;
    r.solved = r.error.empty();
    return r;
}

int32_t Engine::val(int32_t lit) const {
    const Impl& s = *impl;
    if (s.state != Impl::State::SAT || lit == 0 || lit == INT32_MIN) return 0;
    const int32_t v = variableOf(lit);
    if (s.solveVars == nullptr) {
        // A weighted formula's model, by its own variables.
        if (static_cast<size_t>(v) >= s.model.size()) return 0;
        return s.model[static_cast<size_t>(v)] == (lit > 0) ? lit : -lit;
    }
    if (v > std::max(s.maxVar, s.assumedMax)) return 0;
    // A variable between those of the formula that occurs nowhere: false.
    const int32_t i = s.solveVars->internal(v);
    const bool value = i != 0 ? s.model[static_cast<size_t>(i)]
                              : std::binary_search(s.freeUnits.begin(), s.freeUnits.end(), v);
    return value == (lit > 0) ? lit : -lit;
}

const std::vector<bool>& Engine::model() const {
    const Impl& s = *impl;
    if (s.state != Impl::State::SAT || s.solveVars == nullptr) return s.model;
    if (!s.givenModelMade) {
        s.givenModel = s.givenValues(s.model);
        s.givenModelMade = true;
    }
    return s.givenModel;
}

bool Engine::failed(int32_t lit) const {
    const Impl& s = *impl;
    return s.state == Impl::State::UNSAT &&
           std::find(s.failedLits.begin(), s.failedLits.end(), lit) != s.failedLits.end();
}

const Statistics& Engine::stats() const {
    return impl->stats;
}

const std::string& Engine::lastError() const {
    return impl->error;
}

const char* Engine::lastErrorText() const {
    return impl->staticError != nullptr ? impl->staticError : impl->error.c_str();
}

void Engine::clearError() {
    impl->error.clear();
    impl->staticError = nullptr;
}

void Engine::failOutOfMemory(const char* message) {
    impl->failOutOfMemory(message);
}

int Engine::abandonSolve(const char* message) {
    Impl& s = *impl;
    s.forgetResult();
    s.searched = nullptr;
    s.reduced = nullptr;
    s.failOutOfMemory(message);
    return s.finish(ERROR);
}

bool Engine::fail(std::string message) {
    return impl->fail(std::move(message));
}

unsigned maxThreads() {
    return kMaxThreads;
}

bool knownStrategy(const std::string& names, std::string* why) {
    Strategy s;
    std::string refused;
    if (s.parse(names, &refused)) return true;
    if (why != nullptr)
        *why =
            Strategy::expectation() + (refused == names  ? std::string()
                                       : refused.empty() ? std::string("; one name is empty")
                                                         : "; '" + refused + "' is none of these");
    return false;
}

std::vector<std::string> configurationNames() {
    std::vector<std::string> names;
    for (const ::Configuration& c : configurationTable()) names.push_back(c.name);
    return names;
}

std::vector<std::string> heuristicNames() {
    return {std::begin(kHeuristicNames), std::end(kHeuristicNames)};
}

std::string witnessLines(const std::vector<bool>& model) {
    std::string lines;
    witnessLines(model, lines, nullptr);
    return lines;
}

bool witnessLines(const std::vector<bool>& model, std::string& lines,
                  const std::function<bool()>& stop) {
    std::unique_ptr<bool[]> values(new bool[model.size()]);
    std::copy(model.begin(), model.end(), values.get());
    return formatWitness(values.get(), static_cast<uint32_t>(model.size()), lines, stop);
}

void installStopSignals() {
    ::installStopSignals();
}

bool stopSignalled() {
    return ::stopSignalled();
}

int stopSignalNumber() {
    return ::stopSignalNumber();
}

}  // namespace gsatlib
