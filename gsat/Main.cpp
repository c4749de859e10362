// gsat: the solver in the form SAT users and their tools expect (the SAT
// competition's output and exit statuses), with the strongest defaults.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "Checker.h"
#include "Cpus.h"
#include "DimacsReader.h"
#include "GSAT.h"
#include "GsatConfigs.h"
#include "GsatOptions.h"
#include "GsatRace.h"
#include "GsatReport.h"
#include "GsatRuns.h"
#include "Interrupt.h"
#include "Simplify.h"
#include "Version.h"
#include "Witness.h"

namespace {

std::string versionText() {
    std::string text = std::string("gsat ") + GSAT_VERSION;
    text += *GSAT_COMMIT != '\0' ? std::string(" (commit ") + GSAT_COMMIT + ")"
                                 : std::string(" (built outside a git checkout: commit unknown)");
    return text;
}

const char kStdinName[] = "<stdin>";

// Reads the formula of FILE, or of the standard input; false with the message
// printed when it cannot be searched.
bool load(const GsatSettings& s, unsigned workers, GsatOutput& out,
          std::shared_ptr<const Problem>& problem) {
    const bool fromStdin = s.file.empty() || s.file == "-";
    const std::string name = fromStdin ? kStdinName : s.file;
    ReadOptions options;
    options.name = name;
    options.nbWorkers = workers;
    // The reader takes "-" for the standard input, and decompresses.
    const ReadResult result = readDimacsFile(fromStdin ? "-" : s.file.c_str(), options);
    if (!result.ok) {
        printError(readerError(result.message, name));
        return false;
    }
    if (!result.problem->hasProblemLine) {
        printError(name + ": no problem line ('p cnf <variables> <clauses>'): nothing to search");
        return false;
    }
    for (const std::string& note : result.notes) out.comment(note.substr(2));
    problem = result.problem;
    return true;
}

struct Clock {
    double start;      // the process's start
    double read;       // the formula was read
    double loaded;     // and simplified: the search starts
    double searchEnd;  // the search ended
};

std::string rate(uint64_t flips, double seconds) {
    return seconds > 0 ? std::to_string(static_cast<uint64_t>(static_cast<double>(flips) / seconds))
                       : std::string("0");
}

void printTimes(GsatOutput& out, const Clock& clock) {
    out.comment("load time: " + fixed(clock.read - clock.start, 4) + " s");
    out.comment("simplification time: " + fixed(clock.loaded - clock.read, 4) + " s");
    out.comment("search time: " + fixed(clock.searchEnd - clock.loaded, 4) + " s");
    out.comment("peak memory: " + fixed(peakMemoryMB(), 1) + " MB");
}

void printStatistics(GsatOutput& out, const RaceOutcome& r, const std::vector<WorkerConfig>& w,
                     const Clock& clock) {
    const double search = clock.searchEnd - clock.loaded;
    if (r.solved)
        out.comment("winner: worker " + std::to_string(r.winner) + ", seed " +
                    std::to_string(w[static_cast<size_t>(r.winner)].seed) + ", configuration " +
                    w[static_cast<size_t>(r.winner)].name);
    else if (r.fewestFalse != UINT32_MAX)
        out.comment("fewest false clauses: " + std::to_string(r.fewestFalse));
    out.comment("flips: " + std::to_string(r.flips));
    out.comment("flips per second: " + rate(r.flips, search));
    out.comment("tries: " + std::to_string(r.tries));
    printTimes(out, clock);
}

int finish(GsatOutput& out, int status) {
    if (!out.flush()) {
        printError(out.failureMessage());
        return GSAT_ERROR;
    }
    return status;
}

// The v lines follow s SATISFIABLE after the assignment passed the final check.
// The formula as read, and the one searched after simplification.
struct Formula {
    std::shared_ptr<const Problem> original;
    Simplified simplified;
    const std::shared_ptr<const Problem>& searched() const { return simplified.problem; }

