#ifndef TESTS_SUPPORT_TESTSUPPORT_H
#define TESTS_SUPPORT_TESTSUPPORT_H

// Helpers shared by the tests: running the programs as subprocesses, temporary
// input files, and an independent reader and checker of assignments that share
// nothing with the solver's own code.

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// An argument vector over strings it owns, for the parsers under test.
struct Argv {
    std::vector<std::string> words;
    std::vector<char*> ptrs;
    explicit Argv(std::vector<std::string> w) : words(std::move(w)) {
        for (std::string& s : words) ptrs.push_back(&s[0]);
    }
    int argc() const { return static_cast<int>(ptrs.size()); }
    char** argv() { return ptrs.data(); }
};

struct RunResult {
    int status = -1;  // exit status, or 128 + signal number when killed by a signal
    bool timedOut = false;
    std::string out;
    std::string err;
};

// What a program run by the tests reads on its standard input: nothing
// (/dev/null), a file opened on it, or bytes written into a pipe as the
// program reads them.
struct StandardInput {
    enum Kind { NOTHING, FILE, PIPE };
    Kind kind = NOTHING;
    std::string source;  // the file's path, or the bytes
    static StandardInput fromFile(std::string path) { return {FILE, std::move(path)}; }
    static StandardInput throughPipe(std::string bytes) { return {PIPE, std::move(bytes)}; }
};

// A running program with its standard output and error captured.
class Child {
  public:
    explicit Child(const std::vector<std::string>& args, StandardInput input = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // Collects output until `text` has appeared on the standard output (true),
    // or the program ended or the timeout passed (false).
    bool waitForOutput(const std::string& text, double timeoutSeconds);
    void signal(int sig);
    int processId() const { return pid; }
    // Collects the rest of the output and the status; kills the program after
    // the timeout.
    RunResult finish(double timeoutSeconds);

  private:
    bool pump(double timeoutSeconds);  // reads what is available; false when both pipes closed
    int pid = -1;
    int outFd = -1;
    int errFd = -1;
    int inFd = -1;  // the pipe's end the bytes are written to, while some are left
    StandardInput input;
    size_t written = 0;
    RunResult result;
};

RunResult runProgram(const std::vector<std::string>& args, double timeoutSeconds = 120,
                     StandardInput input = {});

// In a child process: runs args[0] with the arguments `args`, or ends with
// status 127 when it cannot.
[[noreturn]] void execOrExit(const std::vector<std::string>& args);

// Built under AddressSanitizer or ThreadSanitizer (GCC's or clang's), which
// reserve more address space than any cap a test sets.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// Writes `contents` to a fresh temporary file and returns its path.
std::string writeTempFile(const std::string& contents, const std::string& suffix = ".cnf");
std::string readFile(const std::string& path);
// Path of a file in tests/data.
std::string dataPath(const std::string& name);
// The shared benchmark set beside the project (../shared/bench, SATLIB's files,
// one folder per family), which the project does not copy.
std::string sharedBenchDir();
// Path of the file called `name` ("uf20-01.cnf") in a family folder of the
// shared set; when there is none, the path it would have at the set's top,
// which missingShared reports.
std::string sharedInstance(const std::string& name);
// Why a test cannot read `path`: "" when it is readable or not in the shared
// set (an option, a file of the project), otherwise a message naming the file
// and the folder.
std::string missingShared(const std::string& path);

using ClauseList = std::vector<std::vector<int>>;
// A plain DIMACS reader: comment lines skipped, the problem line gives the
// variable count, clauses end at 0, reading stops at a "%" line.
ClauseList readCnf(const std::string& text, int* nVariables = nullptr);
// True when every clause holds a true literal; assignment is indexed by variable.
bool satisfies(const ClauseList& clauses, const std::vector<bool>& assignment);
// The assignment in "v " lines (variables 1..n); false when they are malformed:
// not exactly one literal per variable in increasing order, or no final 0.
bool parseWitness(const std::string& output, int nVariables, std::vector<bool>& assignment);
// The lines of `text` (without their line feeds).
std::vector<std::string> lines(const std::string& text);

// Writes parts[0], then parts[1] `repeats` times, then parts[2] into `fd`
// (a pipe's write end) and closes it; stops at the first write refused (the
// reader gone). For a reader under test on the other end of the pipe.
void writeRepeatedMiddle(int fd, const std::vector<std::string>& parts, int repeats);

}  // namespace testsupport

#endif
