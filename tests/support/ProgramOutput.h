#ifndef TESTS_SUPPORT_PROGRAMOUTPUT_H
#define TESTS_SUPPORT_PROGRAMOUTPUT_H

// The program tests' shared runner and output parser: one program run as a
// subprocess, and the standard output of the two layouts taken apart, that
// of gsat-sequential and that of the portfolio programs (gsat-parallel and
// gsat-mpi, whose output differs only by its count lines).

#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace testsupport {

// Runs `binary` with `options`; kills it after the timeout.
RunResult runWith(const std::string& binary, const std::vector<std::string>& options,
                  double timeoutSeconds, StandardInput input = {});

// A temporary formula file, removed when the test is done with it.
struct TempFile {
    explicit TempFile(const std::string& contents);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    std::string path;
};

// A test name from a file name or text: its letters and digits before the first dot.
std::string nameOf(const std::string& text);
// How often `what` occurs in `text`.
size_t occurrences(const std::string& text, const std::string& what);

// "SIGTERM" and so on, for test names.
std::string signalName(int sig);

// A printf field of at least `width` characters holding an unsigned number,
// right-aligned: exactly width - k blanks before k digits, or more digits.
std::string fieldPattern(int width);

// One try as a progress line shows it (worker 0 for gsat-sequential).
struct Try {
    unsigned worker = 0, iteration = 0, fill = 0, heuristic = 0, begin = 0, end = 0;
    bool operator==(const Try& o) const {
        return worker == o.worker && iteration == o.iteration && fill == o.fill &&
               heuristic == o.heuristic && begin == o.begin && end == o.end;
    }
};
std::ostream& operator<<(std::ostream& os, const Try& t);

// The progress lines: gsat-sequential's (5 groups: iteration, fill,
// heuristic, begin, end) and the portfolio's (6 groups, the worker first).
extern const std::string kSequentialProgressPattern;
extern const std::string kPortfolioProgressPattern;
// The time line's pattern, with its line feed (1 group: the seconds).
extern const std::string kTimePattern;
extern const std::regex kReaderNote;

extern const std::string kRule;
extern const std::string kCyan, kGreen, kRed, kYellow, kReset;

// gsat-sequential's standard output of a run that loaded its file, taken
// apart; `error` tells what does not follow the expected layout.
struct SequentialRun {
    std::string error;
    std::vector<std::string> notes;
    unsigned nbVariables = 0, nbClauses = 0;
    std::vector<Try> tries;
    std::vector<std::string> progressLines;
    std::string status;  // "SATISFIABLE" or "NOT FOUND"
    double seconds = -1;
    std::vector<std::string> witnessLines;
};
SequentialRun parseSequential(const std::string& out);

// A portfolio program's standard output of a run that loaded its file.
struct PortfolioRun {
    std::string error;
    std::vector<std::string> notes;
    bool hasProcesses = false;  // a "c nbProcesses" line (gsat-mpi)
    unsigned nbProcesses = 0, nbThreads = 0, nbVariables = 0, nbClauses = 0;
    std::vector<Try> tries;                  // verbose: in output order, colour codes removed
    std::vector<std::string> progressLines;  // the same, as text
    size_t cyanLines = 0;                    // success lines printed in cyan
    bool won = false;
    std::string winnerLine;  // verbose mode
    Try winner;
    double seconds = -1;  // verbose mode
    std::string witness;  // the "v " lines, with their line feeds

    // Each worker's tries, in order.
    std::map<unsigned, std::vector<Try>> byWorker() const;
};
// The verbose layout (progress lines, rule, result block) or the silent one
// (the status line).
PortfolioRun parsePortfolio(const std::string& out, bool verbose);

// A try that satisfied every clause, at its fill or at its end.
inline bool solvedTry(const Try& t, unsigned nbClauses) {
    return t.begin == nbClauses || t.end == nbClauses;
}

}  // namespace testsupport

#endif
