// End-to-end runs of gsat-parallel: the program is started as a subprocess
// and its exit status and output are checked together.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WitnessAssertion.h"

#ifndef GSAT_PARALLEL_BIN
#error "GSAT_PARALLEL_BIN must name the gsat-parallel binary"
#endif
#ifndef GSAT_SEQUENTIAL_BIN
#error "GSAT_SEQUENTIAL_BIN must name the gsat-sequential binary"
#endif

namespace {

using testsupport::RunResult;

// Generous: every run below ends by itself well within a second or two.
constexpr double kTimeout = 30.0;

RunResult runParallel(const std::vector<std::string>& options, double timeout = kTimeout) {
    std::vector<std::string> args{GSAT_PARALLEL_BIN};
    args.insert(args.end(), options.begin(), options.end());
    return testsupport::runProgram(args, timeout);
}

std::string data(const char* name) {
    return testsupport::dataPath(name);
}

const std::string kUsage =
    std::string("usage: ") + GSAT_PARALLEL_BIN +
    " -i file.cnf [-t int] [-s] [-m int]\n"
    "\t-i CNF file to solve\n"
    "\t-t Number of threads to use\n"
    "\t-s Silent mode\n"
    "\t-m Max iteration number\n"
    "\t-r Random seed: worker i seeds its engines with seed + i\n"
    "\t-w Print the satisfying assignment\n"
    "\t-T Time limit in seconds\n"
    "\t-- Pass the arguments that follow to every worker's solver (see gsat-sequential)\n";

const std::string kRule = std::string(89, '-') + "\n";
const std::string kCyan = "\033[36m", kGreen = "\033[32m", kRed = "\033[31m", kYellow = "\033[33m",
                  kReset = "\033[0m";

// A temporary formula file, removed when the test is done with it.
struct TempFile {
    explicit TempFile(const std::string& contents) : path(testsupport::writeTempFile(contents)) {}
    ~TempFile() { std::remove(path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    std::string path;
};

// A printf field of at least `width` characters holding an unsigned number,
// right-aligned: exactly width - k blanks before k digits, or more digits.
std::string fieldPattern(int width) {
    std::string p = "(";
    for (int digits = 1; digits < width; ++digits)
        p += std::string(static_cast<size_t>(width - digits), ' ') + "[0-9]{" +
             std::to_string(digits) + "}|";
    return p + "[0-9]{" + std::to_string(width) + ",})";
}

const std::string kProgressPattern = "c \\[thread:" + fieldPattern(2) +
                                     "\\]\\[iteration:" + fieldPattern(4) +
                                     "\\]\\[fill:([0-9]+)\\]\\[heuristic:([0-9]+)\\]"
                                     "Satisfied clauses \\(begin: ([0-9]+)\\)\\(end:([0-9]+)\\)";
const std::regex kProgressLine(kProgressPattern);
const std::string kTimePattern = "c real time : ([0-9]+\\.[0-9]{4}) seconds\n";
// The result blocks after the rule (the escape codes are plain characters).
const std::regex kWinBlock("\033\\[32ms SATISFIABLE\n\033\\[0m\033\\[33m(" + kProgressPattern +
                           ")\n" + kTimePattern + "\033\\[0m");
const std::regex kLossBlock("\033\\[31mNOT FOUND\n\033\\[0m\033\\[33m" + kTimePattern +
                            "\033\\[0m");
const std::regex kReaderNote("c (note|warning): .*");

struct Try {
    unsigned thread, iteration, fill, heuristic, begin, end;
};

// What a try did, without the worker and the line format.
struct Choice {
    unsigned fill, heuristic, begin, end;
    bool operator==(const Choice& o) const {
        return fill == o.fill && heuristic == o.heuristic && begin == o.begin && end == o.end;
    }
};

std::ostream& operator<<(std::ostream& os, const Choice& c) {
    return os << "{fill " << c.fill << ", heuristic " << c.heuristic << ", " << c.begin << ", "
              << c.end << "}";
}

Try tryOf(const std::smatch& m, size_t first) {
    auto at = [&](size_t k) { return static_cast<unsigned>(std::stoul(m[first + k].str())); };
    return {at(0), at(1), at(2), at(3), at(4), at(5)};
}

// The standard output of a run that loaded its file, taken apart; `error`
// tells what does not follow the expected layout.
struct ParallelRun {
    std::string error;
    std::vector<std::string> notes;
    unsigned nbThreads = 0, nbVariables = 0, nbClauses = 0;
    std::vector<Try> tries;                  // in output order, colour codes removed
    std::vector<std::string> progressLines;  // the same, as text
    size_t cyanLines = 0;                    // success lines printed in cyan
    bool won = false;
    std::string winnerLine;  // verbose mode
    Try winner{};
    double seconds = -1;  // verbose mode
    std::string witness;  // the "v " lines, with their line feeds

    // Each worker's tries, in order.
    std::map<unsigned, std::vector<Choice>> byThread() const {
        std::map<unsigned, std::vector<Choice>> out;
        for (const Try& t : tries) out[t.thread].push_back({t.fill, t.heuristic, t.begin, t.end});
        return out;
    }
};

// Reads the notes and the three count lines from the start of `text`;
// returns where the rest begins, or npos after setting run.error.
size_t parseHead(const std::string& text, ParallelRun& run) {
    size_t pos = 0;
    auto nextLine = [&](std::string& line) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) return false;
        line = text.substr(pos, nl - pos);
        pos = nl + 1;
        return true;
    };
    std::string line;
    std::smatch m;
    while (true) {
        size_t start = pos;
        if (!nextLine(line)) break;
        if (!std::regex_match(line, kReaderNote)) {
            pos = start;
            break;
        }
        run.notes.push_back(line);
    }
    const char* names[] = {"c nbThreads: ", "c nbVariables: ", "c nbClauses: "};
    unsigned* values[] = {&run.nbThreads, &run.nbVariables, &run.nbClauses};
    static const std::regex number("[0-9]+");
    for (int k = 0; k < 3; ++k) {
        if (!nextLine(line) || line.rfind(names[k], 0) != 0 ||
            !std::regex_match(line.substr(std::strlen(names[k])), number)) {
            run.error = std::string("no '") + names[k] + "' line";
            return std::string::npos;
        }
        *values[k] = static_cast<unsigned>(std::stoul(line.substr(std::strlen(names[k]))));
    }
    return pos;
}

bool solvedTry(const Try& t, unsigned nbClauses) {
    return t.begin == nbClauses || t.end == nbClauses;
}

ParallelRun parseVerbose(const std::string& out) {
    ParallelRun run;
    size_t pos = parseHead(out, run);
    if (pos == std::string::npos) return run;
    size_t rule = out.find(kRule, pos);
    if (rule == std::string::npos) {
        run.error = "no rule";
        return run;
    }
    // The progress section: whole lines; success lines wrapped in cyan.
    std::string section = out.substr(pos, rule - pos);
    size_t resets = 0;
    for (const std::string* code : {&kCyan, &kReset}) {
        for (size_t at; (at = section.find(*code)) != std::string::npos;) {
            section.erase(at, code->size());
            (code == &kCyan ? run.cyanLines : resets) += 1;
        }
    }
    if (resets != run.cyanLines) {
        run.error = "unbalanced colour codes in the progress lines";
        return run;
    }
    if (!section.empty() && section.back() != '\n') {
        run.error = "the rule does not start a line";
        return run;
    }
    std::smatch m;
    for (const std::string& line : testsupport::lines(section)) {
        if (!std::regex_match(line, m, kProgressLine)) {
            run.error = "not a progress line: '" + line + "'";
            return run;
        }
        run.tries.push_back(tryOf(m, 1));
        run.progressLines.push_back(line);
    }
    size_t solved =
        static_cast<size_t>(std::count_if(run.tries.begin(), run.tries.end(), [&](const Try& t) {
            return solvedTry(t, run.nbClauses);
        }));
    if (solved != run.cyanLines) {
        run.error = std::to_string(solved) + " successful tries, " + std::to_string(run.cyanLines) +
                    " in cyan";
        return run;
    }
    std::string tail = out.substr(rule + kRule.size());
    if (std::regex_search(tail, m, kWinBlock, std::regex_constants::match_continuous)) {
        run.won = true;
        run.winnerLine = m[1];
        run.winner = tryOf(m, 2);
        run.seconds = std::stod(m[8]);
    } else if (std::regex_search(tail, m, kLossBlock, std::regex_constants::match_continuous)) {
        run.seconds = std::stod(m[1]);
    } else {
        run.error = "no result block after the rule: '" + tail + "'";
        return run;
    }
    std::string rest = tail.substr(static_cast<size_t>(m.length(0)));
    if (!rest.empty()) {
        // Only an assignment may follow, after a line feed ending the block.
        if (!run.won || rest[0] != '\n') {
            run.error = "unexpected text after the result block: '" + rest + "'";
            return run;
        }
        run.witness = rest.substr(1);
    }
    return run;
}

ParallelRun parseSilent(const std::string& out) {
    ParallelRun run;
    size_t pos = parseHead(out, run);
    if (pos == std::string::npos) return run;
    std::string rest = out.substr(pos);
    if (rest.rfind("s SATISFIABLE\n", 0) == 0) {
        run.won = true;
        run.witness = rest.substr(14);
    } else if (rest == "s NOT FOUND\n") {
    } else {
        run.error = "no status line, or unexpected text: '" + rest + "'";
    }
    return run;
}

// A run checked as a whole: verbose or silent layout, the tries of each
// worker numbered 1, 2, ..., and a winner only when a try succeeded.
::testing::AssertionResult wellFormed(const ParallelRun& run, const std::string& out) {
    if (!run.error.empty())
        return ::testing::AssertionFailure() << run.error << "\n" << out.substr(0, 3000);
    std::map<unsigned, unsigned> last;
    for (const Try& t : run.tries) {
        if (t.thread >= run.nbThreads)
            return ::testing::AssertionFailure()
                   << "thread " << t.thread << " of " << run.nbThreads;
        if (t.iteration != ++last[t.thread])
            return ::testing::AssertionFailure() << "thread " << t.thread << ": try "
                                                 << last[t.thread] << " numbered " << t.iteration;
        if (t.fill > 5 || t.heuristic > 8 || t.begin > run.nbClauses || t.end > run.nbClauses)
            return ::testing::AssertionFailure() << "impossible try in " << out.substr(0, 3000);
    }
    if (run.won && !run.winnerLine.empty()) {
        if (!solvedTry(run.winner, run.nbClauses))
            return ::testing::AssertionFailure()
                   << "the winner's try left clauses false: " << run.winnerLine;
        if (std::find(run.progressLines.begin(), run.progressLines.end(), run.winnerLine) ==
            run.progressLines.end())
            return ::testing::AssertionFailure()
                   << "the winner's line is not among the progress lines";
    }
    if (!run.won && run.cyanLines != 0)
        return ::testing::AssertionFailure() << "a success line in a run without winner";
    return ::testing::AssertionSuccess();
}

std::string countLines(int threads, int vars, int clauses) {
    return "c nbThreads: " + std::to_string(threads) + "\nc nbVariables: " + std::to_string(vars) +
           "\nc nbClauses: " + std::to_string(clauses) + "\n";
}

// The reader's note on ii8a1.cnf, whose clauses span several lines.
const std::string kStreamNote =
    "c note: clauses read as a DIMACS token stream (they do not follow the one-clause-per-line "
    "form)\n";

std::string nameOf(const char* text) {
    std::string s;
    for (const char* p = text; *p != '\0' && *p != '.'; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) s += *p;
    return s;
}

// ---------------------------------------------------------------------------
// Command lines that print the usage text.

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* before;  // pattern of what comes before the usage text on stderr
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class ParallelUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ParallelUsageTest, UsageOnStandardErrorAndStatusOne) {
    const UsageCase& c = GetParam();
    RunResult r = runParallel(c.args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    ASSERT_GE(r.err.size(), kUsage.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - kUsage.size()), kUsage);
    std::string before = r.err.substr(0, r.err.size() - kUsage.size());
    EXPECT_TRUE(std::regex_match(before, std::regex(c.before))) << "'" << before << "'";
}

