// End-to-end runs of gsat: one row per case (arguments, standard input,
// expected status, lines expected on the standard output), and on every run
// the competition form itself: only c, s and v lines, exactly one s line, no
// colour codes, errors as one line on the standard error, and every
// SATISFIABLE witness checked against the formula by the test's own checker.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "Compression.h"
#include "GsatRun.h"
#include "TestSupport.h"

namespace {

using namespace gsattest;
using testsupport::lines;
using testsupport::RunResult;

enum Input { FILE_ARG, STDIN, NONE };

struct Row {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the formula's file
    const char* formula;            // null: the project's example
    Input input;
    int status;
    // Regular expressions, each matching a whole line of the standard output
    // (of the standard error for status 1).
    std::vector<std::string> expected;
    std::vector<std::string> absent;  // regular expressions no line may match
    // Applied to the formula's text before it is given (a compression).
    std::string (*transform)(const std::string&) = nullptr;
};

// Stands for the unsatisfiable file.
const char kUnsatMarker[] = "@uuf250";
const char kTwoVars[] = "c tiny\np cnf 2 2\n1 2 0\n-1 2 0\n";

const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"FileArgument",
         {"@"},
         nullptr,
         FILE_ARG,
         10,
         {"s SATISFIABLE", "c seed 0", "c variables: 50, clauses: 218", "c flips: [0-9]+",
          "c flips per second: [0-9]+", "c tries: [1-9][0-9]*", "c load time: [0-9.]+ s",
          "c search time: [0-9.]+ s", "c peak memory: [0-9.]+ MB",
          "c winner: worker ([0-9]+), seed \\1, configuration [a-z+-]+",
          "c configuration novelty\\+: heuristic 9 \\(novelty\\+\\), noise adaptive, one long try",
          "c simplification: 0 variables fixed by unit propagation, 0 pure, 0 clauses and 0 "
          "literals removed",
          "v .* 0"},
         {}},
        {"StdinDash",
         {"-", "-t", "1"},
         nullptr,
         STDIN,
         10,
         {"s SATISFIABLE", "c file: <stdin>",
          "c winner: worker 0, seed 0, configuration novelty\\+"},
         {}},
        {"StdinAbsent", {"-t", "2"}, nullptr, STDIN, 10, {"s SATISFIABLE", "c threads: 2"}, {}},
        {"PositionalSeed",
         {"@", "7", "-t", "1"},
         nullptr,
         FILE_ARG,
         10,
         {"c seed 7", "c winner: worker 0, seed 7, configuration novelty\\+"},
         {}},
        {"SeedOption",
         {"--seed", "7", "@", "-t", "1"},
         nullptr,
         FILE_ARG,
         10,
         {"c seed 7", "c winner: worker 0, seed 7, configuration novelty\\+"},
         {}},
        {"WorkerSeedsCountUp",
         {"--seed=100", "-t3", "@"},
         nullptr,
         FILE_ARG,
         10,
         {"c winner: worker ([0-2]), seed 10\\1, configuration [a-z+-]+"},
         {}},
        {"Quiet", {"-q", "@"}, nullptr, FILE_ARG, 10, {"s SATISFIABLE"}, {"c .*"}},
        {"NoWitness", {"-n", "@"}, nullptr, FILE_ARG, 10, {"s SATISFIABLE"}, {"v .*"}},
        {"QuietNoWitness",
         {"--quiet", "--no-witness", "@"},
         nullptr,
         FILE_ARG,
         10,
         {"s SATISFIABLE"},
         {"c .*", "v .*"}},
        {"HeuristicByName",
         {"--heuristic", "walksat-skc", "--noise=0.5", "@"},
         nullptr,
         FILE_ARG,
         10,
         {"c configuration walksat-skc: heuristic 8 \\(walksat-skc\\), noise 0.500, one long try"},
         {}},
        {"HeuristicByNumber",
         {"--heuristic=5", "--try-flips=200", "@"},
         nullptr,
         FILE_ARG,
         10,
         {"c configuration walksat: heuristic 5 \\(walksat\\), tries of 200 flips"},
         {}},
        {"FlipLimitPerWorker",
         {"--flips=1k", "-t", "2", "@"},
         kUnsatMarker,
         FILE_ARG,
         0,
         {"s UNKNOWN", "c flips: 2000", "c fewest false clauses: [1-9][0-9]*"},
         {"v .*"}},
        {"FlipLimitOverTries",
         {"--flips", "1000", "--try-flips=300", "-t1", "@"},
         kUnsatMarker,
         FILE_ARG,
         0,
         {"s UNKNOWN", "c flips: 1000", "c tries: 4"},
         {}},
        {"TinyFormula", {"-t", "1", "-"}, kTwoVars, STDIN, 10, {"v -?1 2 0"}, {}},
        {"NoClauses", {"-t", "1"}, "p cnf 3 0\n", STDIN, 10, {"v -?1 -?2 -?3 0"}, {}},
        {"EmptyClause", {"-"}, "p cnf 2 2\n1 2 0\n0\n", STDIN, 20, {"s UNSATISFIABLE"}, {"v .*"}},
        {"GzipStdin", {"-t", "1"}, nullptr, STDIN, 10, {"s SATISFIABLE"}, {}, testsupport::gzipOf},
        {"XzFile", {"@"}, nullptr, FILE_ARG, 10, {"s SATISFIABLE"}, {}, testsupport::xzOf},
        {"Bzip2File", {"@"}, nullptr, FILE_ARG, 10, {"s SATISFIABLE"}, {}, testsupport::bzip2Of},
        {"ZstdStdin", {"-t", "1"}, nullptr, STDIN, 10, {"s SATISFIABLE"}, {}, testsupport::zstdOf},
        {"GzipWithTrailingZeros",
         {"-t", "1", "-"},
         nullptr,
         STDIN,
         10,
         {"c warning: <stdin>: decompression OK, trailing zero bytes ignored", "s SATISFIABLE"},
         {},
         [](const std::string& t) { return testsupport::gzipOf(t) + std::string(512, '\0'); }},
        {"TruncatedGzip",
         {"-"},
         nullptr,
         STDIN,
         1,
         {"gsat: error: <stdin>: truncated gzip file: the compressed data ends early"},
         {},
         [](const std::string& t) {
             const std::string z = testsupport::gzipOf(t);
             return z.substr(0, z.size() / 2);
         }},
        {"UnitPropagationRefutes",
         {"-"},
         "p cnf 2 3\n1 0\n-1 2 0\n-2 0\n",
         STDIN,
         20,
         {"s UNSATISFIABLE", "c unit propagation derives an empty clause"},
         {"v .*"}},
        // Simplification fixes every variable: the witness, checked against the
        // formula as read, holds the fixed values.
        {"SimplificationFixesAll",
         {"-t", "2", "-"},
         "p cnf 4 4\n1 0\n-1 2 0\n2 3 -4 0\n-3 4 0\n",
         STDIN,
         10,
         {"c simplification: 2 variables fixed by unit propagation, 1 pure, 4 clauses and 0 "
          "literals removed",
          "v 1 2 -?3 -?4 0"},
         {}},
        // Uniform 3-SAT below 400 variables: Novelty+ on every worker.
        {"DefaultRowOnEveryWorkerOfUniformShape",
         {"-t", "4", "@"},
         nullptr,
         FILE_ARG,
         10,
         {"c configuration novelty\\+: heuristic 9 \\(novelty\\+\\), "
          "noise adaptive, one long try",
          "c winner: worker [0-3], seed [0-3], configuration novelty\\+"},
         {"c configuration (probsat|skc|walksatlm): .*"}},
        // Mixed lengths, mostly binary: the chooser's rows in turn.
        {"DefaultPortfolioByShape",
         {"-t", "4", "-"},
         "p cnf 3 5\n1 2 0\n-1 -2 0\n2 3 0\n-2 -3 0\n1 3 -2 0\n",
         STDIN,
         10,
         {"c configuration novelty\\+-fixed: heuristic 9 \\(novelty\\+\\), noise 0.500, one long "
          "try",
          "c configuration ccswt-restart: heuristic 11 \\(ccswt\\), tries of 20000 flips",
          "c configuration probsat-best: heuristic 7 \\(probsat\\), .* from the best assignment",
          "c configuration walksatlm: heuristic 10 \\(walksatlm\\), noise by clause length, one "
          "long try"},
         {}},
        {"ConfigurationsByName",
         {"-t", "3", "--config=ccswt-best,novelty+,walksat-skc", "@"},
         nullptr,
         FILE_ARG,
         10,
         {"c configuration ccswt-best: heuristic 11 \\(ccswt\\), tries of 200000 flips from the "
          "best assignment",
          "c configuration walksat-skc: heuristic 8 \\(walksat-skc\\), noise by clause length, one "
          "long try",
          "c winner: worker [0-2], seed [0-2], configuration (ccswt-best|novelty\\+|walksat-skc)"},
         {}},
        {"CommandLineOverridesARow",
         {"-t", "1", "--config=skc", "--noise=0.3", "--try-flips=5k", "@"},
         nullptr,
         FILE_ARG,
         10,
         {"c configuration skc: heuristic 8 \\(walksat-skc\\), noise 0.300, tries of 5000 flips"},
         {}},
        {"Help",
         {"--help"},
         nullptr,
         NONE,
         0,
         {"usage: gsat \\[OPTION\\]\\.\\.\\. \\[FILE \\[SEED\\]\\]",
          "  -t, --threads=N +worker threads, each with its own seed \\[1 to 4096;",
          "Exit status: 10 satisfiable, 20 unsatisfiable, 0 unknown, 1 error; a reader of",
          "the output that goes away \\(gsat FILE \\| head -1\\) ends gsat quietly by SIGPIPE\\.",
          "A stop signal that leaves no answer ends gsat, after its output, as that signal"},
         {}},
        {"Version",
         {"--version"},
         nullptr,
         NONE,
         0,
         {"gsat [0-9]+\\.[0-9]+\\.[0-9]+ \\((commit [0-9a-f]{12}|built outside a git checkout: "
          "commit unknown)\\)"},
         {}},
        // Errors: one stderr line, status 1, nothing searched.
        {"UnknownOption",
         {"--bogus", "3", "@"},
         nullptr,
         FILE_ARG,
         1,
         {"gsat: error: unknown option \'--bogus\' \\(see --help\\)"},
         {}},
        {"Typo",
         {"--heurstic", "7", "@"},
         nullptr,
         FILE_ARG,
         1,
         {"gsat: error: unknown option \'--heurstic\' \\(see --help\\)"},
         {}},
        {"GsatSequentialSpelling",
         {"--flip_max=1000", "@"},
         nullptr,
         FILE_ARG,
         1,
         {"gsat: error: unknown option \'--flip_max\' \\(see --help\\)"},
         {}},
        {"BadCount",
         {"--flips", "2M2", "@"},
         nullptr,
         FILE_ARG,
         1,
         {"gsat: error: bad value \'2M2\' for --flips: .*"},
         {}},
        {"BadThreads",
         {"-t", "0", "@"},
         nullptr,
         FILE_ARG,
         1,
         {"gsat: error: bad value \'0\' for --threads: expected a count from 1 to 4096"},
         {}},
        {"MissingValue",
         {"@", "--seed"},
         nullptr,
         FILE_ARG,
         1,
         {"gsat: error: option --seed needs a value \\(N\\)"},
         {}},
        {"BadSeed",
         {"@", "12x"},
         nullptr,
         FILE_ARG,
         1,
         {"gsat: error: bad value \'12x\' for SEED: .*"},
         {}},
        {"ExtraArgument",
         {"@", "1", "2"},
         nullptr,
         FILE_ARG,
         1,
         {"gsat: error: unexpected argument \'2\' .*"},
         {}},
        {"MissingFile",
         {"/nonexistent/f.cnf"},
         nullptr,
         NONE,
         1,
         {"gsat: error: cannot open \'/nonexistent/f.cnf\'.*"},
         {}},
        {"BadLiteral",
         {"-"},
         "p cnf 2 1\n1 x 0\n",
         STDIN,
         1,
         {"gsat: error: <stdin>:2: bad literal \'x\'.*"},
         {}},
        {"NoProblemLine",
         {"-"},
         "c nothing\n",
         STDIN,
         1,
         {"gsat: error: <stdin>: no problem line .*"},
         {}},
        // The reader names the input as gsat shows it, once.
        {"NulByte",
         {"-"},
         nullptr,
         STDIN,
         1,
         {"gsat: error: <stdin>:2: NUL byte: not a text file"},
         {},
         [](const std::string&) { return std::string("p cnf 1 1\n\0", 11); }},
        // An empty name is no file (not the standard input, which is - or none).
        {"EmptyFileName",
         {""},
         kTwoVars,
         STDIN,
         1,
         {"gsat: error: cannot open '': the file name is empty"},
         {}},
        {"HeuristicWithConfig",
         {"--config=probsat", "--heuristic=5", "@"},
         kTwoVars,
         FILE_ARG,
         1,
         {"gsat: error: --heuristic and --config cannot be given together .*"},
         {}},
        // The seeds of --runs up to the largest, 2^32 - 1, and not past it.
        {"RunsUpToTheLargestSeed",
         {"--seed=4294967293", "--runs=3", "--config=probsat", "@"},
         kTwoVars,
         FILE_ARG,
         10,
         {"c runs: 3 per configuration, seeds 4294967293 to 4294967295",
          "c runs of probsat: solved 3/3"},
         {}},
        {"RunsPastTheLargestSeed",
         {"--runs=3", "@", "4294967295"},
         kTwoVars,
         FILE_ARG,
         1,
         {"gsat: error: the seeds of --runs=3 from 4294967295 would run to 4294967297, past the "
          "largest seed 4294967295"},
         {}},
    };
    return table;
}

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

