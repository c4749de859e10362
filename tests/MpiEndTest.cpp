// How gsat-mpi jobs end when something other than the race decides: ranks
// whose command lines fail or differ, a stop signal sent to one process of
// the job, a process that stops answering under a time limit, a standard
// output that cannot be written. Every job runs on this machine under
// `timeout`, so that none outlives its test.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MpiLaunch.h"
#include "ProgramOutput.h"
#include "SharedBench.h"
#include "TestSupport.h"

#ifndef GSAT_MPI_BIN
#error "GSAT_MPI_BIN must name the gsat-mpi binary"
#endif

namespace {

using testsupport::occurrences;
using testsupport::RunResult;

// The bound of every job (the launcher is ended after it) and of the test's wait.
constexpr int kJobSeconds = 40;
constexpr double kTimeout = kJobSeconds + 10.0;
constexpr int kProcesses = 3;

const std::string kSolvable = testsupport::sharedInstance("uf20-01.cnf");
const std::string kUnsolvable = testsupport::sharedInstance("uuf50-01.cnf");

std::string countLines(int threads, unsigned vars, unsigned clauses) {
    return "c nbProcesses: " + std::to_string(kProcesses) +
           "\nc nbThreads: " + std::to_string(kProcesses * threads) +
           "\nc nbVariables: " + std::to_string(vars) +
           "\nc nbClauses: " + std::to_string(clauses) + "\n";
}

// A job of one application context per entry: {process count, program and
// its arguments}, under `timeout`.
std::vector<std::string> jobCommand(
    const std::vector<std::pair<int, std::vector<std::string>>>& contexts) {
    std::vector<std::string> args{"/usr/bin/timeout", "-k", "5", std::to_string(kJobSeconds)};
    for (const std::string& a : mpitest::mpiLauncher()) args.push_back(a);
    for (size_t k = 0; k < contexts.size(); ++k) {
        if (k > 0) args.push_back(":");
        args.push_back("-np");
        args.push_back(std::to_string(contexts[k].first));
        args.insert(args.end(), contexts[k].second.begin(), contexts[k].second.end());
    }
    return args;
}

std::vector<std::string> withProgram(std::vector<std::string> options) {
    options.insert(options.begin(), GSAT_MPI_BIN);
    return options;
}

// ---------------------------------------------------------------------------
// The ranks agree on their command lines before the search: the lowest rank
// whose command line fails decides for every rank, and rank 0 prints its
// message; valid command lines that differ are refused.

struct DisagreementCase {
    const char* name;
    std::vector<std::string> first;   // rank 0's options
    std::vector<std::string> others;  // ranks 1 and 2's options
    int status;
    const char* err;  // once on the standard error, or null
    const char* out;  // the whole standard output
};

void PrintTo(const DisagreementCase& c, std::ostream* os) {
    *os << c.name;
}

class MpiDisagreementTest : public ::testing::TestWithParam<DisagreementCase> {};

TEST_P(MpiDisagreementTest, EveryRankEndsWithTheStatusAndRankZeroSaysWhy) {
    SKIP_WITHOUT_SHARED(kSolvable);
    const DisagreementCase& c = GetParam();
    RunResult r = testsupport::runProgram(
        (jobCommand({{1, withProgram(c.first)}, {kProcesses - 1, withProgram(c.others)}})),
        kTimeout);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    if (c.err != nullptr) {
        EXPECT_EQ(occurrences(r.err, c.err), 1u) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, MpiDisagreementTest,
    ::testing::Values(
        DisagreementCase{"BadWorkerCountElsewhere",
                         {"-i", kSolvable, "-t", "2"},
                         {"-i", kSolvable, "-t", "0"},
                         1,
                         "the number of threads (-t) must be from 1 to 4096\nusage: ",
                         ""},
        DisagreementCase{"BadForwardedOptionElsewhere",
                         {"-i", kSolvable, "-t", "2"},
                         {"-i", kSolvable, "-t", "2", "--", "--heuristic", "12"},
                         2,
                         nullptr,
                         "STD Error: option --heuristic: bad value '12': expected a heuristic from "
                         "-1 to 11\n"},
        DisagreementCase{"DifferentValidArguments",
                         {"-i", kSolvable, "-t", "2"},
                         {"-i", kSolvable, "-t", "3"},
                         1,
                         "the processes were started with different arguments\nusage: ",
                         ""}),
    [](const ::testing::TestParamInfo<DisagreementCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Signals and silence of one process of the job.

// The descendants of `root` (by their parent links in /proc).
std::vector<int> descendants(int root) {
    std::vector<std::pair<int, int>> links;  // pid, parent
    if (DIR* dir = opendir("/proc")) {
        while (dirent* entry = readdir(dir)) {
            const int pid = std::atoi(entry->d_name);
            if (pid <= 0) continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)),
                             std::istreambuf_iterator<char>());
            const size_t close = text.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(text.substr(close + 2));
            char state = 0;
            int parent = 0;
            rest >> state >> parent;
            links.push_back({pid, parent});
        }
        closedir(dir);
    }
    std::vector<int> found{root};
    for (size_t k = 0; k < found.size(); ++k)
        for (const auto& link : links)
            if (link.second == found[k]) found.push_back(link.first);
    found.erase(found.begin());
    return found;
}

// The process of rank `rank` among the descendants of `root`, or -1.
int rankProcess(int root, int rank) {
    const std::string wanted = "OMPI_COMM_WORLD_RANK=" + std::to_string(rank);
    for (int pid : descendants(root)) {
        std::ifstream environ("/proc/" + std::to_string(pid) + "/environ");
        std::string entry;
        while (std::getline(environ, entry, '\0'))
            if (entry == wanted) return pid;
    }
    return -1;
}

struct OneProcessSignalCase {
    int rank;
    int signal;
};

void PrintTo(const OneProcessSignalCase& c, std::ostream* os) {
    *os << "rank " << c.rank << " " << testsupport::signalName(c.signal);
}

class MpiOneProcessSignalTest : public ::testing::TestWithParam<OneProcessSignalCase> {};

TEST_P(MpiOneProcessSignalTest, StopsTheWholeJob) {
    SKIP_WITHOUT_SHARED(kUnsolvable);
    const OneProcessSignalCase& c = GetParam();
    testsupport::Child job(
        (jobCommand({{kProcesses, withProgram({"-i", kUnsolvable, "-t", "2", "-s"})}})));
    // Rank 0 flushes the count lines once every process loaded the formula,
    // its handlers in place.
    ASSERT_TRUE(job.waitForOutput("c nbClauses: 218\n", kTimeout));
    const int pid = rankProcess(job.processId(), c.rank);
    ASSERT_GT(pid, 0);
    kill(pid, c.signal);
    RunResult r = job.finish(kTimeout);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, countLines(2, 51, 218) + "s NOT FOUND\n");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, MpiOneProcessSignalTest,
    ::testing::Values(OneProcessSignalCase{0, SIGTERM}, OneProcessSignalCase{2, SIGTERM},
                      OneProcessSignalCase{1, SIGINT}, OneProcessSignalCase{2, SIGHUP},
                      OneProcessSignalCase{1, SIGUSR2}, OneProcessSignalCase{0, SIGALRM}),
    [](const ::testing::TestParamInfo<OneProcessSignalCase>& info) {
        return "Rank" + std::to_string(info.param.rank) +
               testsupport::signalName(info.param.signal);
    });

