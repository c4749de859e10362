#ifndef TESTS_PARALLELPROGRAMRUNS_H
#define TESTS_PARALLELPROGRAMRUNS_H

// What the gsat-parallel program tests share: the runner, the usage text, and
// the output parsed and checked as a whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ProgramOutput.h"
#include "SharedBench.h"
#include "TestSupport.h"

#ifndef GSAT_PARALLEL_BIN
#error "GSAT_PARALLEL_BIN must name the gsat-parallel binary"
#endif

namespace paralleltest {

using testsupport::RunResult;

// Generous: every run below ends by itself well within a second or two.
inline constexpr double kTimeout = 30.0;

inline RunResult runParallel(const std::vector<std::string>& options, double timeout = kTimeout) {
    return testsupport::runWith(GSAT_PARALLEL_BIN, options, timeout);
}

// The formula most runs solve (SATLIB uf20-01, from the shared set).
const std::string kFile = testsupport::sharedInstance("uf20-01.cnf");

inline std::string data(const char* name) {
    return testsupport::sharedInstance(name);
}

const std::string kUsage =
    std::string("usage: ") + GSAT_PARALLEL_BIN +
    " -i file.cnf [-t int] [-s] [-m int]\n"
    "\t-i CNF file to solve\n"
    "\t-t Number of threads to use\n"
    "\t-s Silent mode\n"
    "\t-m Max iteration number\n"
    "\t-r Random seed: worker i seeds its engines with seed + i\n"
    "\t-w Print the satisfying assignment\n"
    "\t-T Time limit in seconds\n"
    "\t-- Pass the arguments that follow to every worker's solver (see gsat-sequential)\n";

using testsupport::kRed;
using testsupport::kReset;
using testsupport::kRule;
using testsupport::kYellow;
using testsupport::nameOf;
using testsupport::solvedTry;
using testsupport::TempFile;
using testsupport::Try;
using ParallelRun = testsupport::PortfolioRun;

// What a try did, without the worker and the line format.
struct Choice {
    unsigned fill, heuristic, begin, end;
    bool operator==(const Choice& o) const {
        return fill == o.fill && heuristic == o.heuristic && begin == o.begin && end == o.end;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Choice& c) {
    return os << "{fill " << c.fill << ", heuristic " << c.heuristic << ", " << c.begin << ", "
              << c.end << "}";
}

// Each worker's tries, in order.
inline std::map<unsigned, std::vector<Choice>> choicesByThread(const ParallelRun& run) {
    std::map<unsigned, std::vector<Choice>> out;
    for (const Try& t : run.tries) out[t.worker].push_back({t.fill, t.heuristic, t.begin, t.end});
    return out;
}

inline ParallelRun parseVerbose(const std::string& out) {
    ParallelRun run = testsupport::parsePortfolio(out, true);
    if (run.error.empty() && run.hasProcesses) run.error = "a count of processes";
    return run;
}

inline ParallelRun parseSilent(const std::string& out) {
    ParallelRun run = testsupport::parsePortfolio(out, false);
    if (run.error.empty() && run.hasProcesses) run.error = "a count of processes";
    return run;
}

// A run checked as a whole: verbose or silent layout, the tries of each
// worker numbered 1, 2, ..., and a winner only when a try succeeded.
inline ::testing::AssertionResult wellFormed(const ParallelRun& run, const std::string& out) {
    if (!run.error.empty())
        return ::testing::AssertionFailure() << run.error << "\n" << out.substr(0, 3000);
    std::map<unsigned, unsigned> last;
    for (const Try& t : run.tries) {
        if (t.worker >= run.nbThreads)
            return ::testing::AssertionFailure()
                   << "thread " << t.worker << " of " << run.nbThreads;
        if (t.iteration != ++last[t.worker])
            return ::testing::AssertionFailure() << "thread " << t.worker << ": try "
                                                 << last[t.worker] << " numbered " << t.iteration;
        if (t.fill > 5 || t.heuristic > 8 || t.begin > run.nbClauses || t.end > run.nbClauses)
            return ::testing::AssertionFailure() << "impossible try in " << out.substr(0, 3000);
    }
    if (run.won && !run.winnerLine.empty()) {
        if (!solvedTry(run.winner, run.nbClauses))
            return ::testing::AssertionFailure()
                   << "the winner's try left clauses false: " << run.winnerLine;
        if (std::find(run.progressLines.begin(), run.progressLines.end(), run.winnerLine) ==
            run.progressLines.end())
            return ::testing::AssertionFailure()
                   << "the winner's line is not among the progress lines";
    }
    if (!run.won && run.cyanLines != 0)
        return ::testing::AssertionFailure() << "a success line in a run without winner";
    return ::testing::AssertionSuccess();
}

inline std::string countLines(int threads, int vars, int clauses) {
    return "c nbThreads: " + std::to_string(threads) + "\nc nbVariables: " + std::to_string(vars) +
           "\nc nbClauses: " + std::to_string(clauses) + "\n";
}

// The reader's note on ii8a1.cnf, whose clauses span several lines.
const std::string kStreamNote =
    "c note: clauses read as a DIMACS token stream (they do not follow the one-clause-per-line "
    "form)\n";

}  // namespace paralleltest

#endif