std::string formulaOf(const Row& row) {
    if (row.formula == nullptr) return testsupport::readFile(kExample);
    if (std::string(row.formula) == kUnsatMarker) return testsupport::readFile(kUnsat);
    return row.formula;
}

// A formula given as text is written to a file for FILE_ARG rows.
struct RowRun {
    explicit RowRun(const Row& row) : formula(formulaOf(row)) {
        given = row.transform != nullptr ? row.transform(formula) : formula;
        if (row.transform == nullptr && row.formula == nullptr)
            path = kExample;
        else if (row.transform == nullptr && std::string(row.formula) == kUnsatMarker)
            path = kUnsat;
        else
            temp = path = testsupport::writeTempFile(given);
        for (const std::string& a : row.args) args.push_back(a == "@" ? path : a);
    }
    ~RowRun() {
        if (!temp.empty()) std::remove(temp.c_str());
    }
    RowRun(const RowRun&) = delete;
    RowRun& operator=(const RowRun&) = delete;
    std::string formula, given, path, temp;  // the text, and the bytes given
    std::vector<std::string> args;
};

class GsatRows : public testing::TestWithParam<Row> {};

TEST_P(GsatRows, StatusLinesAndForm) {
    const Row& row = GetParam();
    if (row.formula != nullptr && std::string(row.formula) == kUnsatMarker) {
        SKIP_WITHOUT_SHARED(kUnsat);
    }
    RowRun run(row);
    const RunResult r = runGsat(run.args, row.input == STDIN ? &run.given : nullptr);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, row.status) << r.out << r.err;
    if (row.input != NONE || row.status != 0) checkForm(r, run.formula, row.name);
    const std::string& where = row.status == 1 ? r.err : r.out;
    for (const std::string& e : row.expected)
        EXPECT_TRUE(anyLineMatches(where, std::regex(e))) << "no line " << e << " in\n" << where;
    for (const std::string& a : row.absent)
        EXPECT_FALSE(anyLineMatches(r.out, std::regex(a))) << "a line " << a << " in\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(Table, GsatRows, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

