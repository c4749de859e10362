// End-to-end runs of gsat-mpi under the MPI launcher: three processes of two
// worker threads each, on this machine. Every run checks the exit status and
// the standard output together; the launcher's own notes on the standard
// error (oversubscription, processes that ended with a non-zero status) are
// not the program's and are not asserted on.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "MpiLaunch.h"
#include "ProgramOutput.h"
#include "SharedBench.h"
#include "TestSupport.h"
#include "WitnessAssertion.h"

#ifndef GSAT_MPI_BIN
#error "GSAT_MPI_BIN must name the gsat-mpi binary"
#endif
#ifndef GSAT_MPIEXEC
#error "GSAT_MPIEXEC must name the MPI launcher"
#endif
#ifndef GSAT_SEQUENTIAL_BIN
#error "GSAT_SEQUENTIAL_BIN must name the gsat-sequential binary"
#endif

namespace {

using testsupport::RunResult;

// Generous: every run below ends by itself within a few seconds.
constexpr double kTimeout = 60.0;
constexpr int kProcesses = 3;
constexpr int kThreads = 2;
constexpr unsigned kWorkers = kProcesses * kThreads;

std::vector<std::string> mpiCommand(const std::vector<std::string>& options) {
    std::vector<std::string> args = mpitest::mpiLauncher();
    for (const std::string& a :
         {std::string("-np"), std::to_string(kProcesses), std::string(GSAT_MPI_BIN)})
        args.push_back(a);
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

// The MPI runs go through the launcher; the runner is the tests' shared one.
RunResult runMpi(const std::vector<std::string>& options) {
    return testsupport::runProgram(mpiCommand(options), kTimeout);
}

std::string data(const char* name) {
    return testsupport::dataPath(name);
}

// A SATLIB file of the shared set.
std::string shared(const char* name) {
    return testsupport::sharedInstance(name);
}

using testsupport::nameOf;
using testsupport::occurrences;
using testsupport::TempFile;
using testsupport::Try;
using MpiRun = testsupport::PortfolioRun;

std::string countLines(unsigned vars, unsigned clauses) {
    return "c nbProcesses: " + std::to_string(kProcesses) +
           "\nc nbThreads: " + std::to_string(kWorkers) +
           "\nc nbVariables: " + std::to_string(vars) +
           "\nc nbClauses: " + std::to_string(clauses) + "\n";
}

// Verbose or silent layout after the count lines of a `vars`, `clauses` formula.
MpiRun parseRun(const std::string& out, bool verbose, unsigned vars, unsigned clauses) {
    const std::string head = countLines(vars, clauses);
    if (out.compare(0, head.size(), head) != 0) {
        MpiRun run;
        run.error = "the output does not start with the count lines";
        return run;
    }
    return testsupport::parsePortfolio(out, verbose);
}

// Well formed, and only rank 0's workers show their tries, numbered 1, 2, ...
::testing::AssertionResult wellFormed(const MpiRun& run, const std::string& out) {
    if (!run.error.empty()) return ::testing::AssertionFailure() << run.error << "\n" << out;
    std::map<unsigned, unsigned> last;
    for (const Try& t : run.tries) {
        if (t.worker >= static_cast<unsigned>(kThreads))
            return ::testing::AssertionFailure()
                   << "a progress line of worker " << t.worker << ", not one of rank 0's\n"
                   << out;
        if (t.iteration != ++last[t.worker])
            return ::testing::AssertionFailure() << "worker " << t.worker << ": try "
                                                 << last[t.worker] << " numbered " << t.iteration;
    }
    return ::testing::AssertionSuccess();
}

// The tries of "gsat-sequential --seed <seed>" with the given options, shown
// as worker `worker`'s; its exit status in `status` (1 once solved).
std::vector<Try> sequentialTries(const std::string& file, unsigned seed, unsigned worker,
                                 const std::vector<std::string>& options, int& status) {
    std::vector<std::string> args{GSAT_SEQUENTIAL_BIN, "-i", file, "--seed", std::to_string(seed)};
    args.insert(args.end(), options.begin(), options.end());
    RunResult r = testsupport::runProgram(args, kTimeout);
    EXPECT_FALSE(r.timedOut);
    status = r.status;
    static const std::regex line(
        "c \\[iteration: *([0-9]+)\\]\\[file:([0-9]+)\\]\\[heuristic:([0-9]+)\\]"
        "Satisfied clauses \\(begin: ([0-9]+)\\)\\(end:([0-9]+)\\)");
    std::vector<Try> tries;
    std::smatch m;
    for (const std::string& l : testsupport::lines(r.out))
        if (std::regex_match(l, m, line)) {
            auto at = [&](size_t k) { return static_cast<unsigned>(std::stoul(m[k].str())); };
            tries.push_back({worker, at(1), at(2), at(3), at(4), at(5)});
        }
    return tries;
}

// ---------------------------------------------------------------------------
// Bad command lines: rank 0 alone prints the usage text; every rank ends with 1.

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;  // the start of what comes before the usage text, once
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class MpiUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(MpiUsageTest, UsageOnceAndStatusOne) {
    for (const std::string& a : GetParam().args) SKIP_WITHOUT_SHARED(a);
    const UsageCase& c = GetParam();
    RunResult r = runMpi(c.args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    const std::string usage =
        std::string("usage: ") + GSAT_MPI_BIN + " -i file.cnf [-t int] [-s] [-m int]\n";
    EXPECT_EQ(occurrences(r.err, usage), 1u) << r.err;
    EXPECT_EQ(occurrences(r.err, c.message), 1u) << r.err;
    EXPECT_LT(r.err.find(c.message), r.err.find(usage)) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, MpiUsageTest,
    ::testing::Values(UsageCase{"ZeroWorkers",
                                {"-i", shared("uf20-01.cnf"), "-t", "0"},
                                "the number of threads (-t) must be from 1 to "},
                      UsageCase{"UnknownOption",
                                {"-i", shared("uf20-01.cnf"), "-x"},
                                ": invalid option -- 'x'\n"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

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

class MpiLoadFailureTest : public ::testing::TestWithParam<LoadFailureCase> {};

TEST_P(MpiLoadFailureTest, MessageOnceAndStatusTwo) {
    const LoadFailureCase& c = GetParam();
    TempFile written(c.contents != nullptr ? c.contents : "");
    const std::string file = c.contents != nullptr ? written.path : data("no-such-file.cnf");
    RunResult r = runMpi({"-i", file, "-t", "2"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 2);
    std::string message = c.message;
    message.replace(message.find("%s"), 2, file);
    EXPECT_EQ(r.out, message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Files, MpiLoadFailureTest,
    ::testing::Values(
        // Read by rank 0 alone: the other ranks never see the file.
        LoadFailureCase{"MissingFile", nullptr, "STD Error: cannot open '%s'."},
        // Read by every rank from the bytes rank 0 sent.
        LoadFailureCase{"BadLiteral", "p cnf 3 2\n1 -2 0\n2 y3 0\n",
                        "STD Error: %s:3: bad literal 'y3': expected a decimal integer"}),
    [](const ::testing::TestParamInfo<LoadFailureCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// A race won somewhere among the six workers.

struct SolveCase {
    const char* file;
    unsigned seed;
    bool verbose;
};

void PrintTo(const SolveCase& c, std::ostream* os) {
    *os << c.file << (c.verbose ? "" : " -s");
}

class MpiSolveTest : public ::testing::TestWithParam<SolveCase> {};

TEST_P(MpiSolveTest, OneWorkersRecordAndASatisfyingAssignment) {
    SKIP_WITHOUT_SHARED(shared(GetParam().file));
    const SolveCase& c = GetParam();
    const std::vector<std::string> forwarded{"--flip_max", "20"};
    std::vector<std::string> args{"-i", shared(c.file),         "-t", "2",
                                  "-r", std::to_string(c.seed), "-w"};
    if (!c.verbose) args.push_back("-s");
    args.push_back("--");
    args.insert(args.end(), forwarded.begin(), forwarded.end());
    RunResult r = runMpi(args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    MpiRun run = parseRun(r.out, c.verbose, 21, 91);
    ASSERT_TRUE(wellFormed(run, r.out));
    ASSERT_TRUE(run.won) << r.out;
    EXPECT_TRUE(testsupport::witnessSatisfies(run.witness, shared(c.file)));
    if (!c.verbose) return;

    // The record is the winner's own: worker k stopped at its first solving
    // try, the last try of gsat-sequential --seed N+k.
    const Try& w = run.winner;
    ASSERT_LT(w.worker, kWorkers);
    EXPECT_EQ(w.end, 91u);
    int status = 0;
    std::vector<Try> alone =
        sequentialTries(shared(c.file), c.seed + w.worker, w.worker, forwarded, status);
    EXPECT_EQ(status, 1);
    ASSERT_FALSE(alone.empty());
    EXPECT_EQ(w, alone.back());
    // A winner of rank 0 also showed its tries, every one of them.
    if (w.worker < static_cast<unsigned>(kThreads)) {
        EXPECT_EQ(run.byWorker()[w.worker], alone);
    }
    // Success lines, and only they, are in cyan.
    EXPECT_EQ(run.cyanLines,
              static_cast<size_t>(std::count_if(run.tries.begin(), run.tries.end(),
                                                [](const Try& t) { return t.end == 91u; })));
}

INSTANTIATE_TEST_SUITE_P(Files, MpiSolveTest,
                         ::testing::Values(SolveCase{"uf20-01.cnf", 5, true},
                                           SolveCase{"uf20-02.cnf", 9, false}),
                         [](const ::testing::TestParamInfo<SolveCase>& info) {
                             return nameOf(info.param.file) +
                                    (info.param.verbose ? "Verbose" : "Silent");
                         });

// ---------------------------------------------------------------------------
// A race only one worker can win.

// Twelve variables that must all be equal (x_i or not x_j, for all i != j),
// pulled towards all false by the clauses x_i or not x_j or not x_k, and one
// clause that forbids all false: the only solution is all true. Heuristic 0
// (the lowest-numbered best flip, no randomness) from a start with 8 or more
// true variables climbs to it; from any other start it goes down to all
// false, a strict local minimum, and flips one variable back and forth for
// ever. Whether a try ends is thus settled by its first assignment.
std::string trapFormula() {
    const int n = 12;
    std::string clauses;
    int count = 0;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            if (i == j) continue;
            clauses += std::to_string(i) + " -" + std::to_string(j) + " 0\n";
            ++count;
            for (int k = j + 1; k <= n; ++k) {
                if (k == i) continue;
                clauses += std::to_string(i) + " -" + std::to_string(j) + " -" + std::to_string(k) +
                           " 0\n";
                ++count;
            }
        }
    for (int i = 1; i <= n; ++i) clauses += std::to_string(i) + " ";
    clauses += "0\n";
    ++count;
    return "p cnf " + std::to_string(n) + " " + std::to_string(count) + "\n" + clauses;
}

constexpr unsigned kTrapClauses = 793;
// Tries without end but for a stop request.
const std::vector<std::string> kTrapOptions{"--heuristic", "0", "--flip_max", "2000000000"};

struct SingleWinnerCase {
    unsigned seed;
    unsigned winner;  // the one worker of seed + winner whose first try ends
};

void PrintTo(const SingleWinnerCase& c, std::ostream* os) {
    *os << "-r " << c.seed << ", worker " << c.winner;
}

class MpiSingleWinnerTest : public ::testing::TestWithParam<SingleWinnerCase> {};

TEST_P(MpiSingleWinnerTest, ThatWorkerWinsAndEveryRankStops) {
    const SingleWinnerCase& c = GetParam();
    TempFile formula(trapFormula());

    // Alone, each worker's first try: the winner's is solved at once, the
    // others' are still running when the time limit stops them.
    std::vector<std::string> limited = kTrapOptions;
    limited.insert(limited.end(), {"--time_limit", "0.2"});
    Try expected;
    for (unsigned k = 0; k < kWorkers; ++k) {
        int status = 0;
        std::vector<Try> alone = sequentialTries(formula.path, c.seed + k, k, limited, status);
        if (k == c.winner) {
            EXPECT_EQ(status, 1);
            ASSERT_EQ(alone.size(), 1u);
            expected = alone[0];
        } else {
            EXPECT_EQ(status, 0) << "worker " << k;
            EXPECT_TRUE(alone.empty()) << "worker " << k;
        }
    }
    EXPECT_EQ(expected.end, kTrapClauses);

    // In the race the five others stop inside their first try: the run ends,
    // rank 0's workers show no try at all, and the record is the winner's.
    std::vector<std::string> args{"-i", formula.path,           "-t", "2",
                                  "-r", std::to_string(c.seed), "-w", "--"};
    args.insert(args.end(), kTrapOptions.begin(), kTrapOptions.end());
    RunResult r = runMpi(args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    MpiRun run = parseRun(r.out, true, 13, kTrapClauses);
    ASSERT_TRUE(wellFormed(run, r.out));
    EXPECT_TRUE(run.tries.empty()) << r.out;
    ASSERT_TRUE(run.won);
    EXPECT_EQ(run.winner, expected);
    EXPECT_EQ(run.witness, "v 1 2 3 4 5 6 7 8 9 10 11 12 0\n");
}

INSTANTIATE_TEST_SUITE_P(Seeds, MpiSingleWinnerTest,
                         ::testing::Values(SingleWinnerCase{21, 3}, SingleWinnerCase{19, 5}),
                         [](const ::testing::TestParamInfo<SingleWinnerCase>& info) {
                             return "Seed" + std::to_string(info.param.seed) + "Worker" +
                                    std::to_string(info.param.winner);
                         });

// ---------------------------------------------------------------------------
// Try limits on a formula no try satisfies, and the seeds of the workers.

TEST(MpiProgramTest, RankZeroWorkersRunTheTriesOfTheSequentialSolver) {
    SKIP_WITHOUT_SHARED(shared("uuf50-01.cnf"));
    const unsigned seed = 7;
    RunResult r =
        runMpi({"-i", shared("uuf50-01.cnf"), "-t", "2", "-r", std::to_string(seed), "-m", "3"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    MpiRun run = parseRun(r.out, true, 51, 218);
    ASSERT_TRUE(wellFormed(run, r.out));
    EXPECT_FALSE(run.won);
    std::map<unsigned, std::vector<Try>> byWorker = run.byWorker();
    ASSERT_EQ(byWorker.size(), static_cast<size_t>(kThreads));
    for (unsigned k = 0; k < static_cast<unsigned>(kThreads); ++k) {
        int status = 0;
        std::vector<Try> alone =
            sequentialTries(shared("uuf50-01.cnf"), seed + k, k, {"--time_limit", "1"}, status);
        EXPECT_EQ(status, 0);
        ASSERT_GE(alone.size(), 3u);
        alone.resize(3);
        EXPECT_EQ(byWorker[k], alone) << "worker " << k;
    }
}

TEST(MpiProgramTest, EveryWorkerOutOfTriesIsNotFound) {
    SKIP_WITHOUT_SHARED(shared("uuf50-01.cnf"));
    RunResult r = runMpi({"-s", "-i", shared("uuf50-01.cnf"), "-t", "2", "-m", "2", "-w"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, countLines(51, 218) + "s NOT FOUND\n");
}

// The launcher forwards SIGUSR1 to every process: each stops its workers, and
// the run ends as one whose workers all stopped without a win.
TEST(MpiProgramTest, ForwardedStopSignalEndsAsNotFound) {
    SKIP_WITHOUT_SHARED(shared("uuf50-01.cnf"));
    testsupport::Child child(mpiCommand({"-i", shared("uuf50-01.cnf"), "-t", "2"}));
    // The count lines come once every process has loaded the formula, its
    // signal handlers in place.
    ASSERT_TRUE(child.waitForOutput("c nbClauses: 218\n", kTimeout));
    child.signal(SIGUSR1);
    RunResult r = child.finish(kTimeout);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    MpiRun run = parseRun(r.out, true, 51, 218);
    ASSERT_TRUE(wellFormed(run, r.out));
    EXPECT_FALSE(run.won);
}

}  // namespace
