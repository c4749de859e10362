// How runs of gsat-sequential and gsat-parallel end when something other than
// the search decides: a standard output that cannot be written, a stop
// signal while the formula is still being read, a formula with an empty
// clause. One row per case; every row runs the program as a subprocess.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ProgramOutput.h"
#include "SharedBench.h"
#include "TestSupport.h"

#ifndef GSAT_SEQUENTIAL_BIN
#error "GSAT_SEQUENTIAL_BIN must name the gsat-sequential binary"
#endif
#ifndef GSAT_PARALLEL_BIN
#error "GSAT_PARALLEL_BIN must name the gsat-parallel binary"
#endif

namespace {

using testsupport::RunResult;
using testsupport::TempFile;

// Generous: every run below ends by itself well within a second.
constexpr double kTimeout = 30.0;

enum class Program { kSequential, kParallel, kParallelSilent };

std::vector<std::string> commandOf(Program program, const std::vector<std::string>& options) {
    std::vector<std::string> args{program == Program::kSequential ? GSAT_SEQUENTIAL_BIN
                                                                  : GSAT_PARALLEL_BIN};
    if (program == Program::kParallelSilent) args.push_back("-s");
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

const char* nameOf(Program program) {
    switch (program) {
        case Program::kSequential:
            return "Sequential";
        case Program::kParallel:
            return "Parallel";
        case Program::kParallelSilent:
            return "ParallelSilent";
    }
    return "";
}

// The output of a run that ended without solution and without a try: whole,
// in the program's layout.
::testing::AssertionResult endedWithoutTry(Program program, const RunResult& r) {
    if (r.timedOut) return ::testing::AssertionFailure() << "timed out";
    if (r.status != 0)
        return ::testing::AssertionFailure() << "status " << r.status << "\n" << r.err;
    if (program == Program::kSequential) {
        testsupport::SequentialRun run = testsupport::parseSequential(r.out);
        if (!run.error.empty()) return ::testing::AssertionFailure() << run.error << "\n" << r.out;
        if (run.status != "NOT FOUND" || !run.tries.empty())
            return ::testing::AssertionFailure() << "a search ran:\n" << r.out;
        return ::testing::AssertionSuccess();
    }
    const bool verbose = program == Program::kParallel;
    testsupport::PortfolioRun run = testsupport::parsePortfolio(r.out, verbose);
    if (!run.error.empty()) return ::testing::AssertionFailure() << run.error << "\n" << r.out;
    if (run.won || !run.tries.empty())
        return ::testing::AssertionFailure() << "a search ran:\n" << r.out;
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// A standard output that cannot be written: one line on the standard error,
// status 2, whatever the run found.

struct WriteFailureCase {
    const char* name;
    Program program;
    std::vector<std::string> options;
    const char* redirection;  // for the shell: where the standard output goes
};

void PrintTo(const WriteFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteFailureTest : public ::testing::TestWithParam<WriteFailureCase> {};

TEST_P(WriteFailureTest, OneLineOnTheStandardErrorAndStatusTwo) {
    for (const std::string& a : GetParam().options) SKIP_WITHOUT_SHARED(a);
    const WriteFailureCase& c = GetParam();
    std::vector<std::string> args{"/bin/sh", "-c",
                                  std::string("exec \"$0\" \"$@\" ") + c.redirection};
    for (const std::string& a : commandOf(c.program, c.options)) args.push_back(a);
    RunResult r = testsupport::runProgram(args, kTimeout);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 2) << r.err;
    std::vector<std::string> ls = testsupport::lines(r.err);
    ASSERT_EQ(ls.size(), 1u) << r.err;
    EXPECT_EQ(ls[0].rfind("STD Error: cannot write the standard output", 0), 0u) << ls[0];
}

const std::string kSolvable = testsupport::sharedInstance("uf20-01.cnf");
const std::string kUnsolvable = testsupport::sharedInstance("uuf50-01.cnf");

INSTANTIATE_TEST_SUITE_P(
    Outputs, WriteFailureTest,
    ::testing::Values(
        WriteFailureCase{"SequentialSolvedFull",
                         Program::kSequential,
                         {"-i", kSolvable, "--seed", "1", "--witness"},
                         ">/dev/full"},
        WriteFailureCase{"SequentialSolvedClosed",
                         Program::kSequential,
                         {"-i", kSolvable, "--seed", "1"},
                         ">&-"},
        WriteFailureCase{"SequentialNotFoundFull",
                         Program::kSequential,
                         {"-i", kUnsolvable, "--time_limit", "0.2"},
                         ">/dev/full"},
        WriteFailureCase{"SequentialHelpClosed", Program::kSequential, {}, ">&-"},
        WriteFailureCase{"ParallelSolvedFull",
                         Program::kParallel,
                         {"-i", kSolvable, "-r", "1", "-w"},
                         ">/dev/full"},
        WriteFailureCase{
            "ParallelSilentClosed", Program::kParallelSilent, {"-i", kSolvable, "-r", "1"}, ">&-"},
        WriteFailureCase{
            "ParallelNotFoundClosed", Program::kParallel, {"-i", kUnsolvable, "-m", "2"}, ">&-"}),
    [](const ::testing::TestParamInfo<WriteFailureCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// A stop signal while the formula is read (from a pipe the test holds open):
// once read, the run ends as one without solution, its output whole. SIGQUIT
// keeps its default action.

// A named pipe in a fresh directory, removed with it.
struct Fifo {
    Fifo() {
        char pattern[] = "/tmp/gsat-fifo-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) return;
        dir = made;
        path = dir + "/input.cnf";
        if (mkfifo(path.c_str(), 0600) != 0) path.clear();
    }
    ~Fifo() {
        if (!path.empty()) std::remove(path.c_str());
        if (!dir.empty()) rmdir(dir.c_str());
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    // Opens the writing end once the program has opened the reading end
    // (it is then past its start, its handlers in place); -1 after the timeout.
    int openForWriting(double timeoutSeconds) const {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(static_cast<int>(timeoutSeconds * 1000));
        while (std::chrono::steady_clock::now() < until) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::fcntl(fd, F_SETFL, 0);
                return fd;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

    std::string dir, path;
};

struct LoadingSignalCase {
    Program program;
    int signal;
};

void PrintTo(const LoadingSignalCase& c, std::ostream* os) {
    *os << nameOf(c.program) << testsupport::signalName(c.signal);
}

class SignalWhileLoadingTest : public ::testing::TestWithParam<LoadingSignalCase> {};

TEST_P(SignalWhileLoadingTest, EndsAsARunWithoutSolution) {
    SKIP_WITHOUT_SHARED(kSolvable);
    const LoadingSignalCase& c = GetParam();
    Fifo fifo;
    ASSERT_FALSE(fifo.path.empty());
    std::vector<std::string> options{"-i", fifo.path};
    if (c.program != Program::kSequential) options.insert(options.end(), {"-t", "2"});
    testsupport::Child child(commandOf(c.program, options));
    const int fd = fifo.openForWriting(kTimeout);
    ASSERT_GE(fd, 0);
    child.signal(c.signal);
    const std::string text = testsupport::readFile(kSolvable);
    // The program may already be gone (SIGQUIT): a broken pipe is no failure here.
    ::signal(SIGPIPE, SIG_IGN);
    const ssize_t written = ::write(fd, text.data(), text.size());
    (void)written;
    ::close(fd);
    RunResult r = child.finish(kTimeout);
    if (c.signal == SIGQUIT) {
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 128 + SIGQUIT);
        return;
    }
    EXPECT_TRUE(endedWithoutTry(c.program, r));
}

std::vector<LoadingSignalCase> loadingSignalCases() {
    std::vector<LoadingSignalCase> cases;
    for (Program p : {Program::kSequential, Program::kParallel, Program::kParallelSilent})
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGXCPU, SIGALRM, SIGQUIT})
            cases.push_back({p, sig});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileLoadingTest, ::testing::ValuesIn(loadingSignalCases()),
                         [](const ::testing::TestParamInfo<LoadingSignalCase>& info) {
                             return nameOf(info.param.program) +
                                    testsupport::signalName(info.param.signal);
                         });

// ---------------------------------------------------------------------------
// An empty clause: no assignment can satisfy the formula, nothing is searched.

struct EmptyClauseCase {
    const char* name;
    Program program;
    const char* contents;
};

void PrintTo(const EmptyClauseCase& c, std::ostream* os) {
    *os << c.name;
}

class EmptyClauseTest : public ::testing::TestWithParam<EmptyClauseCase> {};

TEST_P(EmptyClauseTest, EndsAtOnceWithoutSolution) {
    const EmptyClauseCase& c = GetParam();
    TempFile file(c.contents);
    RunResult r = testsupport::runProgram(commandOf(c.program, {"-i", file.path}), kTimeout);
    EXPECT_TRUE(endedWithoutTry(c.program, r));
}

const char kOnlyEmpty[] = "p cnf 3 1\n0\n";
const char kEmptyAmongOthers[] = "p cnf 2 2\n1 2 0\n0\n";

INSTANTIATE_TEST_SUITE_P(
    Files, EmptyClauseTest,
    ::testing::Values(
        EmptyClauseCase{"SequentialOnlyEmpty", Program::kSequential, kOnlyEmpty},
        EmptyClauseCase{"SequentialAmongOthers", Program::kSequential, kEmptyAmongOthers},
        EmptyClauseCase{"ParallelOnlyEmpty", Program::kParallel, kOnlyEmpty},
        EmptyClauseCase{"ParallelAmongOthers", Program::kParallel, kEmptyAmongOthers},
        EmptyClauseCase{"ParallelSilentAmongOthers", Program::kParallelSilent, kEmptyAmongOthers}),
    [](const ::testing::TestParamInfo<EmptyClauseCase>& info) { return info.param.name; });

}  // namespace