// Control characters in a file name are printed escaped (\n, \t, \\ for a
// backslash, \xHH for the others) in the c lines, the messages and the run
// table, so that each stays one line and one field.
TEST(GsatProgram, NamesAreEscapedInLinesMessagesAndTheTable) {
    struct Case {
        const char* name;
        const char* shown;
    } cases[] = {
        {"a\nb.cnf", "a\\nb.cnf"},
        {"t\tb.cnf", "t\\tb.cnf"},
        {"back\\slash.cnf", "back\\\\slash.cnf"},
        {"bell\a\r\x7f.cnf", "bell\\x07\\x0d\\x7f.cnf"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.path + "/" + c.name, shown = dir.path + "/" + c.shown;
        const std::string bad = dir.path + "/x" + c.name, badShown = dir.path + "/x" + c.shown;
        for (const auto& [file, text] :
             {std::pair<std::string, const char*>{path, kTwoVars}, {bad, "p cnf 2 1\n1 x 0\n"}}) {
            std::FILE* f = std::fopen(file.c_str(), "w");
            ASSERT_NE(f, nullptr) << c.shown;
            std::fputs(text, f);
            std::fclose(f);
        }
        // The c line naming the file, every line in the competition form.
        RunResult r = runGsat({"-t", "1", path}, nullptr);
        EXPECT_EQ(checkForm(r, kTwoVars, c.shown), "SATISFIABLE");
        EXPECT_TRUE(anyLineMatches(
            r.out,
            std::regex("c file: " + std::regex_replace(shown, std::regex("[\\\\.]"), "\\$&"))))
            << c.shown << "\n"
            << r.out;
        // Messages about the file: each one line.
        const struct {
            std::vector<std::string> args;
            std::string message;
        } errors[] = {
            {{path + ".none"}, "cannot open '" + shown + ".none'."},
            {{bad}, badShown + ":2: bad literal 'x': expected a decimal integer"},
            {{"--runs=2", "--runs-file=" + path + "/t.tsv", path},
             "cannot write '" + shown + "/t.tsv': Not a directory"},
            {{path, "1", path},
             "unexpected argument '" + shown + "' (usage: gsat [OPTION]... [FILE [SEED]])"},
        };
        for (const auto& e : errors) {
            r = runGsat(e.args, nullptr);
            EXPECT_EQ(r.status, 1) << c.shown;
            EXPECT_EQ(r.err, "gsat: error: " + e.message + "\n") << c.shown;
        }
        // The run table: seven fields a row, the file's name escaped.
        const std::string table = dir.path + "/runs.tsv";
        r = runGsat({"--runs=2", "--config=probsat", "-n", "--runs-file=" + table, path}, nullptr);
        EXPECT_EQ(r.status, 10) << c.shown << r.err;
        const std::vector<std::string> rows = lines(testsupport::readFile(table));
        ASSERT_EQ(rows.size(), 3u) << c.shown;
        for (size_t i = 1; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].substr(0, rows[i].find("\tprobsat\t")), shown) << rows[i];
    }
}

