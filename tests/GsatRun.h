#ifndef TESTS_GSATRUN_H
#define TESTS_GSATRUN_H

// Running gsat for its tests: with a standard input to feed or a standard
// output to redirect (the shared runner has neither), and the check of the
// competition form every run's output must have.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProgramOutput.h"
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

inline const std::string kExample = std::string(GSAT_SOURCE_DIR) + "/examples/uf50-01.cnf";
// Unsatisfiable (SATLIB uuf250-01): every run on it ends by a limit or a signal.
inline const std::string kUnsat = std::string(GSAT_SOURCE_DIR) + "/bench/uuf250-01.cnf";

// As a standard output path: none at all (the descriptor closed).
inline constexpr char kClosed[] = "(closed)";

// Runs gsat with `input` on its standard input (none: /dev/null) and its
// standard output on `stdoutPath` when given (then not captured); with
// neither, through the tests' shared runner.
inline RunResult runGsat(const std::vector<std::string>& args, const std::string* input,
                         const char* stdoutPath = nullptr) {
    if (input == nullptr && stdoutPath == nullptr)
        return testsupport::runWith(GSAT_BIN, args, kTimeout);
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        if (input != nullptr) {
            dup2(in[0], 0);
        } else {
            const int devnull = open("/dev/null", O_RDONLY);
            dup2(devnull, 0);
        }
        if (stdoutPath != nullptr && std::string(stdoutPath) == kClosed) {
            close(1);
        } else if (stdoutPath != nullptr) {
            const int fd = open(stdoutPath, O_WRONLY);
            dup2(fd, 1);
        } else {
            dup2(out[1], 1);
        }
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        std::vector<std::string> words{GSAT_BIN};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    RunResult r;
    size_t written = 0;
    int inFd = in[1];
    if (input == nullptr) {
        close(inFd);
        inFd = -1;
    } else {
        fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kTimeout);
    int outFd = out[0], errFd = err[0];
    while (outFd >= 0 || errFd >= 0) {
        if (std::chrono::steady_clock::now() > until) {
            r.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd fds[3];
        int n = 0;
        if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
        if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
        if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
        if (poll(fds, n, 50) <= 0) continue;
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == inFd) {
                const ssize_t w = write(inFd, input->data() + written, input->size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                if (w < 0 || written == input->size()) {
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            char buf[65536];
            const ssize_t got = read(fds[i].fd, buf, sizeof buf);
            const bool isOut = fds[i].fd == outFd;
            if (got <= 0) {
                close(fds[i].fd);
                (isOut ? outFd : errFd) = -1;
            } else {
                (isOut ? r.out : r.err).append(buf, static_cast<size_t>(got));
            }
        }
    }
    if (inFd >= 0) close(inFd);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// The s line's word, "" when there is none; fails the test on a form error.
inline std::string checkForm(const RunResult& r, const std::string& formula,
                             const std::string& what) {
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
    const int expected = answer == "SATISFIABLE" ? 10 : answer == "UNSATISFIABLE" ? 20 : 0;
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

inline bool anyLineMatches(const std::string& text, const std::regex& pattern) {
    for (const std::string& line : lines(text))
        if (std::regex_match(line, pattern)) return true;
    return false;
}

}  // namespace gsattest

#endif
