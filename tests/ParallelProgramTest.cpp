// End-to-end runs of gsat-parallel: the program is started as a subprocess
// and its exit status and output are checked together; its command line,
// layouts, try limits and load failures.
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

#include "ParallelProgramRuns.h"
#include "ProgramOutput.h"
#include "TestSupport.h"
#include "WitnessAssertion.h"

#ifndef GSAT_SEQUENTIAL_BIN
#error "GSAT_SEQUENTIAL_BIN must name the gsat-sequential binary"
#endif

namespace {

using namespace paralleltest;

// ---------------------------------------------------------------------------
// Command lines that print the usage text.

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    // A regular expression that has to match everything before the usage text, so an empty pattern
    // demands that nothing comes first. The dot does not match a line feed, which holds the
    // program name in ".*: invalid option -- 'x'\n" to a single line.
    const char* before;  // pattern of what comes before the usage text on stderr
};

// gtest finds this overload by argument-dependent lookup when it prints the parameter. Without it,
// a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class ParallelUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ParallelUsageTest, UsageOnStandardErrorAndStatusOne) {
    // The formula's position differs between cases and some have none, so the check gets each
    // argument in turn and not a fixed index.
    for (const std::string& a : GetParam().args) SKIP_WITHOUT_SHARED(a);
    const UsageCase& c = GetParam();
    RunResult r = runParallel(c.args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // This guards the subtractions below. The sizes are unsigned, so an error text shorter than
    // the usage text would wrap to a huge offset and substr would throw instead of reporting a
    // failed test.
    ASSERT_GE(r.err.size(), kUsage.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - kUsage.size()), kUsage);
    // Standard error is split from its end: the last kUsage.size() characters must be the usage
    // text, and whatever is left is the diagnostic. For "-t 0" that is the line about 1 to 4096,
    // and for a run without arguments it is empty.
    std::string before = r.err.substr(0, r.err.size() - kUsage.size());
    EXPECT_TRUE(std::regex_match(before, std::regex(c.before))) << "'" << before << "'";
}

// Some numbers sit on the edges of 32-bit integers. 4294967297 is 2^32 + 1 and would become a
// legal count of 1 if it were narrowed before the range check; 4294967296 is 2^32, one past the
// largest 32-bit unsigned seed. The doubled backslashes make the parentheses around -t literal in
// the regular expression. The case names become test name suffixes, so they must be unique and
// hold just letters, digits and underscores.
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
        UsageCase{"ThreadsWithTrailingText",
                  {"-i", kFile, "-t", "2x"},
                  "the number of threads \\(-t\\) must be from 1 to 4096\n"},
        UsageCase{"ThreadsBeyondAnInt",
                  {"-i", kFile, "-t", "4294967297"},
                  "the number of threads \\(-t\\) must be from 1 to 4096\n"},
        UsageCase{
            "TriesWithTrailingText", {"-i", kFile, "-m", "3x"}, "bad value '3x' for -m: [^\n]*\n"},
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
    // The complete standard output, compared character for character.
    std::string expected;
};

void PrintTo(const SilentCase& c, std::ostream* os) {
    *os << c.name;
}

class ParallelSilentTest : public ::testing::TestWithParam<SilentCase> {};

// Which worker wins can change from run to run, but silent output names neither the worker nor the
// time. That is why the whole text can be compared exactly even with several threads racing.
TEST_P(ParallelSilentTest, CountLinesAndStatusOnly) {
    for (const std::string& a : GetParam().args) SKIP_WITHOUT_SHARED(a);
    const SilentCase& c = GetParam();
    RunResult r = runParallel(c.args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, "");
}