// --check-input reads and reports, never searches: after the version line,
// exactly these c lines (the same every time), no s line, status 0 for a
// well-formed input, even an unsatisfiable one; a malformed one ends as a
// search would, with the reader's message and status 1.
TEST(GsatProgram, CheckInputReportsWithoutSearching) {
    const std::string simplifiedNothing =
        "c simplification: 0 variables fixed by unit propagation, 0 pure, 0 clauses and 0 "
        "literals removed";
    const std::string checked = "c check-input: well-formed, not searched";
    const std::string example = testsupport::readFile(kExample);
    struct Case {
        const char* name;
        std::vector<std::string> args;  // "@" stands for the formula's file
        std::string formula;            // given on the standard input without "@"
        std::string (*transform)(const std::string&);
        int status;
        std::vector<std::string> lines;  // after the version line; for status 1, the error
    } cases[] = {
        {"example",
         {"--check-input", "@"},
         example,
         nullptr,
         0,
         {"c file: @", "c variables: 50, clauses: 218", simplifiedNothing, checked}},
        {"gzip on the standard input",
         {"--check-input"},
         example,
         testsupport::gzipOf,
         0,
         {"c file: <stdin>", "c variables: 50, clauses: 218", simplifiedNothing, checked}},
        {"xz file, options after",
         {"@", "--check-input", "-t", "3"},
         example,
         testsupport::xzOf,
         0,
         {"c file: @", "c variables: 50, clauses: 218", simplifiedNothing, checked}},
        {"SATLIB end line, fewer clauses than declared",
         {"--check-input", "-"},
         "c two of three\np cnf 3 3\n1 -2 0\n2 3 0\n%\n0\n",
         nullptr,
         0,
         {"c warning: 2 clause lines for 3 declared clauses: the last 1 is missing (the clause "
          "lines end at line 4)",
          "c note: a '%' line ends the input (line 5); what follows it is not read",
          "c file: <stdin>", "c variables: 3, clauses: 2",
          "c simplification: 0 variables fixed by unit propagation, 2 pure, 2 clauses and 0 "
          "literals removed",
          checked}},
        {"clauses over several lines",
         {"--check-input"},
         "p cnf 3 2\n1\n2 0\n-1 -2\n3 0\n%\n",
         nullptr,
         0,
         {"c note: clauses read as a DIMACS token stream (they do not follow the "
          "one-clause-per-line form)",
          "c note: a '%' line ends the input (line 6); what follows it is not read",
          "c file: <stdin>", "c variables: 3, clauses: 2",
          "c simplification: 0 variables fixed by unit propagation, 2 pure, 2 clauses and 0 "
          "literals removed",
          checked}},
        {"empty clause",
         {"--check-input"},
         "p cnf 2 2\n1 2 0\n0\n",
         nullptr,
         0,
         {"c warning: 1 empty clause line: the formula cannot be satisfied (first: line 3)",
          "c file: <stdin>", "c variables: 2, clauses: 2", simplifiedNothing,
          "c the formula holds an empty clause", checked}},
        {"refuted by unit propagation",
         {"--check-input"},
         "p cnf 2 3\n1 0\n-1 2 0\n-2 0\n",
         nullptr,
         0,
         {"c file: <stdin>", "c variables: 2, clauses: 3",
          "c simplification: 2 variables fixed by unit propagation, 0 pure, 0 clauses and 0 "
          "literals removed",
          "c unit propagation derives an empty clause", checked}},
        {"no clause",
         {"--check-input"},
         "p cnf 3 0\n",
         nullptr,
         0,
         {"c file: <stdin>", "c variables: 3, clauses: 0", simplifiedNothing, checked}},
        {"quiet: the status alone", {"--check-input", "-q"}, example, nullptr, 0, {}},
        {"bad literal",
         {"--check-input"},
         "p cnf 2 1\n1 x 0\n",
         nullptr,
         1,
         {"gsat: error: <stdin>:2: bad literal 'x': expected a decimal integer"}},
        {"bad literal, quiet",
         {"--check-input", "-q"},
         "p cnf 2 1\n1 x 0\n",
         nullptr,
         1,
         {"gsat: error: <stdin>:2: bad literal 'x': expected a decimal integer"}},
        {"more clauses than declared",
         {"--check-input", "@"},
         "p cnf 2 1\n1 0\n2 0\n",
         nullptr,
         1,
         {"gsat: error: @:3: more clause lines than the 1 declared clause: '2 0'"}},
        {"no problem line",
         {"--check-input"},
         "c nothing\n",
         nullptr,
         1,
         {"gsat: error: <stdin>: no problem line ('p cnf <variables> <clauses>'): nothing to "
          "search"}},
        {"truncated gzip",
         {"--check-input"},
         example,
         [](const std::string& t) {
             const std::string z = testsupport::gzipOf(t);
             return z.substr(0, z.size() / 2);
         },
         1,
         {"gsat: error: <stdin>: truncated gzip file: the compressed data ends early"}},
    };
    for (const Case& c : cases) {
        const std::string given = c.transform != nullptr ? c.transform(c.formula) : c.formula;
        const bool fromFile = std::find(c.args.begin(), c.args.end(), "@") != c.args.end();
        const std::string path = fromFile ? testsupport::writeTempFile(given) : "";
        auto withPath = [&path](std::string text) {
            for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, path);
            return text;
        };
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(withPath(a));
        const RunResult r = runGsat(args, fromFile ? nullptr : &given);
        ASSERT_FALSE(r.timedOut) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out << r.err;
        std::vector<std::string> out = lines(r.out);
        const bool quiet = std::find(args.begin(), args.end(), "-q") != args.end();
        if (!quiet) {
            ASSERT_FALSE(out.empty()) << c.name;
            EXPECT_TRUE(std::regex_match(out[0], std::regex("c gsat [0-9]+\\.[0-9]+\\.[0-9]+ .*")))
                << c.name << ": " << out[0];
            out.erase(out.begin());
        }
        std::vector<std::string> expected;
        for (const std::string& line : c.lines) expected.push_back(withPath(line));
        if (c.status == 1) {
            EXPECT_EQ(out, std::vector<std::string>{}) << c.name;
            EXPECT_EQ(lines(r.err), expected) << c.name;
            // The message a search of the same input gives.
            std::vector<std::string> searching;
            for (const std::string& a : args)
                if (a != "--check-input") searching.push_back(a);
            const RunResult s = runGsat(searching, fromFile ? nullptr : &given);
            EXPECT_EQ(s.status, 1) << c.name;
            EXPECT_EQ(s.err, r.err) << c.name;
        } else {
            EXPECT_EQ(out, expected) << c.name;
            EXPECT_EQ(r.err, "") << c.name;
        }
        if (fromFile) std::remove(path.c_str());
    }
}