// A stop signal while rank 0 reads the formula (from a named pipe the test
// holds open), to rank 0 or to a rank waiting for the bytes: once read, the
// job ends as a run without solution.
class MpiSignalWhileLoadingTest : public ::testing::TestWithParam<OneProcessSignalCase> {};

TEST_P(MpiSignalWhileLoadingTest, EndsAsARunWithoutSolution) {
    SKIP_WITHOUT_SHARED(kUnsolvable);
    const OneProcessSignalCase& c = GetParam();
    char dir[] = "/tmp/gsat-mpi-fifo-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string fifo = std::string(dir) + "/input.cnf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    testsupport::Child job(jobCommand({{kProcesses, withProgram({"-i", fifo, "-t", "2", "-s"})}}));
    // Rank 0 opens the pipe once every rank agreed on the arguments, every
    // rank's handlers in place.
    int fd = -1;
    for (int k = 0; k < 4000 && fd < 0; ++k) {
        fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) usleep(5000);
    }
    ASSERT_GE(fd, 0);
    ::fcntl(fd, F_SETFL, 0);
    const int pid = rankProcess(job.processId(), c.rank);
    ASSERT_GT(pid, 0);
    kill(pid, c.signal);
    const std::string text = testsupport::readFile(kUnsolvable);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    RunResult r = job.finish(kTimeout);
    std::remove(fifo.c_str());
    rmdir(dir);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, countLines(2, 51, 218) + "s NOT FOUND\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, MpiSignalWhileLoadingTest,
                         ::testing::Values(OneProcessSignalCase{0, SIGTERM},
                                           OneProcessSignalCase{1, SIGUSR1}),
                         [](const ::testing::TestParamInfo<OneProcessSignalCase>& info) {
                             return "Rank" + std::to_string(info.param.rank) +
                                    testsupport::signalName(info.param.signal);
                         });

// A stopped process never answers: once the time limit passed, rank 0 prints
// its result and aborts the job, whose status stays that of a run.
TEST(MpiEndTest, TimeLimitEndsAJobWithAStoppedProcess) {
    SKIP_WITHOUT_SHARED(kUnsolvable);
    testsupport::Child job(
        (jobCommand({{kProcesses, withProgram({"-i", kUnsolvable, "-t", "2", "-s", "-T", "1"})}})));
    ASSERT_TRUE(job.waitForOutput("c nbClauses: 218\n", kTimeout));
    const int pid = rankProcess(job.processId(), 1);
    ASSERT_GT(pid, 0);
    kill(pid, SIGSTOP);
    RunResult r = job.finish(kTimeout);
    // Whatever the launcher left of the stopped process goes.
    std::ifstream command("/proc/" + std::to_string(pid) + "/cmdline");
    std::string name;
    std::getline(command, name, '\0');
    if (name == GSAT_MPI_BIN) kill(pid, SIGKILL);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, countLines(2, 51, 218) + "s NOT FOUND\n");
    EXPECT_EQ(occurrences(r.err, "c warning: a process did not answer in time"), 1u) << r.err;
}

// ---------------------------------------------------------------------------
// Rank 0's standard output cannot be written: one line on its standard
// error, and every rank ends with status 2.

class MpiWriteFailureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(MpiWriteFailureTest, OneLineAndStatusTwo) {
    SKIP_WITHOUT_SHARED(kSolvable);
    std::vector<std::string> program{
        "/bin/sh",    "-c", std::string("exec \"$0\" \"$@\" ") + GetParam(),
        GSAT_MPI_BIN, "-i", kSolvable,
        "-t",         "2",  "-r",
        "1",          "-w"};
    RunResult r = testsupport::runProgram((jobCommand({{kProcesses, program}})), kTimeout);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(occurrences(r.err, "STD Error: cannot write the standard output"), 1u) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Outputs, MpiWriteFailureTest, ::testing::Values(">/dev/full", ">&-"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[1] == '/' ? "Full" : "Closed");
                         });

}  // namespace
