/*
 * Prints what a run has to say on the standard output and turns its end into an exit status.
 * guardedMain prepares the signals and descriptor 1 before it hands control to the program's own
 * function; reportRace prints a race's end and returns an Outcome, which endStatus maps to a
 * number. The prints do not check their own writes: stdio's error flag remembers a failure until
 * flushStandardOutput looks at it, so that flush must come after the last print.
 */
#include "Report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Checker.h"
#include "GSAT.h"
#include "Interrupt.h"
#include "Witness.h"

std::string finalCheck(const Formulae& clauses, const bool* assignment, int worker) {
    const int64_t bad = firstFalseClause(clauses, assignment);
    // A negative index means that no clause is false; index 0 is already a failure.
    if (bad < 0) return "";
    if (worker < 0)
        return "internal error: the assignment found leaves clause " + std::to_string(bad) +
               " false";
    return "internal error: worker " + std::to_string(worker) + "'s assignment leaves clause " +
           std::to_string(bad) + " false";
}

const char kErrorMark[] = "STD Error: ";

std::string markedError(const std::string& message) {
    return kErrorMark + message;
}

bool assignmentLines(const bool* assignment, uint32_t nVars, std::string& lines) {
    try {
        lines = formatWitness(assignment, nVars);
        return true;
    } catch (const std::bad_alloc&) {
        std::printf("%sout of memory while writing the assignment\n", kErrorMark);
        return false;
    }
}

void printLoadMessages(const LoadMessages& said) {
    for (const std::string& note : said.notes) std::printf("%s\n", note.c_str());
    if (!said.failure.empty()) std::printf("%s", markedError(said.failure).c_str());
}

void printCounts(int processes, int threads, unsigned variables, unsigned clauses) {
    if (processes >= 0) std::printf("c nbProcesses: %d\n", processes);
    if (threads >= 0) std::printf("c nbThreads: %d\n", threads);
    std::printf("c nbVariables: %u\n", variables);
    std::printf("c nbClauses: %u\n", clauses);
}

void printSequentialProgress(const TryRecord& r) {
    std::printf("c [iteration:%10u][file:%u][heuristic:%u]Satisfied clauses (begin: %u)(end:%u)\n",
                r.nbIteration, r.heuristicFill, r.heuristicSolve, r.nbSatisfiedClausesFill,
                r.nbSatisfiedClausesSolve);
}

void printProgressLine(const TryRecord& r) {
    std::printf(
        "c [thread:%2d][iteration:%4u][fill:%u][heuristic:%u]Satisfied clauses (begin: "
        "%u)(end:%u)\n",
        r.threadId, r.nbIteration, r.heuristicFill, r.heuristicSolve, r.nbSatisfiedClausesFill,
        r.nbSatisfiedClausesSolve);
}

namespace {

// A colour code of the verbose portfolio, or none when NO_COLOR is set and
// not empty (the common convention for turning colours off).
const char* colour(const char* code) {
    const char* noColor = std::getenv("NO_COLOR");
    return noColor != nullptr && *noColor != '\0' ? "" : code;
}

void portfolioLine(void*, const TryRecord& record, bool solved) {
    if (solved) {
        std::fputs(colour("\033[36m"), stdout);
        printProgressLine(record);
        std::fputs(colour("\033[0m"), stdout);
    } else {
        printProgressLine(record);
    }
}

void sequentialLine(void*, const TryRecord& record, bool) {
    printSequentialProgress(record);
}

}  // namespace

// The context stays null because the line functions ignore it; the same holds for
// sequentialProgress.
ProgressHook portfolioProgress() {
    return {&portfolioLine, nullptr};
}

ProgressHook sequentialProgress() {
    return {&sequentialLine, nullptr};
}

void printRule() {
    std::printf("%s\n", std::string(89, '-').c_str());
}

void printStatusLine(bool solved) {
    std::printf("s %s\n", solved ? "SATISFIABLE" : "NOT FOUND");
}

void printTimeLine(double seconds) {
    std::printf("c real time : %.4f seconds\n", seconds);
}

void printResultBlock(bool won, const TryRecord& winner, double seconds) {
    std::printf("%s%s\n%s", colour(won ? "\033[32m" : "\033[31m"),
                won ? "s SATISFIABLE" : "NOT FOUND", colour("\033[0m"));
    std::fputs(colour("\033[33m"), stdout);
    if (won) printProgressLine(winner);
    printTimeLine(seconds);
    std::fputs(colour("\033[0m"), stdout);
}

Outcome reportRace(const RaceReport& race, bool verbose, bool witness) {
    // A fault outranks a win: even with `won` set, neither a result nor an assignment is printed.
    if (!race.fault.empty()) {
        std::printf("%s\n", markedError(race.fault).c_str());
        // The fault is told apart by its text, so a search out of memory must carry exactly
        // kSearchOutOfMemory; any other message counts as an internal error.
        return race.fault == kSearchOutOfMemory ? Outcome::kRefused : Outcome::kInternalError;
    }
    // Formatted before the first result line, so that running out of memory here cannot leave "s
    // SATISFIABLE" printed without its assignment.
    std::string lines;
    if (race.won && witness && !assignmentLines(race.assignment, race.nVars, lines))
        return Outcome::kRefused;
    if (verbose) {
        printRule();
        printResultBlock(race.won, race.winner, race.seconds);
    } else {
        printStatusLine(race.won);
    }
    if (race.won && witness) {
        // The time line has already ended with a line feed, so this one leaves a blank line (but
        // for a colour reset) before the assignment.
        if (verbose) std::printf("\n");
        std::fputs(lines.c_str(), stdout);
    }
    return race.won ? Outcome::kSolved : Outcome::kNotFound;
}

void guardStandardOutput() {
    // Only EBADF means that the descriptor is closed; after any other answer it is left alone.
    if (::fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF) return;
    // open takes the lowest free descriptor: 1 when 0 is in use, and then nothing is left to do.
    // When 0 is closed too, it returns 0, which must be moved to 1 and closed.
    const int fd = ::open("/dev/null", O_RDONLY);
    if (fd >= 0 && fd != STDOUT_FILENO) {
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
}

bool flushStandardOutput() {
    // Cleared so that an old error is not given as the reason of this flush.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    // A flush can succeed after an earlier write has failed, as the lost data is no longer in the
    // buffer; ferror still tells. The reason is then unknown and left out of the message.
    if (flushed && !std::ferror(stdout)) return true;
    std::fprintf(stderr, "%scannot write the standard output%s%s\n", kErrorMark,
                 flushed || error == 0 ? "" : ": ",
                 flushed || error == 0 ? "" : std::strerror(error));
    std::fflush(stderr);
    return false;
}

// With kPortfolioStatuses, a solved run gives 0, but 2 if the flush fails.
int endStatus(const ExitStatuses& statuses, Outcome outcome) {
    return statuses.of(flushStandardOutput() ? outcome : Outcome::kWriteFailed);
}

int guardedMain(int argc, char** argv, const ExitStatuses& statuses, int (*run)(int, char**)) {
    installStopSignals();
    guardStandardOutput();
    try {
        // The status of `run` is returned as it is, without a flush check here, so `run` has to
        // end through endStatus itself to report a lost output.
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Loading and the search say where memory ran out; anything else, here.
        std::printf("%sout of memory\n", kErrorMark);
        return endStatus(statuses, Outcome::kRefused);
    }
}