// A failed write of the standard output (but to a closed pipe, below) is an
// error, never a success.
TEST(GsatProgram, FailedWritesAreErrors) {
    for (const char* where : {"/dev/full", kClosed}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{kExample}, {"--help"}, {"-q", kExample}}) {
            const RunResult r = runGsat(args, nullptr, where);
            EXPECT_EQ(r.status, 1) << where << " " << args[0];
            EXPECT_TRUE(std::regex_match(
                r.err, std::regex("gsat: error: cannot write the standard output: [^\n]+\n")))
                << where << " " << args[0] << ": " << r.err;
        }
    }
}

// How the reader of gsat's standard output (a pipe) goes away, and how the
// child inherits SIGPIPE.
enum class Reader { GONE_AT_START, AFTER_FIRST_LINE };
enum class Inherited { DEFAULT, IGNORED, BLOCKED };

struct PipeRun {
    int status = 0;  // the wait status
    std::string err;
    std::string firstLine;
};

PipeRun runIntoClosedPipe(const std::vector<std::string>& args, Reader reader,
                          Inherited inherited) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    if (reader == Reader::GONE_AT_START) close(out[0]);
    const pid_t pid = fork();
    if (pid == 0) {
        if (inherited == Inherited::IGNORED) signal(SIGPIPE, SIG_IGN);
        if (inherited == Inherited::DEFAULT) signal(SIGPIPE, SIG_DFL);
        if (inherited == Inherited::BLOCKED) {
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            sigprocmask(SIG_BLOCK, &pipeSignal, nullptr);
        }
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (reader == Reader::AFTER_FIRST_LINE) close(out[0]);
        close(out[1]);
        close(err[0]);
        close(err[1]);
        std::vector<std::string> words{GSAT_BIN};
        words.insert(words.end(), args.begin(), args.end());
        testsupport::execOrExit(words);
    }
    close(out[1]);
    close(err[1]);
    PipeRun r;
    if (reader == Reader::AFTER_FIRST_LINE) {
        // As `head -n 1` does: one line read, then the pipe closed.
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') r.firstLine += c;
        close(out[0]);
    }
    char buf[4096];
    for (ssize_t got; (got = read(err[0], buf, sizeof buf)) > 0;)
        r.err.append(buf, static_cast<size_t>(got));
    close(err[0]);
    waitpid(pid, &r.status, 0);
    return r;
}

