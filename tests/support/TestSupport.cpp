/*
 * Starts a program under fork and exec, moves its three standard streams through pipes, and
 * reports its status with the captured text. Both waitForOutput and finish loop over pump, which
 * does one round of poll and adds to the shared result, so output collected by the first is still
 * there for the second. finish reaps the process, and the destructor does so when finish was not
 * reached. The remaining functions create and read files, locate benchmark instances, and check a
 * printed assignment: readCnf yields the clauses, parseWitness the values, and satisfies compares
 * the two.
 */
#include "TestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#ifndef GSAT_TEST_DATA_DIR
#error "GSAT_TEST_DATA_DIR must name tests/data"
#endif
#ifndef GSAT_SHARED_BENCH_DIR
#error "GSAT_SHARED_BENCH_DIR must name ../shared/bench beside the source tree"
#endif

namespace testsupport {

namespace {

// The steady clock keeps deadlines right when the system time is changed during a test.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

Child::Child(const std::vector<std::string>& args, StandardInput in) : input(std::move(in)) {
    int out[2], err[2], feed[2] = {-1, -1};
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    if (input.kind == StandardInput::PIPE) {
        // Close on exec: no other program started meanwhile holds the
        // writing end, which would keep this one from seeing the end.
        if (pipe2(feed, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        // A program that ends before reading everything must not end the tests.
        ::signal(SIGPIPE, SIG_IGN);
    }
    pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        close(out[1]);
        close(err[1]);
        if (input.kind == StandardInput::PIPE) {
            // dup2 clears close-on-exec on the copy, so descriptor 0 survives the exec while both
            // original ends of this pipe vanish.
            dup2(feed[0], 0);
        } else {
            const char* path =
                input.kind == StandardInput::FILE ? input.source.c_str() : "/dev/null";
            int fd = open(path, O_RDONLY);
            // _exit skips the exit handlers and stream buffers inherited from the test process,
            // which would otherwise run or be flushed twice.
            if (fd < 0) _exit(127);
            dup2(fd, 0);
        }
        execOrExit(args);
    }
    // While the parent held these writing ends, read would never report the end of the output and
    // pump would never return false.
    close(out[1]);
    close(err[1]);
    outFd = out[0];
    errFd = err[0];
    if (input.kind == StandardInput::PIPE) {
        close(feed[0]);
        inFd = feed[1];
        // A blocking write of a large input could hang here while the program itself is stuck on a
        // full output pipe that only pump empties.
        fcntl(inFd, F_SETFL, O_NONBLOCK);
        if (input.source.empty()) {
            close(inFd);
            inFd = -1;
        }
    }
}

// After finish, pid is -1 and only the descriptors are left to close. Otherwise the program is
// killed first, so that waitpid returns promptly and leaves no zombie.
Child::~Child() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (outFd >= 0) close(outFd);
    if (errFd >= 0) close(errFd);
    if (inFd >= 0) close(inFd);
}

// True means "call again", also when nothing arrived before the timeout. Only the two output pipes
// decide the end: input still unwritten does not keep the loop going once both are closed.
bool Child::pump(double timeoutSeconds) {
    pollfd fds[3];
    int n = 0;
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    if (n == 0) return false;
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    int ready = poll(fds, n, static_cast<int>(timeoutSeconds * 1000));
    if (ready <= 0) return true;
    char buf[65536];
    for (int i = 0; i < n; ++i) {
        // Any event counts, not just the requested one: a hang-up or error is then noticed by the
        // read or write below.
        if (fds[i].revents == 0) continue;
        if (fds[i].fd == inFd) {
            // As much as the pipe takes; closed after the last byte, or
            // when the program closed its end.
            const ssize_t w =
                write(inFd, input.source.data() + written, input.source.size() - written);
            if (w > 0) written += static_cast<size_t>(w);
            // EAGAIN and EINTR only postpone the write to a later round; other errors, such as
            // EPIPE, end the feeding.
            if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.source.size()) {
                close(inFd);
                inFd = -1;
            }
            continue;
        }
        ssize_t got = read(fds[i].fd, buf, sizeof buf);
        // Taken before the close below sets outFd to -1, after which the comparison would pick the
        // wrong stream.
        bool isOut = fds[i].fd == outFd;
        if (got <= 0) {
            close(fds[i].fd);
            (isOut ? outFd : errFd) = -1;
        } else {
            (isOut ? result.out : result.err).append(buf, static_cast<size_t>(got));
        }
    }
    return outFd >= 0 || errFd >= 0;
}

// Searches everything captured since the start, so text that has already arrived is found without
// waiting.
bool Child::waitForOutput(const std::string& text, double timeoutSeconds) {
    double until = now() + timeoutSeconds;
    while (result.out.find(text) == std::string::npos) {
        double left = until - now();
        // Each wait is cut to the time left: with 0.02 s remaining, poll gets 20 ms instead of 50.
        if (left <= 0 || !pump(left < 0.05 ? left : 0.05))
            return result.out.find(text) != std::string::npos;
    }
    return true;
}

void Child::signal(int sig) {
    if (pid > 0) kill(pid, sig);
}

RunResult Child::finish(double timeoutSeconds) {
    double until = now() + timeoutSeconds;
    while (true) {
        double left = until - now();
        if (left <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        if (!pump(left < 0.05 ? left : 0.05)) break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Marks the process as reaped, so that neither signal nor the destructor hits an unrelated
    // process that was given the same number.
    pid = -1;
    // Exit status 3 stays 3; a death by SIGTERM (15) gives 143, and the SIGKILL (9) sent at the
    // timeout gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

RunResult runProgram(const std::vector<std::string>& args, double timeoutSeconds,
                     StandardInput input) {
    Child child(args, std::move(input));
    return child.finish(timeoutSeconds);
}

std::string writeTempFile(const std::string& contents, const std::string& suffix) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr ? dir : "/tmp") + "/gsat-test-XXXXXX" + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemps replaces the six X's in place, hence the writable, null-terminated buffer, and
    // needs the suffix length to find them. The caller has to remove the file.
    int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) throw std::runtime_error("mkstemps");
    size_t done = 0;
    while (done < contents.size()) {
        ssize_t w = write(fd, contents.data() + done, contents.size() - done);
        if (w <= 0) throw std::runtime_error("write");
        done += static_cast<size_t>(w);
    }
    close(fd);
    return name.data();
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string dataPath(const std::string& name) {
    return std::string(GSAT_TEST_DATA_DIR) + "/" + name;
}

// The pointers borrow the strings of args, which must outlive the call. execv does not search
// PATH, so args[0] has to be a path, and it returns only on failure.
void execOrExit(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!args.empty()) execv(argv[0], argv.data());
    _exit(127);
}

std::string sharedBenchDir() {
    return GSAT_SHARED_BENCH_DIR;
}

std::string sharedInstance(const std::string& name) {
    const std::string root = sharedBenchDir();
    if (DIR* top = opendir(root.c_str())) {
        std::string found;
        while (dirent* family = readdir(top)) {
            if (family->d_name[0] == '.') continue;
            const std::string path = root + "/" + family->d_name + "/" + name;
            // The first family folder holding a readable file of that name wins, in whatever order
            // readdir lists them.
            if (access(path.c_str(), R_OK) == 0) {
                found = path;
                break;
            }
        }
        closedir(top);
        if (!found.empty()) return found;
    }
    return root + "/" + name;
}

std::string missingShared(const std::string& path) {
    const std::string root = sharedBenchDir();
    // The slash is part of the compared prefix, so a sibling folder whose name merely begins like
    // the root's does not match.
    if (path.compare(0, root.size() + 1, root + "/") != 0 || access(path.c_str(), R_OK) == 0)
        return "";
    return path.substr(root.size() + 1) + " is not in the shared benchmark set " + root +
           " (SATLIB's files, kept beside the project, never in it): skipped";
}

ClauseList readCnf(const std::string& text, int* nVariables) {
    ClauseList clauses;
    std::istringstream in(text);
    std::string line;
    // Lives outside the line loop because a clause may span lines: "1 -2" followed by "3 0" gives
    // the one clause {1, -2, 3}. A lone 0 gives an empty clause.
    std::vector<int> current;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == 'c') continue;
        if (!line.empty() && line[0] == '%') break;
        if (!line.empty() && line[0] == 'p') {
            std::istringstream p(line.substr(1));
            std::string format;
            int v = 0;
            p >> format >> v;
            if (nVariables != nullptr) *nVariables = v;
            continue;
        }
        std::istringstream tokens(line);
        long long lit;
        while (tokens >> lit) {
            if (lit == 0) {
                clauses.push_back(current);
                current.clear();
            } else {
                current.push_back(static_cast<int>(lit));
            }
        }
    }
    // Keeps a last clause that lacks its closing 0.
    if (!current.empty()) clauses.push_back(current);
    return clauses;
}