// The counts are those the program prints: 21 variables for a uf20 formula and 51 for a uuf50 one,
// one above the number in the file's name. TryLimit also passes -w, and its expected text shows
// that a run without a winner prints no assignment. NegativeTryLimit expects the same ending as a
// run that used up its tries. DefaultThreadCount leaves out -t and expects 4 workers.
INSTANTIATE_TEST_SUITE_P(
    Runs, ParallelSilentTest,
    ::testing::Values(SilentCase{"Solved",
                                 {"-s", "-i", kFile, "-t", "3", "-r", "1"},
                                 countLines(3, 21, 91) + "s SATISFIABLE\n"},
                      SilentCase{"SolvedMultiLineClauses",
                                 {"-i", data("ii8a1.cnf"), "-s", "-t", "2", "-r", "4"},
                                 kStreamNote + countLines(2, 67, 186) + "s SATISFIABLE\n"},
                      SilentCase{"TryLimit",
                                 {"-s", "-i", data("uuf50-01.cnf"), "-t", "2", "-m", "3", "-w"},
                                 countLines(2, 51, 218) + "s NOT FOUND\n"},
                      SilentCase{"NegativeTryLimit",
                                 {"-s", "-i", data("uuf50-01.cnf"), "-t", "2", "-m", "-1"},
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
    // Kept as text because it goes straight onto the command line.
    const char* seed;
    unsigned nbVariables, nbClauses;
};

void PrintTo(const VerboseSolvedCase& c, std::ostream* os) {
    *os << c.file;
}

class ParallelVerboseSolvedTest : public ::testing::TestWithParam<VerboseSolvedCase> {};

// The arguments after "--" go to the workers' solvers, so a try gets at most 20 flips and a run
// may need several tries. Thread timing decides how many there are, so the test checks the layout
// and the counts, not fixed lines.
TEST_P(ParallelVerboseSolvedTest, ProgressRuleAndWinnerBlock) {
    SKIP_WITHOUT_SHARED(data(GetParam().file));
    const VerboseSolvedCase& c = GetParam();
    RunResult r = runParallel({"-i", data(c.file), "-t", std::to_string(c.threads), "-r", c.seed,
                               "--", "--flip_max", "20"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    ParallelRun run = parseVerbose(r.out);
    // Parsing errors surface here and end the test, since the fields read below mean little if the
    // output was not understood.
    ASSERT_TRUE(wellFormed(run, r.out));
    EXPECT_EQ(run.nbThreads, static_cast<unsigned>(c.threads));
    EXPECT_EQ(run.nbVariables, c.nbVariables);
    EXPECT_EQ(run.nbClauses, c.nbClauses);
    EXPECT_TRUE(run.won);
    // A lower bound and not an equality, because more than one worker may succeed before the run
    // stops. wellFormed rejects success lines in a run without a winner; this covers the opposite
    // case, a winner without a success line.
    EXPECT_GE(run.cyanLines, 1u);
    EXPECT_EQ(run.witness, "");
}

INSTANTIATE_TEST_SUITE_P(Files, ParallelVerboseSolvedTest,
                         ::testing::Values(VerboseSolvedCase{"uf20-01.cnf", 1, "3", 21, 91},
                                           VerboseSolvedCase{"uf20-02.cnf", 2, "5", 21, 91},
                                           VerboseSolvedCase{"uf20-03.cnf", 4, "8", 21, 91},
                                           VerboseSolvedCase{"ii8a1.cnf", 3, "1", 67, 186}),
                         [](const ::testing::TestParamInfo<VerboseSolvedCase>& info) {
                             // A file name holds dots and dashes, which gtest does not accept in a
                             // test name, so it goes through nameOf first. The thread count is
                             // appended to tell the cases apart.
                             return nameOf(info.param.file) + "Threads" +
                                    std::to_string(info.param.threads);
                         });

TEST(ParallelProgramTest, SingleWorkerIsThreadZero) {
    SKIP_WITHOUT_SHARED(kFile);
    RunResult r = runParallel({"-i", kFile, "-t", "1", "-r", "2", "--", "--flip_max", "10"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    ParallelRun run = parseVerbose(r.out);
    ASSERT_TRUE(wellFormed(run, r.out));
    // Without any try, the loop over the progress lines would have nothing to check and back()
    // would have no element to return.
    ASSERT_FALSE(run.tries.empty());
    // Searching backwards from position 0 can match at the very start alone, so this rfind is a
    // prefix test.
    for (const std::string& line : run.progressLines)
        EXPECT_EQ(line.rfind("c [thread: 0][iteration:", 0), 0u) << line;
    EXPECT_TRUE(run.won);
    EXPECT_EQ(run.winner.worker, 0u);
    // The winner is the last try of the only worker.
    EXPECT_EQ(run.winnerLine, run.progressLines.back());
}

// ---------------------------------------------------------------------------
// Try limits on a formula no try satisfies.

struct TryLimitCase {
    int threads;
    // The limit given with -m, which applies to each worker and not to the run: "-t 2 -m 3" makes
    // six tries in all.
    int tries;
};

void PrintTo(const TryLimitCase& c, std::ostream* os) {
    *os << "-t " << c.threads << " -m " << c.tries;
}

class ParallelTryLimitTest : public ::testing::TestWithParam<TryLimitCase> {};

// Exact counts are possible because the formula is unsatisfiable: no worker can win and cut the
// others short. wellFormed has already checked that a worker's tries are numbered 1, 2, and so on,
// so a matching count also fixes the last number.
TEST_P(ParallelTryLimitTest, EachWorkerRunsExactlyThatManyTries) {
    SKIP_WITHOUT_SHARED(data("uuf50-01.cnf"));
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
    std::map<unsigned, std::vector<Choice>> byThread = choicesByThread(run);
    // choicesByThread creates an entry when it meets a worker's first try, so a worker that ran
    // none is absent from the map. The loop below would miss it; the size does not.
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

// With -m -4 the workers start no try, yet the run still ends normally with status 0 and the usual
// closing block.
TEST(ParallelProgramTest, NegativeTryLimitRunsNoTry) {
    SKIP_WITHOUT_SHARED(data("uuf50-01.cnf"));
    RunResult r = runParallel({"-i", data("uuf50-01.cnf"), "-t", "2", "-m", "-4"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    ParallelRun run = parseVerbose(r.out);
    ASSERT_TRUE(wellFormed(run, r.out));
    EXPECT_TRUE(run.tries.empty());
    EXPECT_FALSE(run.won);
    // Nothing but the count lines, the rule and the red block.
    EXPECT_EQ(r.out.substr(0, r.out.find(kRule)), countLines(2, 51, 218));
    // The pieces are joined into one string, so they must follow each other with nothing between
    // them. It stops before the measured time, which differs from run to run.
    EXPECT_NE(r.out.find(kRule + kRed + "NOT FOUND\n" + kReset + kYellow + "c real time : "),
              std::string::npos);
}

// ---------------------------------------------------------------------------
// Files that cannot be loaded: the reader's message once, a line feed, status 2.

struct LoadFailureCase {
    const char* name;
    const char* contents;  // null: the file does not exist
    // It must contain one "%s": the test replaces the first occurrence, and a message without any
    // would make replace throw.
    const char* message;   // %s stands for the file name
};

void PrintTo(const LoadFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ParallelLoadFailureTest : public ::testing::TestWithParam<LoadFailureCase> {};

// Three threads are requested, and comparing the entire standard output with a single message
// shows that the workers do not repeat it. The message goes to standard output, unlike the usage
// text.
TEST_P(ParallelLoadFailureTest, MessageOnceAndStatusTwo) {
    const LoadFailureCase& c = GetParam();
    // The missing file is named in the test data directory, which holds no such file.
    TempFile written(c.contents != nullptr ? c.contents : "");
    // The temporary file is created in both cases but named on the command line just when the case
    // has contents. It is a local of the test body, so it outlives the run that reads it.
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