// A reader that goes away ends gsat as it ends a filter: quietly, killed by
// SIGPIPE (status 141 in the shell), however SIGPIPE was inherited. The
// output here (1.5 MB of v lines) is more than a pipe holds, so the pipe's
// end is always met.
TEST(GsatProgram, ClosedPipeEndsBySigpipe) {
    const std::string big = testsupport::writeTempFile("p cnf 200000 0\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Reader reader;
        Inherited inherited;
    } cases[] = {
        {"help, no reader", {"--help"}, Reader::GONE_AT_START, Inherited::IGNORED},
        {"solved, no reader", {kExample}, Reader::GONE_AT_START, Inherited::DEFAULT},
        {"quiet, no reader", {"-q", kExample}, Reader::GONE_AT_START, Inherited::BLOCKED},
        {"head -1", {big}, Reader::AFTER_FIRST_LINE, Inherited::IGNORED},
        {"head -1, blocked", {"-t", "2", big}, Reader::AFTER_FIRST_LINE, Inherited::BLOCKED},
        {"head -1, default", {big}, Reader::AFTER_FIRST_LINE, Inherited::DEFAULT},
    };
    for (const Case& c : cases) {
        const PipeRun r = runIntoClosedPipe(c.args, c.reader, c.inherited);
        EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGPIPE)
            << c.name << ": wait status " << r.status << ", " << r.err;
        EXPECT_EQ(r.err, "") << c.name;
        if (c.reader == Reader::AFTER_FIRST_LINE) {
            EXPECT_TRUE(std::regex_match(r.firstLine, std::regex("c gsat [0-9.]+ .*"))) << c.name;
        }
    }
    std::remove(big.c_str());
}

// With one worker and a seed, two runs print the same lines but for the time
// and rate figures.
TEST(GsatProgram, ReproducibleWithOneWorkerAndASeed) {
    const std::regex measured(
        "c (flips per second|load time|simplification time|search time|peak memory): .*");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-t", "1", "--seed=5", kExample},
          {"-t", "1", kExample, "5", "--heuristic=walksat-skc"},
          {"-t", "1", "--seed=5", "--flips=200k", "--try-flips=30k", kUnsat}}) {
        SKIP_WITHOUT_SHARED(args.back());
        std::vector<std::string> kept[2];
        for (auto& k : kept) {
            const RunResult r = runGsat(args, nullptr);
            ASSERT_NE(checkForm(r, testsupport::readFile(args[3] == kUnsat ? kUnsat : kExample),
                                args.back()),
                      "");
            for (const std::string& line : lines(r.out))
                if (!std::regex_match(line, measured)) k.push_back(line);
        }
        EXPECT_EQ(kept[0], kept[1]) << args.back();
        EXPECT_GT(kept[0].size(), 8u);
    }
}