    // The assignment the search found, with the fixed variables put back.
    std::unique_ptr<bool[]> completed(const bool* found) const {
        std::unique_ptr<bool[]> values(new bool[original->nVars]);
        std::copy(found, found + original->nVars, values.get());
        simplified.restore(values.get());
        return values;
    }
    bool satisfiedBy(const bool* found) const {
        return firstFalseClause(original->cFormula, completed(found).get()) < 0;
    }
};

// The v lines follow s SATISFIABLE after the assignment, completed, passed
// the final check against the formula as read.
int reportSolution(const GsatSettings& s, const Formula& formula, const std::vector<uint8_t>& found,
                   GsatOutput& out) {
    const Problem& original = *formula.original;
    if (found.size() != original.nVars) {
        printError("internal error: the assignment found has the wrong size");
        return GSAT_ERROR;
    }
    std::unique_ptr<bool[]> raw(new bool[found.size()]);
    for (size_t v = 0; v < found.size(); ++v) raw[v] = found[v] != 0;
    const std::unique_ptr<bool[]> values = formula.completed(raw.get());
    const int64_t bad = firstFalseClause(original.cFormula, values.get());
    if (bad >= 0) {
        printError("internal error: the assignment found leaves clause " + std::to_string(bad) +
                   " false");
        return GSAT_ERROR;
    }
    out.line("s SATISFIABLE");
    if (s.witness) out.raw(formatWitness(values.get(), original.nVars));
    return finish(out, GSAT_SATISFIABLE);
}

// One race of the workers; the first to satisfy the formula wins.
int race(const GsatSettings& s, const Formula& formula, const std::vector<WorkerConfig>& chosen,
         unsigned threads, GsatOutput& out, Clock& clock) {
    const std::vector<WorkerConfig> workers = workerConfigurations(chosen, threads, s.seed);
    for (const WorkerConfig& c : distinct(workers)) out.comment("configuration " + describe(c));
    out.flush();
    RaceLimits limits;
    limits.flips = s.flips;
    limits.deadline = s.timeLimit > 0 ? clock.start + s.timeLimit : 0.0;

    std::function<void(const RaceProgress&)> tick;
    if (s.verbose && !s.quiet)
        tick = [&](const RaceProgress& p) {
            const double now = GSAT::realTime();
            out.comment(
                "progress: " + fixed(now - clock.start, 1) + " s, fewest false clauses " +
                (p.fewestFalse == UINT32_MAX ? std::string("-") : std::to_string(p.fewestFalse)) +
                ", flips " + std::to_string(p.flips) + ", flips/s " +
                rate(p.flips, now - clock.loaded));
            out.flush();
        };
    const RaceOutcome r = runRace(formula.searched(), workers, s.seed, limits, tick);
    clock.searchEnd = GSAT::realTime();
    if (!r.error.empty()) {
        printError(r.error);
        return GSAT_ERROR;
    }
    printStatistics(out, r, workers, clock);
    if (!r.solved) {
        out.line("s UNKNOWN");
        return finish(out, GSAT_UNKNOWN);
    }
    return reportSolution(s, formula, r.assignment, out);
}

// --runs: seeded runs of each configuration, their summary and their table.
int runs(const GsatSettings& s, const Formula& formula, const std::vector<WorkerConfig>& chosen,
         unsigned threads, const std::string& name, GsatOutput& out, Clock& clock) {
    // Opened first: a table that cannot be written is refused before the runs.
    std::FILE* table = nullptr;
    if (!s.runsFile.empty() && (table = std::fopen(s.runsFile.c_str(), "w")) == nullptr) {
        printError("cannot write '" + s.runsFile + "': " + std::strerror(errno));
        return GSAT_ERROR;
    }
    for (const WorkerConfig& c : chosen) out.comment("configuration " + describe(c));
    out.comment("runs: " + std::to_string(s.runs) + " per configuration, seeds " +
                std::to_string(s.seed) + " to " + std::to_string(s.seed + s.runs - 1));
    out.flush();
    const uint64_t total = s.runs * chosen.size();
    std::function<void(uint64_t)> tick;
    if (s.verbose && !s.quiet)
        tick = [&](uint64_t done) {
            out.comment("progress: " + fixed(GSAT::realTime() - clock.start, 1) + " s, runs " +
                        std::to_string(done) + "/" + std::to_string(total));
            out.flush();
        };
    const RunsOutcome r = runSeeded(
        formula.searched(), chosen, s.seed, s.runs, threads, {s.flips, s.timeLimit},
        [&formula](const bool* found) { return formula.satisfiedBy(found); }, tick);
    clock.searchEnd = GSAT::realTime();
    std::string message;
    if (!r.error.empty()) {
        if (table != nullptr) std::fclose(table);
        printError(r.error);
        return GSAT_ERROR;
    }
    if (table != nullptr && !writeRunsTable(table, s.runsFile, name, chosen, r.records, message)) {
        printError(message);
        return GSAT_ERROR;
    }
    for (const std::string& line : summaryLines(chosen, r.records)) out.comment(line);
    uint64_t flips = 0, tries = 0;
    for (const RunRecord& rec : r.records) {
        flips += rec.flips;
        tries += rec.tries;
    }
    out.comment("flips: " + std::to_string(flips));
    out.comment("flips per second: " + rate(flips, clock.searchEnd - clock.loaded));
    out.comment("tries: " + std::to_string(tries));
    printTimes(out, clock);
    if (r.assignment.empty()) {
        out.line("s UNKNOWN");
        return finish(out, GSAT_UNKNOWN);
    }
    return reportSolution(s, formula, r.assignment, out);
}

}  // namespace

