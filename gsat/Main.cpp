// gsat: the solver in the form SAT users and their tools expect (the SAT
// competition's output and exit statuses), with the strongest defaults. It
// reaches the search only through the engine (lib/Engine.h), as a library
// user does.
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>

#include "Cpus.h"
#include "Engine.h"
#include "GsatOptions.h"
#include "GsatReport.h"
#include "GsatRuns.h"
#include "OutputFile.h"
#include "Version.h"
#include "WeightedRuns.h"

using gsatlib::Clock;
using gsatlib::Engine;

namespace {

std::string versionText() {
    std::string text = std::string("gsat ") + GSAT_VERSION;
    text += *GSAT_COMMIT != '\0' ? std::string(" (commit ") + GSAT_COMMIT + ")"
                                 : std::string(" (built outside a git checkout: commit unknown)");
    return text;
}

const char kStdinName[] = "<stdin>";

// What the program is doing, for the one line that says memory ran out
// where no step reports it itself.
const char* stage = "reading the options";

// The engine's error, which memory refused may have left as its fixed text
// alone: printed without a copy.
void printEngineError(const Engine& engine) {
    std::fprintf(stderr, "gsat: error: %s\n", engine.lastErrorText());
    std::fflush(stderr);
}

struct Times {
    Clock::time_point start;  // the process's
    double read = 0.0;        // seconds from the start until the formula was read
};

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

std::string rate(uint64_t flips, double seconds) {
    return seconds > 0 ? std::to_string(static_cast<uint64_t>(static_cast<double>(flips) / seconds))
                       : std::string("0");
}

int finish(GsatOutput& out, int status) {
    if (!out.flush()) {
        printError(out.failureMessage());
        return GSAT_ERROR;
    }
    return status;
}

// The settings of the command line, given to the engine.
bool configure(const GsatSettings& s, unsigned threads, const Times& times, Engine& engine) {
    bool ok = engine.setThreads(static_cast<int>(threads)) && engine.setSeed(s.seed) &&
              engine.setFlipLimit(s.flips) && engine.setTimeLimit(s.timeLimit) &&
              (s.config.empty() || engine.setStrategy(s.config));
    for (const auto& [name, value] : s.knobs) ok = ok && engine.setOption(name, value);
    // --time-limit counts from the start of the process, loading included.
    engine.countTimeFrom(times.start);
    engine.setEndsProcess(true);
    engine.setTerminate(nullptr, [](void*) { return gsatlib::stopSignalled() ? 1 : 0; });
    return ok;
}

void printTimes(GsatOutput& out, const Engine& engine, const Times& times) {
    const gsatlib::Statistics& st = engine.stats();
    out.comment("load time: " + fixed(times.read, 4) + " s");
    out.comment("simplification time: " + fixed(st.simplifySeconds, 4) + " s");
    out.comment("search time: " + fixed(st.searchSeconds, 4) + " s");
    out.comment("peak memory: " + fixed(peakMemoryMB(), 1) + " MB");
}

void printStatistics(GsatOutput& out, const Engine& engine, const Times& times) {
    const gsatlib::Statistics& st = engine.stats();
    if (st.winner >= 0)
        out.comment("winner: worker " + std::to_string(st.winner) + ", seed " +
                    std::to_string(st.winnerSeed) + ", configuration " + st.winnerConfiguration);
    else if (st.fewestFalse != UINT32_MAX)
        out.comment("fewest false clauses: " + std::to_string(st.fewestFalse));
    out.comment("flips: " + std::to_string(st.flips));
    out.comment("flips per second: " + rate(st.flips, st.searchSeconds));
    out.comment("tries: " + std::to_string(st.tries));
    printTimes(out, engine, times);
}

// A stop (a signal, the time limit) before the search: the statistics so
// far and s UNKNOWN, as for a stopped search.
int stoppedBeforeSearch(GsatOutput& out, const Engine& engine, const Times& times) {
    stage = "writing the report";
    printStatistics(out, engine, times);
    out.line("s UNKNOWN");
    return finish(out, GSAT_UNKNOWN);
}

// The v lines follow s SATISFIABLE; the engine checked the model against the
// formula as read. They are made before the s line is written: memory
// refused then leaves no answer half written, and a stop (a signal, or the
// time limit when `limited`) while they are made ends the run unanswered, as
// a stopped search does (the statistics are printed).
int reportSolution(const GsatSettings& s, const std::vector<bool>& model, GsatOutput& out,
                   const Times& times, bool limited) {
    stage = "writing the model";
    std::string lines;
    if (s.witness && !gsatlib::witnessLines(model, lines, [&] {
            return gsatlib::stopSignalled() ||
                   (limited && s.timeLimit > 0 && secondsSince(times.start) >= s.timeLimit);
        })) {
        out.line("s UNKNOWN");
        return finish(out, GSAT_UNKNOWN);
    }
    out.line("s SATISFIABLE");
    out.raw(lines);
    return finish(out, GSAT_SATISFIABLE);
}

// One race of the workers; the first to satisfy the formula wins.
int race(const GsatSettings& s, Engine& engine, GsatOutput& out, const Times& times) {
    std::vector<std::string> shown;
    for (const gsatlib::WorkerPlan& w : engine.plan()) {
        const gsatlib::ConfigurationText& c = w.configuration;
        if (std::find(shown.begin(), shown.end(), c.name) != shown.end()) continue;
        shown.push_back(c.name);
        out.comment("configuration " + c.name + ": " + c.description);
    }
    out.flush();
    gsatlib::SearchHooks hooks;
    if (s.verbose && !s.quiet)
        hooks.progress = [&](const gsatlib::Progress& p) {
            out.comment(
                "progress: " + fixed(secondsSince(times.start), 1) + " s, fewest false clauses " +
                (p.fewestFalse == UINT32_MAX ? std::string("-") : std::to_string(p.fewestFalse)) +
                ", flips " + std::to_string(p.flips) + ", flips/s " + rate(p.flips, p.seconds));
            out.flush();
        };
    stage = "searching";
    const int result = engine.search(hooks);
    if (result == gsatlib::ERROR) {
        printEngineError(engine);
        return GSAT_ERROR;
    }
    stage = "writing the report";
    printStatistics(out, engine, times);
    if (result != gsatlib::SATISFIABLE) {
        out.line("s UNKNOWN");
        return finish(out, GSAT_UNKNOWN);
    }
    return reportSolution(s, engine.model(), out, times, true);
}

// The runs table, when --runs-file names one: written by `write` (which
// closes the stream) and put in place whole. False after printing the error.
bool writeTable(const GsatSettings& s, OutputFile& table,
                const std::function<bool(std::FILE*, std::string&)>& write) {
    if (s.runsFile.empty()) return true;
    std::string message;
    std::FILE* file = table.open(message);
    if (file != nullptr && write(file, message) && table.commit(message)) return true;
    printError(message);
    return false;
}

// --runs: seeded runs of each configuration, their summary and their table.
// `table` was prepared (checked) before the formula was read.
int runs(const GsatSettings& s, Engine& engine, unsigned threads, const std::string& name,
         GsatOutput& out, const Times& times, OutputFile& table) {
    std::vector<std::string> names;
    for (const gsatlib::ConfigurationText& c : engine.candidates()) {
        names.push_back(c.name);
        out.comment("configuration " + c.name + ": " + c.description);
    }
    out.comment("runs: " + std::to_string(s.runs) + " per configuration, seeds " +
                std::to_string(s.seed) + " to " + std::to_string(s.seed + s.runs - 1));
    out.flush();
    const uint64_t total = s.runs * names.size();
    std::function<void(uint64_t)> tick;
    if (s.verbose && !s.quiet)
        tick = [&](uint64_t done) {
            out.comment("progress: " + fixed(secondsSince(times.start), 1) + " s, runs " +
                        std::to_string(done) + "/" + std::to_string(total));
            out.flush();
        };
    stage = "searching";
    const Clock::time_point start = Clock::now();
    const RunsOutcome r = runSeeded(engine, s.seed, s.runs, threads, {s.flips, s.timeLimit}, tick);
    const double searched = secondsSince(start);
    if (!r.error.empty()) {
        printError(r.error);
        return GSAT_ERROR;
    }
    stage = "writing the runs table";
    if (!writeTable(s, table, [&](std::FILE* file, std::string& m) {
            return writeRunsTable(file, table.shownName(), name, names, r.records, m);
        }))
        return GSAT_ERROR;
    for (const std::string& line : summaryLines(names, r.records)) out.comment(line);
    uint64_t flips = 0, tries = 0;
    for (const RunRecord& rec : r.records) {
        flips += rec.flips;
        tries += rec.tries;
    }
    out.comment("flips: " + std::to_string(flips));
    out.comment("flips per second: " + rate(flips, searched));
    out.comment("tries: " + std::to_string(tries));
    out.comment("load time: " + fixed(times.read, 4) + " s");
    out.comment("simplification time: " + fixed(engine.stats().simplifySeconds, 4) + " s");
    out.comment("search time: " + fixed(searched, 4) + " s");
    out.comment("peak memory: " + fixed(peakMemoryMB(), 1) + " MB");
    if (r.model.empty()) {
        out.line("s UNKNOWN");
        return finish(out, GSAT_UNKNOWN);
    }
    // The time limit is each run's: only a signal stops the writing.
    return reportSolution(s, r.model, out, times, false);
}

// The end of a weighted solve or of weighted runs: the statistics, the
// status and the model.
int weightedEnd(const GsatSettings& s, int result, const std::vector<bool>& model,
                GsatOutput& out) {
    switch (result) {
        case gsatlib::UNSATISFIABLE:
            out.line("s UNSATISFIABLE");
            return finish(out, GSAT_UNSATISFIABLE);
        case gsatlib::OPTIMUM:
        case gsatlib::SATISFIABLE:
            break;
        default:
            out.line("s UNKNOWN");
            return finish(out, GSAT_UNKNOWN);
    }
    // The v line is made before the s line is written (see reportSolution).
    stage = "writing the model";
    std::string v;
    if (s.witness) {
        v.reserve(model.size() + 3);
        v = "v ";
        for (size_t i = 1; i < model.size(); ++i) v += model[i] ? '1' : '0';
        v += '\n';
    }
    out.line(result == gsatlib::OPTIMUM ? "s OPTIMUM FOUND" : "s SATISFIABLE");
    out.raw(v);
    return finish(out, result == gsatlib::OPTIMUM ? GSAT_OPTIMUM : GSAT_SATISFIABLE);
}

// A weighted MaxSAT formula, in the MaxSAT Evaluation's form: an "o" line at
// each new best cost, then the status and the model as one "v" line of 0/1
// characters, variable 1 first.
int weighted(const GsatSettings& s, Engine& engine, GsatOutput& out, const Times& times) {
    gsatlib::WeightedHooks hooks;
    hooks.improved = [&](const std::string& cost) {
        out.line("o " + cost);
        out.flush();
    };
    stage = "searching";
    const int result = engine.solveWeighted(hooks);
    if (result == gsatlib::ERROR) {
        printEngineError(engine);
        return GSAT_ERROR;
    }
    stage = "writing the report";
    const gsatlib::Statistics& st = engine.stats();
    if (!engine.cost().empty()) out.comment("cost: " + engine.cost());
    out.comment("flips: " + std::to_string(st.flips));
    out.comment("flips per second: " + rate(st.flips, st.searchSeconds));
    out.comment("load time: " + fixed(times.read, 4) + " s");
    out.comment("search time: " + fixed(st.searchSeconds, 4) + " s");
    out.comment("peak memory: " + fixed(peakMemoryMB(), 1) + " MB");
    return weightedEnd(s, result, engine.model(), out);
}

// --runs on a weighted formula: seeded runs of the search, each ended by its
// limits; their summary and their table (a row per cost reached), then the
// best run's cost as an o line, its status and its model.
int weightedRuns(const GsatSettings& s, Engine& engine, unsigned threads, const std::string& name,
                 GsatOutput& out, const Times& times, OutputFile& table) {
    out.comment("runs: " + std::to_string(s.runs) + ", seeds " + std::to_string(s.seed) + " to " +
                std::to_string(s.seed + s.runs - 1));
    out.flush();
    stage = "searching";
    const Clock::time_point start = Clock::now();
    const WeightedRunsOutcome r =
        runWeightedSeeded(engine, s.seed, s.runs, threads, {s.flips, s.timeLimit});
    const double searched = secondsSince(start);
    if (!r.error.empty()) {
        printError(r.error);
        return GSAT_ERROR;
    }
    stage = "writing the runs table";
    if (!writeTable(s, table, [&](std::FILE* file, std::string& m) {
            return writeWeightedRunsTable(file, table.shownName(), name, r.records, m);
        }))
        return GSAT_ERROR;
    for (const std::string& line : weightedSummaryLines(r.records)) out.comment(line);
    // The run with the cheapest model (the first among equals); a refutation
    // holds for every run.
    const WeightedRecord* best = nullptr;
    bool refuted = false;
    uint64_t flips = 0;
    for (const WeightedRecord& rec : r.records) {
        flips += rec.run.flips;
        refuted = refuted || rec.run.result == gsatlib::UNSATISFIABLE;
        if (rec.run.model.empty() || rec.run.steps.empty()) continue;
        if (best == nullptr || cheaper(rec.run.steps.back().cost, best->run.steps.back().cost))
            best = &rec;
    }
    out.comment("flips: " + std::to_string(flips));
    out.comment("flips per second: " + rate(flips, searched));
    out.comment("load time: " + fixed(times.read, 4) + " s");
    out.comment("search time: " + fixed(searched, 4) + " s");
    out.comment("peak memory: " + fixed(peakMemoryMB(), 1) + " MB");
    if (best == nullptr)
        return weightedEnd(s, refuted ? gsatlib::UNSATISFIABLE : gsatlib::UNKNOWN, {}, out);
    out.line("o " + best->run.steps.back().cost);
    return weightedEnd(s, best->run.result, best->run.model, out);
}

int run(int argc, char** argv, const Times& started) {
    Times times = started;
    gsatlib::installStopSignals();
    // A closed output is a failed write, seen where it happens (GsatOutput).
    std::signal(SIGPIPE, SIG_IGN);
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
    Engine engine;
    if (!configure(s, threads, times, engine)) {
        printError(engine.lastError());
        return GSAT_ERROR;
    }
    const bool fromStdin = s.file.empty() || s.file == "-";
    // The run table is never the input nor the standard output or error, and
    // is refused before the formula is read when it cannot be written.
    OutputFile table;
    if (!s.runsFile.empty() && !table.prepare(s.runsFile, fromStdin ? "-" : s.file, message)) {
        printError(message);
        return GSAT_ERROR;
    }
    out.comment(versionText());
    out.flush();
    // The name in every line, message and table field, control characters
    // escaped: a line feed in a file name does not start a line.
    const std::string name = fromStdin ? kStdinName : escapedName(s.file);
    gsatlib::LoadReport loaded;
    stage = "loading the formula";
    // The reader takes "-" for the standard input, and decompresses.
    if (!engine.loadFile(fromStdin ? "-" : s.file, name, &loaded)) {
        if (loaded.stopped) {
            times.read = secondsSince(times.start);
            return stoppedBeforeSearch(out, engine, times);
        }
        printError(engine.lastError());
        return GSAT_ERROR;
    }
    for (const std::string& note : loaded.notes) out.comment(note.substr(2));
    if (s.checkInput && loaded.endLine != 0)
        out.comment("note: a '%' line ends the input (line " + std::to_string(loaded.endLine) +
                    "); what follows it is not read");
    times.read = secondsSince(times.start);
    out.comment("file: " + name);
    if (loaded.weighted) {
        if (s.runs != 0 && s.flips == 0 && s.timeLimit == 0) {
            // A weighted run ends only at a proved optimum otherwise.
            printError("--runs on a weighted formula needs --time-limit or --flips for each run");
            return GSAT_ERROR;
        }
        auto count = [](uint64_t n, const char* what) {
            return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
        };
        out.comment("weighted MaxSAT: " + count(loaded.variables, "variable") + ", " +
                    std::to_string(loaded.hardClauses) + " hard and " +
                    count(loaded.softClauses, "soft clause"));
        if (s.checkInput) {
            out.comment("check-input: well-formed, not searched");
            return finish(out, GSAT_UNKNOWN);
        }
        if (s.runs != 0) return weightedRuns(s, engine, threads, name, out, times, table);
        out.comment("seed " + std::to_string(s.seed));
        out.comment("threads: " + std::to_string(threads));
        out.flush();
        return weighted(s, engine, out, times);
    }
    out.comment("variables: " + std::to_string(loaded.variables) +
                ", clauses: " + std::to_string(loaded.clauses));
    if (!s.checkInput) {
        out.comment("seed " + std::to_string(s.seed));
        out.comment("threads: " + std::to_string(threads));
    }
    stage = "simplifying";
    const int prepared = engine.prepare();
    if (prepared == gsatlib::ERROR) {
        printEngineError(engine);
        return GSAT_ERROR;
    }
    const gsatlib::Statistics& st = engine.stats();
    if (prepared == gsatlib::UNKNOWN && st.stopped) return stoppedBeforeSearch(out, engine, times);
    stage = "writing the report";
    const gsatlib::Simplification& removed = st.simplified;
    out.comment("simplification: " + std::to_string(removed.unitVariables) +
                " variables fixed by unit propagation, " + std::to_string(removed.pureVariables) +
                " pure, " + std::to_string(removed.clausesRemoved) + " clauses and " +
                std::to_string(removed.literalsRemoved) + " literals removed");
    if (prepared == gsatlib::UNSATISFIABLE) {
        // An empty clause, read or derived by unit propagation: a proof.
        out.comment(st.proof == gsatlib::Proof::EMPTY_CLAUSE
                        ? "the formula holds an empty clause"
                        : "unit propagation derives an empty clause");
    }
    if (s.checkInput) {
        // Read, well-formed and reported: the same lines every time.
        out.comment("check-input: well-formed, not searched");
        return finish(out, GSAT_UNKNOWN);
    }
    if (prepared == gsatlib::UNSATISFIABLE) {
        out.comment("load time: " + fixed(times.read, 4) + " s");
        out.comment("simplification time: " + fixed(st.simplifySeconds, 4) + " s");
        out.line("s UNSATISFIABLE");
        return finish(out, GSAT_UNSATISFIABLE);
    }
    if (prepared == gsatlib::SATISFIABLE) {
        // No clause: nothing to search.
        printStatistics(out, engine, times);
        return reportSolution(s, engine.model(), out, times, true);
    }
    if (s.runs != 0) return runs(s, engine, threads, name, out, times, table);
    return race(s, engine, out, times);
}

// When the process started, by the kernel's count (/proc/self/stat: clock
// ticks since boot, on the boot-time clock): a busy machine can take a tenth
// of a second from the fork to main(), which the time limit counts too. The
// tick's middle stands for the start; without the count, now.
Clock::time_point processStart() {
    const Clock::time_point now = Clock::now();
    std::FILE* f = std::fopen("/proc/self/stat", "r");
    if (f == nullptr) return now;
    char text[1024];
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    // The fields after the command's name, which may hold anything, ")" too.
    const char* p = std::strrchr(text, ')');
    unsigned long long ticks = 0;
    // Field 22 is the start time; the name is field 2, so 19 after field 3.
    if (p == nullptr || std::sscanf(p + 1,
                                    " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d"
                                    " %*d %*d %*d %*d %*d %llu",
                                    &ticks) != 1)
        return now;
    const long perSecond = sysconf(_SC_CLK_TCK);
    timespec boot{};
    if (perSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return now;
    const double started = (static_cast<double>(ticks) + 0.5) / static_cast<double>(perSecond);
    const double since =
        static_cast<double>(boot.tv_sec) + static_cast<double>(boot.tv_nsec) / 1e9 - started;
    if (!(since > 0.0 && since < 60.0)) return now;
    return now - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(since));
}

// A run that a stop signal ended without an answer (status 0: s UNKNOWN, or
// a --runs table cut short) ends, once its output is out, as the signal would
// have ended it, so that a shell, `timeout` or a scheduler sees the signal and
// never a success. SIGXCPU's own action would dump core: its status is the
// shell's 128 + its number instead.
int endStatus(int status) {
    const int sig = gsatlib::stopSignalNumber();
    if (status != 0 || sig == 0) return status;
    std::fflush(stdout);
    std::fflush(stderr);
    if (sig != SIGXCPU) {
        std::signal(sig, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, sig);
        pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        std::raise(sig);
    }
    return 128 + sig;
}

}  // namespace

int main(int argc, char** argv) {
    const Times times{processStart()};
    try {
        return endStatus(run(argc, argv, times));
    } catch (const std::bad_alloc&) {
        // Formatted in place: the message itself needs no memory.
        std::fprintf(stderr, "gsat: error: out of memory while %s\n", stage);
        std::fflush(stderr);
        return GSAT_ERROR;
    }
}