// With --deterministic and a seed, the runs of several workers print the same
// lines but for the time and rate figures, also when the workers share one CPU
// (taskset, where it is installed), which orders their work quite otherwise.
TEST(GsatProgram, ReproducibleWithDeterministicWorkers) {
    const std::regex measured(
        "c (flips per second|load time|simplification time|search time|peak memory): .*");
    const std::string taskset = "/usr/bin/taskset";
    const bool canPin = access(taskset.c_str(), X_OK) == 0;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-t", "4", "--seed=3", "--deterministic",
                                   testsupport::sharedInstance("uf250-01.cnf")},
          {"-t", "3", "--deterministic=1", "--seed=8",
           testsupport::sharedInstance("flat200-1.cnf")},
          {"-t", "4", "--deterministic", "--flips=60k", kUnsat}}) {
        SKIP_WITHOUT_SHARED(args.back());
        const std::string text = testsupport::readFile(args.back());
        std::vector<std::vector<std::string>> kept;
        for (int run = 0; run < 3; ++run) {
            std::vector<std::string> pinned = {"-c", "0", GSAT_BIN};
            pinned.insert(pinned.end(), args.begin(), args.end());
            const RunResult r =
                run == 2 && canPin
                    ? testsupport::runWith(taskset, pinned, kTimeout, testsupport::StandardInput())
                    : runGsat(args, nullptr);
            ASSERT_NE(checkForm(r, text, args.back()), "") << r.err;
            kept.emplace_back();
            for (const std::string& line : lines(r.out))
                if (!std::regex_match(line, measured)) kept.back().push_back(line);
        }
        EXPECT_EQ(kept[0], kept[1]) << args.back();
        EXPECT_EQ(kept[0], kept[2]) << args.back() << (canPin ? " on one CPU" : "");
        EXPECT_GT(kept[0].size(), 8u);
    }
}

// GSAT_TIME_LIMIT and GSAT_FLIP_LIMIT are the defaults of a library client's
// handle, not gsat's: with limits there that would end the run at once, gsat
// makes the same search as without them.
TEST(GsatProgram, IgnoresTheLibrarysLimitVariables) {
    const std::vector<std::string> args = {"-t", "1", "--seed=5", kExample};
    const RunResult plain = runGsat(args, nullptr);
    setenv("GSAT_TIME_LIMIT", "0.000001", 1);
    setenv("GSAT_FLIP_LIMIT", "1", 1);
    const RunResult limited = runGsat(args, nullptr);
    unsetenv("GSAT_TIME_LIMIT");
    unsetenv("GSAT_FLIP_LIMIT");
    const std::string formula = testsupport::readFile(kExample);
    EXPECT_EQ(checkForm(plain, formula, "without the variables"), "SATISFIABLE");
    EXPECT_EQ(checkForm(limited, formula, "with the variables"), "SATISFIABLE");
    const std::regex flips("c flips: [0-9]+");
    std::smatch a, b;
    ASSERT_TRUE(std::regex_search(plain.out, a, flips)) << plain.out;
    ASSERT_TRUE(std::regex_search(limited.out, b, flips)) << limited.out;
    EXPECT_EQ(a.str(), b.str());
    EXPECT_NE(a.str(), "c flips: 1");
}

// SIGINT and SIGTERM end the search with s UNKNOWN and the statistics, and
// then the process as the first signal would (never a success status); so do
// two SIGINTs back to back, as `timeout -s INT` sends them (to the program,
// then to its process group); and a SIGINT the deterministic race.
TEST(GsatProgram, StopSignalsEndWithUnknown) {
    SKIP_WITHOUT_SHARED(kUnsat);
    const std::vector<std::string> race = {GSAT_BIN, "-t", "2", "-v", kUnsat};
    const struct {
        std::vector<int> signals;
        std::vector<std::string> args;
    } cases[] = {{{SIGINT}, race},
                 {{SIGTERM}, race},
                 {{SIGINT, SIGINT}, race},
                 {{SIGTERM, SIGINT}, race},
                 {{SIGINT}, {GSAT_BIN, "-t", "3", "--deterministic", "-v", kUnsat}}};
    for (const auto& [signals, args] : cases) {
        // Signalled once searching: after the first progress line.
        testsupport::Child child(args);
        ASSERT_TRUE(child.waitForOutput("c progress: ", kTimeout));
        for (int sig : signals) child.signal(sig);
        const RunResult r = child.finish(kTimeout);
        ASSERT_FALSE(r.timedOut);
        // Two signals sent at once may be taken in either order.
        const int first = r.status == 128 + signals.back() ? signals.back() : signals.front();
        EXPECT_EQ(checkForm(r, testsupport::readFile(kUnsat), "signal", 128 + first), "UNKNOWN");
        for (const char* stat :
             {"c progress: [0-9]+\\.[0-9] s, fewest false clauses [1-9][0-9]*, flips [1-9][0-9]*, "
              "flips/s [1-9][0-9]*",
              "c fewest false clauses: [1-9][0-9]*", "c flips: [1-9][0-9]*",
              "c search time: [0-9.]+ s"})
            EXPECT_TRUE(anyLineMatches(r.out, std::regex(stat))) << stat << "\n" << r.out;
    }
}

