#ifndef TESTS_GSATRUN_H
#define TESTS_GSATRUN_H

// Running gsat for its tests (the shared runner, or a standard output to
// redirect, which it does not do), and the check of the competition form
// every run's output must have.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProgramOutput.h"
#include "SharedBench.h"
#include "TestSupport.h"

#ifndef GSAT_BIN
#error "GSAT_BIN must name the gsat binary"
#endif
#ifndef GSAT_SOURCE_DIR
#error "GSAT_SOURCE_DIR must name the source tree"
#endif

namespace gsattest {

using testsupport::lines;
using testsupport::RunResult;

inline constexpr double kTimeout = 60.0;

// The README's example, a planted random 3-SAT formula of 50 variables.
inline const std::string kExample = std::string(GSAT_SOURCE_DIR) + "/examples/planted3-50-218.cnf";
// Unsatisfiable (SATLIB uuf250-01, from the shared set): every run on it ends
// by a limit or a signal.
inline const std::string kUnsat = testsupport::sharedInstance("uuf250-01.cnf");

// As a standard output path: none at all (the descriptor closed).
inline constexpr char kClosed[] = "(closed)";

// Runs gsat with `input` on its standard input (none: /dev/null), through
// the tests' shared runner; with `stdoutPath`, its standard output goes there
// instead (then not captured; kClosed: no standard output at all).
inline RunResult runGsat(const std::vector<std::string>& args, const std::string* input,
                         const char* stdoutPath = nullptr) {
    if (stdoutPath == nullptr)
        return testsupport::runWith(GSAT_BIN, args, kTimeout,
                                    input != nullptr
                                        ? testsupport::StandardInput::throughPipe(*input)
                                        : testsupport::StandardInput());
    // The shared runner captures the standard output; here it must not.
    int err[2];
    if (pipe(err) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        if (std::string(stdoutPath) == kClosed) {
            close(1);
        } else {
            const int fd = open(stdoutPath, O_WRONLY);
            dup2(fd, 1);
        }
        dup2(err[1], 2);
        close(err[0]);
        close(err[1]);
        std::vector<std::string> words{GSAT_BIN};
        words.insert(words.end(), args.begin(), args.end());
        testsupport::execOrExit(words);
    }
    close(err[1]);
    RunResult r;
    char buf[4096];
    for (ssize_t got; (got = read(err[0], buf, sizeof buf)) > 0;)
        r.err.append(buf, static_cast<size_t>(got));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// The s line's word, "" when there is none; fails the test on a form error.
// `unknownStatus`: the status that goes with s UNKNOWN (0, or 128 + the
// signal that stopped the run).
inline std::string checkForm(const RunResult& r, const std::string& formula,
                             const std::string& what, int unknownStatus = 0) {
    std::string answer;
    int sLines = 0;
    bool seenV = false;
    for (const std::string& line : lines(r.out)) {
        EXPECT_EQ(line.find('\033'), std::string::npos) << what << ": colour code in " << line;
        const std::string kind = line.substr(0, 2);
        EXPECT_TRUE(kind == "c " || kind == "s " || kind == "v ") << what << ": line " << line;
        if (kind == "s ") {
            ++sLines;
            answer = line.substr(2);
        }
        if (kind == "v ") {
            EXPECT_LE(line.size(), 78u) << what << ": long v line";
            EXPECT_EQ(answer, "SATISFIABLE") << what << ": v line without s SATISFIABLE";
            seenV = true;
        }
    }
    if (r.status == 1) {
        EXPECT_EQ(sLines, 0) << what;
        EXPECT_TRUE(std::regex_match(r.err, std::regex("gsat: error: [^\n]+\n"))) << what << r.err;
        return answer;
    }
    EXPECT_EQ(r.err, "") << what;
    EXPECT_EQ(sLines, 1) << what << "\n" << r.out;
    const int expected = answer == "SATISFIABLE"     ? 10
                         : answer == "UNSATISFIABLE" ? 20
                                                     : unknownStatus;
    EXPECT_EQ(r.status, expected) << what << ": status of s " << answer;
    if (seenV) {
        int nVars = 0;
        const testsupport::ClauseList clauses = testsupport::readCnf(formula, &nVars);
        std::vector<bool> assignment;
        EXPECT_TRUE(testsupport::parseWitness(r.out, nVars, assignment)) << what;
        EXPECT_TRUE(testsupport::satisfies(clauses, assignment)) << what;
    }
    return answer;
}

// A fresh directory, removed with what it holds when done.
struct TempDir {
    TempDir() {
        std::string pattern = testing::TempDir() + "gsat-test-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp");
        path = pattern;
    }
    ~TempDir() {
        const std::string command = "rm -rf '" + path + "'";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "cannot remove %s\n", path.c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
};

inline bool anyLineMatches(const std::string& text, const std::regex& pattern) {
    for (const std::string& line : lines(text))
        if (std::regex_match(line, pattern)) return true;
    return false;
}

}  // namespace gsattest

#endif
