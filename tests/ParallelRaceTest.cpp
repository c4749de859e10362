// End-to-end runs of gsat-parallel: seeds, forwarded options, the
// assignment, and runs ended by the time limit or a stop signal.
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

#include "OptionMessageAssertion.h"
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
// Seeds.

// Each worker's tries, from a run on the unsatisfiable file with three tries each.
std::map<unsigned, std::vector<Choice>> triesOf(const std::vector<std::string>& options,
                                                size_t threads) {
    // The caller's options go after the shared ones, so they may contain "--" and solver options
    // without swallowing -i and -m.
    std::vector<std::string> args{"-i", data("uuf50-01.cnf"), "-m", "3"};
    args.insert(args.end(), options.begin(), options.end());
    RunResult r = runParallel(args);
    // These checks are EXPECT and not ASSERT because the fatal form returns without a value, which
    // does not compile in a function that returns a map. A failure is recorded against the calling
    // test, which then goes on with whatever was parsed.
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    ParallelRun run = parseVerbose(r.out);
    EXPECT_TRUE(wellFormed(run, r.out));
    EXPECT_FALSE(run.won);
    // Grouping by worker discards the order in which the threads' lines were interleaved. Since no
    // try can succeed on this file, no worker is cut short either, so two runs with equal seeds
    // can be compared whatever the scheduling.
    std::map<unsigned, std::vector<Choice>> byThread = choicesByThread(run);
    EXPECT_EQ(byThread.size(), threads);
    for (const auto& entry : byThread) EXPECT_EQ(entry.second.size(), 3u);
    return byThread;
}

struct SameTriesCase {
    const char* name;
    // Both command lines must ask for two threads, because the test passes 2 to triesOf for each
    // of them.
    std::vector<std::string> first, second;
};

void PrintTo(const SameTriesCase& c, std::ostream* os) {
    *os << c.name;
}

class ParallelSameTriesTest : public ::testing::TestWithParam<SameTriesCase> {};

// The maps compare equal when the same workers ran the same fills and heuristics, with the same
// begin and end counts, in the same order.
TEST_P(ParallelSameTriesTest, BothCommandLinesRunTheSameTries) {
    SKIP_WITHOUT_SHARED(data("uuf50-01.cnf"));
    const SameTriesCase& c = GetParam();
    auto a = triesOf(c.first, 2);
    auto b = triesOf(c.second, 2);
    EXPECT_EQ(a, b);
}

// RepeatedSeed also swaps the order of the options. ForwardedSeed shows that --seed 10 after the
// separator acts like -r 10, with the worker number still added. In OwnSeedWins both command lines
// carry -r 12, so they agree just when the forwarded 10 has no effect.
INSTANTIATE_TEST_SUITE_P(
    Seeds, ParallelSameTriesTest,
    ::testing::Values(
        SameTriesCase{"RepeatedSeed", {"-t", "2", "-r", "10"}, {"-r", "10", "-t", "2"}},
        SameTriesCase{"ForwardedSeed", {"-t", "2", "-r", "10"}, {"-t", "2", "--", "--seed", "10"}},
        SameTriesCase{
            "OwnSeedWins", {"-t", "2", "-r", "12"}, {"-t", "2", "-r", "12", "--", "--seed", "10"}}),
    [](const ::testing::TestParamInfo<SameTriesCase>& info) { return info.param.name; });

// A worker's tries depend on its own seed and not on how many others run. With seed 10, worker 2
// uses 10 + 2 = 12, and so does worker 0 of a one-thread run started with -r 12, so their lists
// must match.
TEST(ParallelProgramTest, WorkerSeedIsTheSeedPlusItsNumber) {
    SKIP_WITHOUT_SHARED(data("uuf50-01.cnf"));
    auto portfolio = triesOf({"-t", "3", "-r", "10"}, 3);
    for (unsigned worker = 0; worker < 3; ++worker) {
        auto alone = triesOf({"-t", "1", "-r", std::to_string(10 + worker)}, 1);
        // A worker missing from either map gives an empty list through operator[], which shows up
        // as a mismatch and not as a crash.
        EXPECT_EQ(portfolio[worker], alone[0]) << "worker " << worker;
    }
}

TEST(ParallelProgramTest, WorkersRunDifferentTries) {
    SKIP_WITHOUT_SHARED(data("uuf50-01.cnf"));
    // The second entry is empty and leaves out -r, so the seeds are not set by the command line;
    // the first fixes them at 21 to 24.
    for (const std::vector<std::string>& seed :
         {std::vector<std::string>{"-r", "21"}, std::vector<std::string>{}}) {
        std::vector<std::string> args{"-t", "4"};
        args.insert(args.end(), seed.begin(), seed.end());
        auto byThread = triesOf(args, 4);
        ASSERT_EQ(byThread.size(), 4u);
        bool allSame = true;
        // The comparison is against worker 0 alone, and the test fails just when all four lists
        // are identical. Two workers that happen to agree are tolerated.
        for (unsigned w = 1; w < 4; ++w) allSame = allSame && byThread[w] == byThread[0];
        EXPECT_FALSE(allSame) << (seed.empty() ? "clock seeds" : "seed 21");
    }
}

