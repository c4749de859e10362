#ifndef RUN_REPORT_H
#define RUN_REPORT_H

// Everything the programs print about a run, and how a run ends: the count
// lines, the progress lines, the rule, the result block, the final check of a
// found assignment with its internal-error message, and the exit statuses.
// The search and the race print nothing themselves (the progress lines come
// through a hook the program hands them).

#include <cstdint>
#include <string>

#include "Formulae.h"

struct LoadMessages;

// How a run ended, whatever the program.
enum class Outcome {
    kSolved,         // an assignment found and checked
    kNotFound,       // the limits or a stop signal ended the search
    kHelp,           // the help banner was printed
    kUsage,          // the program's command line is wrong (usage text)
    kRefused,        // a bad option value, a file that cannot be loaded, a refused thread
    kInternalError,  // a found assignment failed the final check: never reported
    kWriteFailed,    // the standard output could not be written: its result is lost
};

// Each program's exit status for each outcome.
struct ExitStatuses {
    int solved;
    int notFound;
    int help;
    int usage;
    int refused;
    int internalError;
    int writeFailed;

    int of(Outcome outcome) const {
        switch (outcome) {
            case Outcome::kSolved:
                return solved;
            case Outcome::kNotFound:
                return notFound;
            case Outcome::kHelp:
                return help;
            case Outcome::kUsage:
                return usage;
            case Outcome::kRefused:
                return refused;
            case Outcome::kInternalError:
                return internalError;
            case Outcome::kWriteFailed:
                return writeFailed;
        }
        return internalError;
    }
};

// gsat-sequential: 1 once solved, 0 otherwise; it has no usage text.
constexpr ExitStatuses kSequentialStatuses{1, 0, 0, 2, 2, 3, 2};
// gsat-parallel and gsat-mpi: 0 after a run whatever its outcome.
constexpr ExitStatuses kPortfolioStatuses{0, 0, 0, 1, 2, 3, 2};

// Called first thing: when descriptor 1 is closed, /dev/null opened for
// reading takes its place, so that every write to the standard output fails
// (and is reported) instead of reaching a file the program opens later.
void guardStandardOutput();
// Flushes the standard output. False when that or any earlier write failed;
// one line on the standard error then says so.
bool flushStandardOutput();
// The status to end with after `outcome`: the write-failure status when the
// standard output could not be written, whatever the outcome.
int endStatus(const ExitStatuses& statuses, Outcome outcome);

// The main of gsat-sequential and gsat-parallel: the stop signals and the
// standard output's guard first, then `run`; memory refused where no stage
// said where ends with one line and the refused status.
int guardedMain(int argc, char** argv, const ExitStatuses& statuses, int (*run)(int, char**));

// The statistics of one try of one worker, as its progress line shows them.
struct TryRecord {
    int threadId = 0;
    unsigned int nbIteration = 0;
    unsigned int heuristicFill = 0;
    unsigned int heuristicSolve = 0;
    unsigned int nbSatisfiedClausesFill = 0;
    unsigned int nbSatisfiedClausesSolve = 0;
};

// Called by a searching thread after every try that ran to its end.
struct ProgressHook {
    void (*report)(void* context, const TryRecord& record, bool solved) = nullptr;
    void* context = nullptr;
    void operator()(const TryRecord& record, bool solved) const {
        if (report != nullptr) report(context, record, solved);
    }
};

// The final check: empty when the assignment (indexed by variable) satisfies
// every clause as read, else the internal-error message, naming the worker
// (a negative worker: the single solver of gsat-sequential).
std::string finalCheck(const Formulae& clauses, const bool* assignment, int worker);

// A search refused memory (in any worker): the run ends with this error, as
// one whose resources the system refused.
inline constexpr char kSearchOutOfMemory[] = "out of memory while searching";

// The core and the run layer say what went wrong in plain words;
// gsat-sequential, gsat-parallel and gsat-mpi print their errors after this
// mark.
extern const char kErrorMark[];
// "STD Error: <message>", as those programs print an error.
std::string markedError(const std::string& message);
// The assignment's "v" lines, made before the result is printed; false (the
// marked message printed) when memory runs out.
bool assignmentLines(const bool* assignment, uint32_t nVars, std::string& lines);
// What loading said, as those programs print it: every note on a line of its
// own, then the marked reason of a failure, without a line feed.
void printLoadMessages(const LoadMessages& said);

// "c nbProcesses", "c nbThreads" (a negative count leaves the line out),
// "c nbVariables" and "c nbClauses".
void printCounts(int processes, int threads, unsigned variables, unsigned clauses);

// gsat-sequential's progress line of a try.
void printSequentialProgress(const TryRecord& record);
// The portfolio's progress line, without colour.
void printProgressLine(const TryRecord& record);
// The hook of the verbose portfolio: the progress line, in cyan when solved.
ProgressHook portfolioProgress();
ProgressHook sequentialProgress();

// The rule of 89 dashes that closes the verbose portfolio's trace.
void printRule();
// "s SATISFIABLE" or "s NOT FOUND".
void printStatusLine(bool solved);
// "c real time : S seconds".
void printTimeLine(double seconds);
// The verbose portfolio's result block: green "s SATISFIABLE", then in yellow
// the winner's line and the time; or a red "NOT FOUND" and the time. It ends
// with the colour reset and no line feed.
void printResultBlock(bool won, const TryRecord& winner, double seconds);

// What a portfolio race leaves to report, on one machine or many.
struct RaceReport {
    bool won = false;
    TryRecord winner;                  // with its global worker number
    double seconds = 0.0;              // the time to show
    const bool* assignment = nullptr;  // the winner's, indexed by variable
    uint32_t nVars = 0;
    std::string fault;  // an internal error, or kSearchOutOfMemory: its message
};

// The end of a portfolio program's output after the race (the result block or
// the status line, then the assignment when asked for), and its outcome.
Outcome reportRace(const RaceReport& race, bool verbose, bool witness);

#endif