const std::string kFile = testsupport::dataPath("uf20-01.cnf");

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ParallelUsageTest,
    ::testing::Values(
        UsageCase{"NoArguments", {}, ""}, UsageCase{"NoInputFile", {"-t", "2", "-s"}, ""},
        UsageCase{"InputWithoutFile", {"-i"}, ".*: option requires an argument -- 'i'\n"},
        UsageCase{"UnknownOption", {"-i", kFile, "-x"}, ".*: invalid option -- 'x'\n"},
        UsageCase{"SolverOptionBeforeSeparator",
                  {"-i", kFile, "--flip_max", "3"},
                  ".*: invalid option -- '-'\n"},
        UsageCase{"ZeroThreads",
                  {"-i", kFile, "-t", "0"},
                  "the number of threads \\(-t\\) must be from 1 to 4096\n"},
        UsageCase{"NegativeThreads",
                  {"-i", kFile, "-t", "-3"},
                  "the number of threads \\(-t\\) must be from 1 to 4096\n"},
        UsageCase{"TooManyThreads",
                  {"-i", kFile, "-t", "99999999999"},
                  "the number of threads \\(-t\\) must be from 1 to 4096\n"},
        UsageCase{"NonNumericThreads",
                  {"-i", kFile, "-t", "abc"},
                  "the number of threads \\(-t\\) must be from 1 to 4096\n"},
        UsageCase{"SeedNotANumber", {"-i", kFile, "-r", "x"}, "bad value 'x' for -r: [^\n]*\n"},
        UsageCase{"SeedNegative", {"-i", kFile, "-r", "-1"}, "bad value '-1' for -r: [^\n]*\n"},
        UsageCase{"SeedTooLarge",
                  {"-i", kFile, "-r", "4294967296"},
                  "bad value '4294967296' for -r: [^\n]*\n"},
        UsageCase{"TimeLimitZero", {"-i", kFile, "-T", "0"}, "bad value '0' for -T: [^\n]*\n"},
        UsageCase{
            "TimeLimitNegative", {"-i", kFile, "-T", "-2"}, "bad value '-2' for -T: [^\n]*\n"},
        UsageCase{"TimeLimitNotANumber",
                  {"-i", kFile, "-T", "soon"},
                  "bad value 'soon' for -T: [^\n]*\n"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Silent mode: the count lines and the status line, nothing else.

struct SilentCase {
    const char* name;
    std::vector<std::string> args;
    std::string expected;
};

void PrintTo(const SilentCase& c, std::ostream* os) {
    *os << c.name;
}

class ParallelSilentTest : public ::testing::TestWithParam<SilentCase> {};

TEST_P(ParallelSilentTest, CountLinesAndStatusOnly) {
    const SilentCase& c = GetParam();
    RunResult r = runParallel(c.args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ParallelSilentTest,
    ::testing::Values(
        SilentCase{"Solved",
                   {"-s", "-i", kFile, "-t", "3", "-r", "1"},
                   countLines(3, 21, 91) + "s SATISFIABLE\n"},
        SilentCase{"SolvedMultiLineClauses",
                   {"-i", testsupport::dataPath("ii8a1.cnf"), "-s", "-t", "2", "-r", "4"},
                   kStreamNote + countLines(2, 67, 186) + "s SATISFIABLE\n"},
        SilentCase{"TryLimit",
                   {"-s", "-i", testsupport::dataPath("uuf50-01.cnf"), "-t", "2", "-m", "3", "-w"},
                   countLines(2, 51, 218) + "s NOT FOUND\n"},
        SilentCase{"NegativeTryLimit",
                   {"-s", "-i", testsupport::dataPath("uuf50-01.cnf"), "-t", "2", "-m", "-1"},
                   countLines(2, 51, 218) + "s NOT FOUND\n"},
        // Options after a stray word still take effect.
        SilentCase{"StrayWord",
                   {"-i", kFile, "stray", "-t", "3", "-s", "-r", "1"},
                   countLines(3, 21, 91) + "s SATISFIABLE\n"},
        SilentCase{"DefaultThreadCount",
                   {"-s", "-i", kFile, "-r", "2"},
                   countLines(4, 21, 91) + "s SATISFIABLE\n"}),
    [](const ::testing::TestParamInfo<SilentCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Verbose runs that find a solution.

struct VerboseSolvedCase {
    const char* file;
    int threads;
    const char* seed;
    unsigned nbVariables, nbClauses;
};

void PrintTo(const VerboseSolvedCase& c, std::ostream* os) {
    *os << c.file;
}

class ParallelVerboseSolvedTest : public ::testing::TestWithParam<VerboseSolvedCase> {};

TEST_P(ParallelVerboseSolvedTest, ProgressRuleAndWinnerBlock) {
    const VerboseSolvedCase& c = GetParam();
    RunResult r = runParallel({"-i", data(c.file), "-t", std::to_string(c.threads), "-r", c.seed,
                               "--", "--flip_max", "20"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    ParallelRun run = parseVerbose(r.out);
    ASSERT_TRUE(wellFormed(run, r.out));
    EXPECT_EQ(run.nbThreads, static_cast<unsigned>(c.threads));
    EXPECT_EQ(run.nbVariables, c.nbVariables);
    EXPECT_EQ(run.nbClauses, c.nbClauses);
    EXPECT_TRUE(run.won);
    EXPECT_GE(run.cyanLines, 1u);
    EXPECT_EQ(run.witness, "");
}

INSTANTIATE_TEST_SUITE_P(Files, ParallelVerboseSolvedTest,
                         ::testing::Values(VerboseSolvedCase{"uf20-01.cnf", 1, "3", 21, 91},
                                           VerboseSolvedCase{"uf20-02.cnf", 2, "5", 21, 91},
                                           VerboseSolvedCase{"uf20-03.cnf", 4, "8", 21, 91},
                                           VerboseSolvedCase{"ii8a1.cnf", 3, "1", 67, 186}),
                         [](const ::testing::TestParamInfo<VerboseSolvedCase>& info) {
                             return nameOf(info.param.file) + "Threads" +
                                    std::to_string(info.param.threads);
                         });

TEST(ParallelProgramTest, SingleWorkerIsThreadZero) {
    RunResult r = runParallel({"-i", kFile, "-t", "1", "-r", "2", "--", "--flip_max", "10"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    ParallelRun run = parseVerbose(r.out);
    ASSERT_TRUE(wellFormed(run, r.out));
    ASSERT_FALSE(run.tries.empty());
    for (const std::string& line : run.progressLines)
        EXPECT_EQ(line.rfind("c [thread: 0][iteration:", 0), 0u) << line;
    EXPECT_TRUE(run.won);
    EXPECT_EQ(run.winner.thread, 0u);
    // The winner is the last try of the only worker.
    EXPECT_EQ(run.winnerLine, run.progressLines.back());
}

// ---------------------------------------------------------------------------
// Try limits on a formula no try satisfies.

struct TryLimitCase {
    int threads;
    int tries;
};

void PrintTo(const TryLimitCase& c, std::ostream* os) {
    *os << "-t " << c.threads << " -m " << c.tries;
}

class ParallelTryLimitTest : public ::testing::TestWithParam<TryLimitCase> {};

TEST_P(ParallelTryLimitTest, EachWorkerRunsExactlyThatManyTries) {
    const TryLimitCase& c = GetParam();
    RunResult r = runParallel({"-i", data("uuf50-01.cnf"), "-t", std::to_string(c.threads), "-m",
                               std::to_string(c.tries), "-w"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    ParallelRun run = parseVerbose(r.out);
    ASSERT_TRUE(wellFormed(run, r.out));
    EXPECT_EQ(run.nbThreads, static_cast<unsigned>(c.threads));
    EXPECT_FALSE(run.won);
    EXPECT_EQ(run.witness, "");
    std::map<unsigned, std::vector<Choice>> byThread = run.byThread();
    EXPECT_EQ(byThread.size(), static_cast<size_t>(c.threads));
    for (const auto& entry : byThread)
        EXPECT_EQ(entry.second.size(), static_cast<size_t>(c.tries)) << "thread " << entry.first;
}

INSTANTIATE_TEST_SUITE_P(Limits, ParallelTryLimitTest,
                         ::testing::Values(TryLimitCase{2, 3}, TryLimitCase{1, 5},
                                           TryLimitCase{3, 1}),
                         [](const ::testing::TestParamInfo<TryLimitCase>& info) {
                             return "Threads" + std::to_string(info.param.threads) + "Tries" +
                                    std::to_string(info.param.tries);
                         });

TEST(ParallelProgramTest, NegativeTryLimitRunsNoTry) {
    RunResult r = runParallel({"-i", data("uuf50-01.cnf"), "-t", "2", "-m", "-4"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    ParallelRun run = parseVerbose(r.out);
    ASSERT_TRUE(wellFormed(run, r.out));
    EXPECT_TRUE(run.tries.empty());
    EXPECT_FALSE(run.won);
    // Nothing but the count lines, the rule and the red block.
    EXPECT_EQ(r.out.substr(0, r.out.find(kRule)), countLines(2, 51, 218));
    EXPECT_NE(r.out.find(kRule + kRed + "NOT FOUND\n" + kReset + kYellow + "c real time : "),
              std::string::npos);
}

// ---------------------------------------------------------------------------
// Seeds.

// Each worker's tries, from a run on the unsatisfiable file with three tries each.
std::map<unsigned, std::vector<Choice>> triesOf(const std::vector<std::string>& options,
                                                size_t threads) {
    std::vector<std::string> args{"-i", data("uuf50-01.cnf"), "-m", "3"};
    args.insert(args.end(), options.begin(), options.end());
    RunResult r = runParallel(args);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    ParallelRun run = parseVerbose(r.out);
    EXPECT_TRUE(wellFormed(run, r.out));
    EXPECT_FALSE(run.won);
    std::map<unsigned, std::vector<Choice>> byThread = run.byThread();
    EXPECT_EQ(byThread.size(), threads);
    for (const auto& entry : byThread) EXPECT_EQ(entry.second.size(), 3u);
    return byThread;
}

struct SameTriesCase {
    const char* name;
    std::vector<std::string> first, second;
};

void PrintTo(const SameTriesCase& c, std::ostream* os) {
    *os << c.name;
}

class ParallelSameTriesTest : public ::testing::TestWithParam<SameTriesCase> {};

TEST_P(ParallelSameTriesTest, BothCommandLinesRunTheSameTries) {
    const SameTriesCase& c = GetParam();
    auto a = triesOf(c.first, 2);
    auto b = triesOf(c.second, 2);
    EXPECT_EQ(a, b);
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, ParallelSameTriesTest,
    ::testing::Values(
        SameTriesCase{"RepeatedSeed", {"-t", "2", "-r", "10"}, {"-r", "10", "-t", "2"}},
        SameTriesCase{"ForwardedSeed", {"-t", "2", "-r", "10"}, {"-t", "2", "--", "--seed", "10"}},
        SameTriesCase{
            "OwnSeedWins", {"-t", "2", "-r", "12"}, {"-t", "2", "-r", "12", "--", "--seed", "10"}}),
    [](const ::testing::TestParamInfo<SameTriesCase>& info) { return info.param.name; });

TEST(ParallelProgramTest, WorkerSeedIsTheSeedPlusItsNumber) {
    auto portfolio = triesOf({"-t", "3", "-r", "10"}, 3);
    for (unsigned worker = 0; worker < 3; ++worker) {
        auto alone = triesOf({"-t", "1", "-r", std::to_string(10 + worker)}, 1);
        EXPECT_EQ(portfolio[worker], alone[0]) << "worker " << worker;
    }
}

TEST(ParallelProgramTest, WorkersRunDifferentTries) {
    for (const std::vector<std::string>& seed :
         {std::vector<std::string>{"-r", "21"}, std::vector<std::string>{}}) {
        std::vector<std::string> args{"-t", "4"};
        args.insert(args.end(), seed.begin(), seed.end());
        auto byThread = triesOf(args, 4);
        ASSERT_EQ(byThread.size(), 4u);
        bool allSame = true;
        for (unsigned w = 1; w < 4; ++w) allSame = allSame && byThread[w] == byThread[0];
        EXPECT_FALSE(allSame) << (seed.empty() ? "clock seeds" : "seed 21");
    }
}

class ParallelMatchesSequentialTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ParallelMatchesSequentialTest, OneWorkerRunsTheSequentialTries) {
    const std::string seed = GetParam();
    RunResult par = runParallel({"-i", kFile, "-t", "1", "-r", seed, "--", "--flip_max", "10"});
    RunResult seq = testsupport::runProgram(
        {GSAT_SEQUENTIAL_BIN, "-i", kFile, "--seed", seed, "--flip_max", "10"}, kTimeout);
    ASSERT_FALSE(par.timedOut);
    ASSERT_FALSE(seq.timedOut);
    EXPECT_EQ(par.status, 0);
    EXPECT_EQ(seq.status, 1);
    ParallelRun run = parseVerbose(par.out);
    ASSERT_TRUE(wellFormed(run, par.out));
    EXPECT_TRUE(run.won);
    std::vector<Choice> parallelTries = run.byThread()[0];

    static const std::regex seqLine(
        "c \\[iteration: *[0-9]+\\]\\[file:([0-9]+)\\]\\[heuristic:([0-9]+)\\]"
        "Satisfied clauses \\(begin: ([0-9]+)\\)\\(end:([0-9]+)\\)");
    std::vector<Choice> sequentialTries;
    std::smatch m;
    for (const std::string& line : testsupport::lines(seq.out))
        if (std::regex_match(line, m, seqLine))
            sequentialTries.push_back(
                {static_cast<unsigned>(std::stoul(m[1])), static_cast<unsigned>(std::stoul(m[2])),
                 static_cast<unsigned>(std::stoul(m[3])), static_cast<unsigned>(std::stoul(m[4]))});
    EXPECT_NE(seq.out.find("\ns SATISFIABLE\n"), std::string::npos) << seq.out;
    EXPECT_GE(sequentialTries.size(), 2u);
    EXPECT_EQ(parallelTries, sequentialTries);

    // And again: the same progress lines.
    RunResult again = runParallel({"-i", kFile, "-t", "1", "-r", seed, "--", "--flip_max", "10"});
    ASSERT_FALSE(again.timedOut);
    EXPECT_EQ(again.status, 0);
    ParallelRun second = parseVerbose(again.out);
    ASSERT_TRUE(wellFormed(second, again.out));
    EXPECT_EQ(second.progressLines, run.progressLines);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ParallelMatchesSequentialTest, ::testing::Values("1", "3", "42"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string("Seed") + info.param;
                         });

// ---------------------------------------------------------------------------
// Options forwarded to the workers' solvers.

struct ForwardedChoiceCase {
    const char* name;
    std::vector<std::string> forwarded;
    int fill, heuristic;  // -1 when drawn
};

void PrintTo(const ForwardedChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class ParallelForwardedChoiceTest : public ::testing::TestWithParam<ForwardedChoiceCase> {};

TEST_P(ParallelForwardedChoiceTest, EveryTryShowsTheChoice) {
    const ForwardedChoiceCase& c = GetParam();
    std::vector<std::string> args{"-i", data("uuf50-01.cnf"), "-t", "2", "-m", "4", "--"};
    args.insert(args.end(), c.forwarded.begin(), c.forwarded.end());
    RunResult r = runParallel(args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    ParallelRun run = parseVerbose(r.out);
    ASSERT_TRUE(wellFormed(run, r.out));
    EXPECT_FALSE(run.won);
    ASSERT_EQ(run.tries.size(), 8u);
    for (const Try& t : run.tries) {
        if (c.fill >= 0) {
            EXPECT_EQ(t.fill, static_cast<unsigned>(c.fill));
        }
        if (c.heuristic >= 0) {
            EXPECT_EQ(t.heuristic, static_cast<unsigned>(c.heuristic));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, ParallelForwardedChoiceTest,
    ::testing::Values(ForwardedChoiceCase{"Heuristic5", {"--heuristic", "5"}, -1, 5},
                      ForwardedChoiceCase{"Fill3", {"--rnd_method", "3"}, 3, -1},
                      ForwardedChoiceCase{
                          "Fill1Heuristic8", {"--heuristic", "8", "--rnd_method", "1"}, 1, 8}),
    [](const ::testing::TestParamInfo<ForwardedChoiceCase>& info) { return info.param.name; });

struct ForwardedBadCase {
    const char* name;
    std::vector<std::string> forwarded;
    const char* option;
    const char* value;  // null when the option has no value
};

void PrintTo(const ForwardedBadCase& c, std::ostream* os) {
    *os << c.name;
}

class ParallelForwardedBadValueTest : public ::testing::TestWithParam<ForwardedBadCase> {};

TEST_P(ParallelForwardedBadValueTest, OneMessageLineAndStatusTwo) {
    const ForwardedBadCase& c = GetParam();
    std::vector<std::string> args{"-i", kFile, "-t", "3", "--"};
    args.insert(args.end(), c.forwarded.begin(), c.forwarded.end());
    RunResult r = runParallel(args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 2);
    std::vector<std::string> ls = testsupport::lines(r.out);
    ASSERT_EQ(ls.size(), 1u) << r.out;
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(ls[0].rfind("STD Error", 0), 0u) << ls[0];
    EXPECT_NE(ls[0].find(c.option), std::string::npos) << ls[0];
    if (c.value != nullptr) {
        EXPECT_NE(ls[0].find(std::string("'") + c.value + "'"), std::string::npos) << ls[0];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ParallelForwardedBadValueTest,
    ::testing::Values(
        ForwardedBadCase{"HeuristicOutOfRange", {"--heuristic", "12"}, "--heuristic", "12"},
        ForwardedBadCase{"SeedNotANumber", {"--seed", "x1"}, "--seed", "x1"},
        ForwardedBadCase{"FlipMaxLast", {"--flip_max"}, "--flip_max", nullptr},
        ForwardedBadCase{"TimeLimitZero", {"--time_limit", "0"}, "--time_limit", "0"}),
    [](const ::testing::TestParamInfo<ForwardedBadCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The winner's assignment.

struct WitnessCase {
    const char* name;
    const char* file;
    std::vector<std::string> options;
    bool silent;
};

void PrintTo(const WitnessCase& c, std::ostream* os) {
    *os << c.name;
}

class ParallelWitnessTest : public ::testing::TestWithParam<WitnessCase> {};

TEST_P(ParallelWitnessTest, AssignmentComesLastAndSatisfiesTheFormula) {
    const WitnessCase& c = GetParam();
    std::vector<std::string> args{"-i", data(c.file), "-t", "2", "-r", "6"};
    if (c.silent) args.push_back("-s");
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = runParallel(args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    ParallelRun run = c.silent ? parseSilent(r.out) : parseVerbose(r.out);
    ASSERT_TRUE(wellFormed(run, r.out));
    EXPECT_TRUE(run.won);
    ASSERT_NE(run.witness, "") << r.out;
    EXPECT_TRUE(testsupport::witnessSatisfies(run.witness, data(c.file)));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ParallelWitnessTest,
    ::testing::Values(WitnessCase{"Verbose", "uf20-01.cnf", {"-w"}, false},
                      WitnessCase{"Silent", "uf20-02.cnf", {"-w"}, true},
                      WitnessCase{"VerboseMultiLineClauses", "ii8a1.cnf", {"-w"}, false},
                      WitnessCase{"ForwardedVerbose", "uf20-03.cnf", {"--", "--witness"}, false},
                      WitnessCase{"ForwardedSilent", "ii8a1.cnf", {"--", "--witness"}, true}),
    [](const ::testing::TestParamInfo<WitnessCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Runs ended by the time limit or a stop signal.

struct TimeLimitCase {
    const char* name;
    std::vector<std::string> options;
    bool silent;
};

void PrintTo(const TimeLimitCase& c, std::ostream* os) {
    *os << c.name;
}

class ParallelTimeLimitTest : public ::testing::TestWithParam<TimeLimitCase> {};

TEST_P(ParallelTimeLimitTest, EndsAsARunWithoutSolution) {
    const TimeLimitCase& c = GetParam();
    std::vector<std::string> args{"-i", data("uuf50-01.cnf"), "-t", "2"};
    if (c.silent) args.push_back("-s");
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = runParallel(args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    if (c.silent) {
        EXPECT_EQ(r.out, countLines(2, 51, 218) + "s NOT FOUND\n");
        return;
    }
    ParallelRun run = parseVerbose(r.out);
    ASSERT_TRUE(wellFormed(run, r.out));
    EXPECT_FALSE(run.won);
    // The run stops once the limit has passed.
    EXPECT_GE(run.seconds, 0.2999);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ParallelTimeLimitTest,
    ::testing::Values(TimeLimitCase{"Verbose", {"-T", "0.3"}, false},
                      TimeLimitCase{"Silent", {"-T", "0.3"}, true},
                      TimeLimitCase{"ForwardedVerbose", {"--", "--time_limit", "0.3"}, false},
                      TimeLimitCase{"ForwardedSilent", {"--", "--time_limit", "0.3"}, true}),
    [](const ::testing::TestParamInfo<TimeLimitCase>& info) { return info.param.name; });

class ParallelStopSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(ParallelStopSignalTest, EndsAsARunWithoutSolution) {
    testsupport::Child child({GSAT_PARALLEL_BIN, "-i", data("uuf50-01.cnf"), "-t", "2"});
    // Progress lines reach the pipe once the workers run (the handlers are in place).
    ASSERT_TRUE(child.waitForOutput("c [thread:", kTimeout));
    child.signal(GetParam());
    RunResult r = child.finish(kTimeout);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    ParallelRun run = parseVerbose(r.out);
    ASSERT_TRUE(wellFormed(run, r.out));
    EXPECT_FALSE(run.won);
    EXPECT_FALSE(run.tries.empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, ParallelStopSignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

TEST(ParallelProgramTest, LongTriesStopOnceOneWorkerWins) {
    // Tries of two billion flips: the losers must stop inside their try.
    RunResult r = runParallel(
        {"-i", kFile, "-t", "4", "-r", "1", "-w", "--", "--flip_max", "2000000000"}, 60);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    ParallelRun run = parseVerbose(r.out);
    ASSERT_TRUE(wellFormed(run, r.out));
    EXPECT_TRUE(run.won);
    EXPECT_TRUE(testsupport::witnessSatisfies(run.witness, kFile));
}

// ---------------------------------------------------------------------------
// Files that cannot be loaded: the reader's message once, a line feed, status 2.

struct LoadFailureCase {
    const char* name;
    const char* contents;  // null: the file does not exist
    const char* message;   // %s stands for the file name
};

void PrintTo(const LoadFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ParallelLoadFailureTest : public ::testing::TestWithParam<LoadFailureCase> {};

TEST_P(ParallelLoadFailureTest, MessageOnceAndStatusTwo) {
    const LoadFailureCase& c = GetParam();
    // The missing file is named in the test data directory, which holds no such file.
    TempFile written(c.contents != nullptr ? c.contents : "");
    std::string file =
        c.contents != nullptr ? written.path : testsupport::dataPath("no-such-file.cnf");
    RunResult r = runParallel({"-i", file, "-t", "3"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 2);
    std::string message = c.message;
    message.replace(message.find("%s"), 2, file);
    EXPECT_EQ(r.out, message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Files, ParallelLoadFailureTest,
    ::testing::Values(LoadFailureCase{"MissingFile", nullptr, "STD Error: cannot open '%s'."},
                      LoadFailureCase{"NoProblemLine", "c nothing here\n",
                                      "STD Error: '%s' holds no problem line ('p cnf <variables> "
                                      "<clauses>'): nothing to search"},
                      LoadFailureCase{
                          "BadLiteral", "p cnf 3 2\n1 -2 0\n2 y3 0\n",
                          "STD Error: %s:3: bad literal 'y3': expected a decimal integer"}),
    [](const ::testing::TestParamInfo<LoadFailureCase>& info) { return info.param.name; });

}  // namespace