// Waits for the child, killing it after `seconds`; its wait status, or -1
// when it had to be killed.
int waitBounded(pid_t pid, double seconds) {
    int status = 0;
    for (int k = 0; k < static_cast<int>(seconds * 100); ++k) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Writing a model into a pipe nobody reads, the program cannot end on a stop
// (the answer is under way): the first SIGINT is noted, and so is a second
// one soon after it (one user action can send two: `timeout -s INT` signals
// the program, then its process group); a SIGINT a second or more after the
// first ends the process at once.
TEST(GsatProgram, SecondInterruptEndsAtOnce) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer defers a signal raised inside a handler until the next
    // call it intercepts; the program, blocked in a restarted write of the
    // standard output, would never see it.
    GTEST_SKIP() << "ThreadSanitizer defers the re-raised signal";
#endif
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        execl(GSAT_BIN, GSAT_BIN, "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    // Satisfied by unit propagation: a model of 300000 variables, far more
    // than the pipe holds.
    const std::string formula = "p cnf 300000 1\n1 0\n";
    ASSERT_EQ(write(in[1], formula.data(), formula.size()), static_cast<ssize_t>(formula.size()));
    close(in[1]);
    // The pipe full: the program waits to write the rest of its answer.
    int held = 0;
    for (int i = 0; i < 3000 && held < 60000; ++i) {
        usleep(10000);
        ASSERT_EQ(ioctl(out[0], FIONREAD, &held), 0);
    }
    ASSERT_GE(held, 60000) << "the answer does not fill the pipe";
    kill(pid, SIGINT);
    int status = 0;
    usleep(200000);
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended on the first SIGINT";
    kill(pid, SIGINT);
    usleep(200000);
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended on a SIGINT 0.2 s after the first";
    usleep(1300000);
    kill(pid, SIGINT);
    status = waitBounded(pid, kTimeout);
    EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    close(out[0]);
}

// A standard input that never ends, cut while it is read: by a stop signal,
// or by the time limit (counted from the start of the process). The program
// ends as a stopped search does: the statistics so far, s UNKNOWN and its
// status. (How soon is the stage-stop benchmark's business.)
TEST(GsatProgram, StopEndsTheReading) {
    struct Case {
        const char* what;
        const char* limit;  // --time-limit, or null: a signal
        int signal;
    };
    for (const Case& c : {Case{"SIGINT", nullptr, SIGINT}, Case{"SIGTERM", nullptr, SIGTERM},
                          Case{"time limit", "--time-limit=0.3", 0}}) {
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
            if (c.limit != nullptr)
                execl(GSAT_BIN, GSAT_BIN, c.limit, "-", static_cast<char*>(nullptr));
            else
                execl(GSAT_BIN, GSAT_BIN, "-", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        // A formula that keeps coming: its problem line and a first clause.
        ASSERT_EQ(write(in[1], "p cnf 3 2\n1 2 0\n", 16), 16);
        std::string text;
        char buf[4096];
        while (text.find('\n') == std::string::npos) {
            const ssize_t got = read(out[0], buf, sizeof buf);
            ASSERT_GT(got, 0);
            text.append(buf, static_cast<size_t>(got));
        }
        if (c.signal != 0) {
            usleep(100000);
            kill(pid, c.signal);
        }
        for (ssize_t got; (got = read(out[0], buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<size_t>(got));
        const int status = waitBounded(pid, kTimeout);
        close(in[1]);
        close(out[0]);
        ASSERT_NE(status, -1) << c.what;
        // After the output, a signal ends gsat as it would have; a limit with 0.
        if (c.signal != 0)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.what << status;
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what << status;
        EXPECT_NE(text.find("\nc flips: 0\n"), std::string::npos) << c.what << ":\n" << text;
        EXPECT_NE(text.find("\nc load time: "), std::string::npos) << c.what;
        EXPECT_EQ(text.substr(text.size() - 10), "s UNKNOWN\n") << c.what << ":\n" << text;
        EXPECT_EQ(text.find("variables:"), std::string::npos) << c.what << ": not read whole";
    }
}

// The time limit counts from the start of the process: a formula that takes
// half a second to arrive leaves the search only the rest of the limit.
TEST(GsatProgram, TimeLimitCountsTheLoading) {
    SKIP_WITHOUT_SHARED(kUnsat);
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        execl(GSAT_BIN, GSAT_BIN, "--time-limit=0.8", "-t", "1", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    const std::string formula = testsupport::readFile(kUnsat);
    const size_t half = formula.size() / 2;
    // The version line comes before the reading: from then on the program's
    // clock runs, however long the process took to start.
    std::string text;
    char buf[4096];
    while (text.find('\n') == std::string::npos) {
        const ssize_t got = read(out[0], buf, sizeof buf);
        ASSERT_GT(got, 0);
        text.append(buf, static_cast<size_t>(got));
    }
    ASSERT_EQ(write(in[1], formula.data(), half), static_cast<ssize_t>(half));
    usleep(500000);
    ASSERT_EQ(write(in[1], formula.data() + half, formula.size() - half),
              static_cast<ssize_t>(formula.size() - half));
    close(in[1]);
    for (ssize_t got; (got = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(got));
    close(out[0]);
    const int status = waitBounded(pid, kTimeout);
    ASSERT_NE(status, -1);
    RunResult r;
    r.status = WEXITSTATUS(status);
    r.out = text;
    EXPECT_EQ(checkForm(r, formula, "time limit"), "UNKNOWN");
    std::smatch load, search;
    ASSERT_TRUE(std::regex_search(text, load, std::regex("c load time: ([0-9.]+) s")));
    ASSERT_TRUE(std::regex_search(text, search, std::regex("c search time: ([0-9.]+) s")));
    EXPECT_GE(std::stod(load[1]), 0.5);
    // Counted from the start of the process: a limit counted from the search
    // would give at least 0.5 + 0.8 s. (How close to the limit the run ends is
    // a benchmark's business, not this test's: the margin absorbs a busy machine.)
    EXPECT_LT(std::stod(load[1]) + std::stod(search[1]), 0.5 + 0.8) << text;
}

}  // namespace