int main(int argc, char** argv) {
    Clock clock{GSAT::realTime(), 0.0, 0.0, 0.0};
    installStopSignals();
    std::signal(SIGPIPE, SIG_IGN);  // a closed output is a failed write, reported
    GsatSettings s;
    std::string message;
    GsatOutput out;
    switch (parseGsatOptions(argc, argv, s, message)) {
        case GsatParse::HELP:
            out.raw(gsatHelpText());
            return finish(out, 0);
        case GsatParse::VERSION:
            out.raw(versionText() + "\n");
            return finish(out, 0);
        case GsatParse::ERROR:
            printError(message);
            return GSAT_ERROR;
        case GsatParse::RUN:
            break;
    }
    out.quiet = s.quiet;
    const unsigned threads = s.threads != 0 ? s.threads : usableCpus();
    out.comment(versionText());
    out.flush();
    std::shared_ptr<const Problem> problem;
    if (!load(s, threads, out, problem)) return GSAT_ERROR;
    clock.read = GSAT::realTime();
    const std::string name = s.file.empty() || s.file == "-" ? kStdinName : s.file;
    out.comment("file: " + name);
    out.comment("variables: " + std::to_string(problem->nVars - 1) +
                ", clauses: " + std::to_string(problem->nbClausesRead()));
    out.comment("seed " + std::to_string(s.seed));
    out.comment("threads: " + std::to_string(threads));
    Formula formula{problem, simplify(problem)};
    const SimplifyStats& removed = formula.simplified.stats;
    out.comment("simplification: " + std::to_string(removed.unitVariables) +
                " variables fixed by unit propagation, " + std::to_string(removed.pureVariables) +
                " pure, " + std::to_string(removed.clausesRemoved) + " clauses and " +
                std::to_string(removed.literalsRemoved) + " literals removed");
    clock.loaded = GSAT::realTime();
    if (formula.simplified.refuted) {
        // An empty clause, read or derived by unit propagation: a proof.
        out.comment(problem->hasEmptyClause() ? "the formula holds an empty clause"
                                              : "unit propagation derives an empty clause");
        out.comment("load time: " + fixed(clock.read - clock.start, 4) + " s");
        out.comment("simplification time: " + fixed(clock.loaded - clock.read, 4) + " s");
        out.line("s UNSATISFIABLE");
        return finish(out, GSAT_UNSATISFIABLE);
    }
    if (s.runs != 0) {
        const std::vector<WorkerConfig> chosen =
            distinct(chosenConfigurations(s, *formula.searched(), threads));
        return runs(s, formula, chosen, threads, name, out, clock);
    }
    return race(s, formula, chosenConfigurations(s, *formula.searched(), threads), threads, out,
                clock);
}