class ParallelMatchesSequentialTest : public ::testing::TestWithParam<const char*> {};

// One worker with seed s is worker 0 and seeds its engines with s + 0, so it must repeat what
// gsat-sequential does with --seed s. Both get the same flip limit, since a different one would
// change where the tries end.
TEST_P(ParallelMatchesSequentialTest, OneWorkerRunsTheSequentialTries) {
    SKIP_WITHOUT_SHARED(kFile);
    const std::string seed = GetParam();
    RunResult par = runParallel({"-i", kFile, "-t", "1", "-r", seed, "--", "--flip_max", "10"});
    RunResult seq = testsupport::runProgram(
        {GSAT_SEQUENTIAL_BIN, "-i", kFile, "--seed", seed, "--flip_max", "10"}, kTimeout);
    ASSERT_FALSE(par.timedOut);
    ASSERT_FALSE(seq.timedOut);
    EXPECT_EQ(par.status, 0);
    // The two programs report success differently: gsat-sequential exits with 1 when it finds a
    // solution, gsat-parallel with 0.
    EXPECT_EQ(seq.status, 1);
    ParallelRun run = parseVerbose(par.out);
    ASSERT_TRUE(wellFormed(run, par.out));
    EXPECT_TRUE(run.won);
    std::vector<Choice> parallelTries = choicesByThread(run)[0];

    // The four groups are taken in the order of Choice's members: the file number becomes fill,
    // then heuristic, begin and end. The iteration number is matched but not captured. Lines of
    // any other form fail the full match and are skipped.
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
    // Two tries at least, so that the comparison below covers how the random state carries over
    // from one try to the next. It also fails if the pattern matches no line at all.
    EXPECT_GE(sequentialTries.size(), 2u);
    EXPECT_EQ(parallelTries, sequentialTries);

    // And again: the same progress lines.
    RunResult again = runParallel({"-i", kFile, "-t", "1", "-r", seed, "--", "--flip_max", "10"});
    ASSERT_FALSE(again.timedOut);
    EXPECT_EQ(again.status, 0);
    ParallelRun second = parseVerbose(again.out);
    ASSERT_TRUE(wellFormed(second, again.out));
    // The raw lines can be compared here, since a single worker leaves no interleaving to vary.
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

// Forwarded options must reach both workers and hold for all their tries, not just the first.
TEST_P(ParallelForwardedChoiceTest, EveryTryShowsTheChoice) {
    SKIP_WITHOUT_SHARED(data("uuf50-01.cnf"));
    const ForwardedChoiceCase& c = GetParam();
    std::vector<std::string> args{"-i", data("uuf50-01.cnf"), "-t", "2", "-m", "4", "--"};
    args.insert(args.end(), c.forwarded.begin(), c.forwarded.end());
    RunResult r = runParallel(args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    ParallelRun run = parseVerbose(r.out);
    ASSERT_TRUE(wellFormed(run, r.out));
    EXPECT_FALSE(run.won);
    // Two workers with four tries each make 8. Stopping on another number keeps the loop below
    // from passing on missing tries.
    ASSERT_EQ(run.tries.size(), 8u);
    for (const Try& t : run.tries) {
        // A negative value means the solver draws this choice at random, so there is nothing to
        // compare. The test comes before the cast, which would turn -1 into a huge unsigned
        // number.
        if (c.fill >= 0) {
            EXPECT_EQ(t.fill, static_cast<unsigned>(c.fill));
        }
        if (c.heuristic >= 0) {
            EXPECT_EQ(t.heuristic, static_cast<unsigned>(c.heuristic));
        }
    }
}

// The --rnd_method option shows up as the fill of a try. The first two cases fix one choice and
// leave the other drawn; the last fixes both.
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
    // The text handed to the message check. It carries quotes in the cases where the option itself
    // is refused and not its value.
    const char* option;
    const char* value;  // null when the option has no value
};

void PrintTo(const ForwardedBadCase& c, std::ostream* os) {
    *os << c.name;
}

class ParallelForwardedBadValueTest : public ::testing::TestWithParam<ForwardedBadCase> {};

TEST_P(ParallelForwardedBadValueTest, OneMessageLineAndStatusTwo) {
    SKIP_WITHOUT_SHARED(kFile);
    const ForwardedBadCase& c = GetParam();
    std::vector<std::string> args{"-i", kFile, "-t", "3", "--"};
    args.insert(args.end(), c.forwarded.begin(), c.forwarded.end());
    RunResult r = runParallel(args);
    testsupport::expectOneOptionMessage(r, c.option, c.value);
}

// InputFile shows that the separator changes what is accepted: -i is an option of gsat-parallel
// before "--" but is refused as a solver option after it. FlipMaxLast ends the command line right
// after the option, so there is no value to report.
INSTANTIATE_TEST_SUITE_P(
    Values, ParallelForwardedBadValueTest,
    ::testing::Values(
        ForwardedBadCase{"HeuristicOutOfRange", {"--heuristic", "12"}, "--heuristic", "12"},
        ForwardedBadCase{"SeedNotANumber", {"--seed", "x1"}, "--seed", "x1"},
        ForwardedBadCase{"FlipMaxLast", {"--flip_max"}, "--flip_max", nullptr},
        ForwardedBadCase{"TimeLimitZero", {"--time_limit", "0"}, "--time_limit", "0"},
        ForwardedBadCase{"GwFactorAboveOne", {"--gw_factor", "5"}, "--gw_factor", "5"},
        ForwardedBadCase{"MisspeltOption", {"--time-limit", "1"}, "'--time-limit'", nullptr},
        ForwardedBadCase{"InputFile", {"-i", "other.cnf"}, "'-i'", nullptr}),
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

// Either worker may win, and with a different assignment, so the printed one is checked against
// the clauses of the file and not against a fixed text.
TEST_P(ParallelWitnessTest, AssignmentComesLastAndSatisfiesTheFormula) {
    SKIP_WITHOUT_SHARED(data(GetParam().file));
    const WitnessCase& c = GetParam();
    std::vector<std::string> args{"-i", data(c.file), "-t", "2", "-r", "6"};
    // The silent flag has to go in before the case's options. Some of these begin with "--", and a
    // -s placed after that would be passed to the solvers and not read by gsat-parallel.
    if (c.silent) args.push_back("-s");
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = runParallel(args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    // The two layouts need different parsers, but both fill the same structure, so the checks that
    // follow are shared.
    ParallelRun run = c.silent ? parseSilent(r.out) : parseVerbose(r.out);
    ASSERT_TRUE(wellFormed(run, r.out));
    EXPECT_TRUE(run.won);
    ASSERT_NE(run.witness, "") << r.out;
    EXPECT_TRUE(testsupport::witnessSatisfies(run.witness, data(c.file)));
}

// The forwarded cases leave out -w and ask for the assignment through the solver's own --witness,
// which must have the same effect in both layouts.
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

// Reaching the limit counts as an ordinary end: status 0 and NOT FOUND, just as when the tries run
// out. The limit may come from -T or from the forwarded --time_limit.
TEST_P(ParallelTimeLimitTest, EndsAsARunWithoutSolution) {
    SKIP_WITHOUT_SHARED(data("uuf50-01.cnf"));
    const TimeLimitCase& c = GetParam();
    std::vector<std::string> args{"-i", data("uuf50-01.cnf"), "-t", "2"};
    // As in the assignment test, -s must come before any "--" among the options.
    if (c.silent) args.push_back("-s");
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = runParallel(args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    // Silent output has no timing line, so the exact text is all that can be checked and the
    // duration below is left to the verbose cases.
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
    SKIP_WITHOUT_SHARED(data("uuf50-01.cnf"));
    // The program is started without waiting for its end, so that the test can send a signal while
    // the workers are searching.
    testsupport::Child child({GSAT_PARALLEL_BIN, "-i", data("uuf50-01.cnf"), "-t", "2"});
    // Progress lines reach the pipe once the workers run (the handlers are in place).
    ASSERT_TRUE(child.waitForOutput("c [thread:", kTimeout));
    // Sent before the handlers are installed, the signal would take its default action and kill
    // the process, and the status would not be 0.
    child.signal(GetParam());
    RunResult r = child.finish(kTimeout);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    ParallelRun run = parseVerbose(r.out);
    ASSERT_TRUE(wellFormed(run, r.out));
    EXPECT_FALSE(run.won);
    // The tries completed before the signal must still be in the output; the wait above made sure
    // that at least one line had been printed.
    EXPECT_FALSE(run.tries.empty());
}

// The default action of all these signals is to end the process, so a status of 0 with a complete
// closing block shows that the program caught them.
INSTANTIATE_TEST_SUITE_P(Signals, ParallelStopSignalTest,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2, SIGXCPU,
                                           SIGALRM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return testsupport::signalName(info.param);
                         });

// The workers use seeds 1 to 4 and may finish their first try at very different times. If a loser
// looked for the winner just between tries, the run would last as long as its two billion flips,
// and the 60-second timeout is there to catch that.
TEST(ParallelProgramTest, LongTriesStopOnceOneWorkerWins) {
    SKIP_WITHOUT_SHARED(kFile);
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

}  // namespace