// An empty clause makes the result false, while an empty list of clauses is satisfied.
bool satisfies(const ClauseList& clauses, const std::vector<bool>& assignment) {
    for (const std::vector<int>& clause : clauses) {
        bool sat = false;
        for (int lit : clause) {
            size_t v = static_cast<size_t>(lit < 0 ? -lit : lit);
            // Literal -3 is true when assignment[3] is false. A variable beyond the vector makes
            // its literals false, whatever their sign.
            if (v < assignment.size() && assignment[v] == (lit > 0)) sat = true;
        }
        if (!sat) return false;
    }
    return true;
}

// Lines without the "v " prefix are skipped, so a program's whole output can be passed. Slot 0 of
// the assignment stays unused. For two variables, "v 1 -2 0" moves expected from 1 to 3, which is
// the value the final 0 requires.
bool parseWitness(const std::string& output, int nVariables, std::vector<bool>& assignment) {
    assignment.assign(static_cast<size_t>(nVariables) + 1, false);
    int expected = 1;
    bool ended = false;
    for (const std::string& line : lines(output)) {
        if (line.rfind("v ", 0) != 0) continue;
        // Refuses a further "v " line after the final 0, and a line longer than 78 characters.
        if (ended || line.size() > 78) return false;
        std::istringstream tokens(line.substr(2));
        long long lit;
        while (tokens >> lit) {
            if (ended) return false;
            if (lit == 0) {
                if (expected != nVariables + 1) return false;
                ended = true;
                continue;
            }
            if ((lit < 0 ? -lit : lit) != expected) return false;
            assignment[static_cast<size_t>(expected)] = lit > 0;
            ++expected;
        }
    }
    return ended;
}

// A final line feed adds no empty last line, but empty lines in between are kept.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// Needs at least three parts. A refused write comes back as an error only while SIGPIPE is
// ignored; by default the signal ends the process.
void writeRepeatedMiddle(int fd, const std::vector<std::string>& parts, int repeats) {
    auto put = [&](const std::string& bytes) {
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
            if (w <= 0) return false;
            done += static_cast<size_t>(w);
        }
        return true;
    };
    bool ok = put(parts[0]);
    for (int i = 0; ok && i < repeats; ++i) ok = put(parts[1]);
    if (ok) put(parts[2]);
    // Closed on failure too, so the reader sees the end of its input.
    close(fd);
}

}  // namespace testsupport
