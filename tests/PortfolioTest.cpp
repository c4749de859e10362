// The thread portfolio in process: the race, its limits, and exclusive wins
// under stress (run under ThreadSanitizer in CI).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Portfolio.h"
#include "SharedBench.h"
#include "TestSupport.h"

namespace {

using testsupport::Argv;

// A portfolio over the solver options of `args`, which must outlive it (the
// file name points into them).
std::unique_ptr<Portfolio> portfolioOf(int workers, Argv& args, RaceSettings settings = {}) {
    Options options;
    std::string output;
    EXPECT_EQ(parseParameters(args.argc(), args.argv(), options, output), ParseOutcome::RUN)
        << output;
    settings.workers = workers;
    settings.workerOptions.assign(1, options);
    auto portfolio = std::make_unique<Portfolio>(settings);
    return portfolio;
}

// Loads the file of the portfolio's options; the reader says nothing of it.
bool loaded(Portfolio& portfolio) {
    LoadMessages said;
    const bool ok = portfolio.load(said);
    EXPECT_TRUE(said.notes.empty());
    EXPECT_EQ(said.failure, "");
    return ok;
}

std::string captureStdout(const std::function<void()>& run) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    run();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The record must be one worker's: its statistics are those of the formula of
// the worker it names, as that worker stopped right after winning.
void expectOneWorkersRecord(const Portfolio& portfolio, int nbThread, const std::string& file) {
    const TryRecord& r = portfolio.getResult();
    ASSERT_GE(r.threadId, 0);
    ASSERT_LT(r.threadId, nbThread);
    const CFormula& winner = portfolio.workerFormula(r.threadId);
    EXPECT_EQ(r.nbIteration, winner.getNbIterations());
    EXPECT_EQ(r.heuristicFill, winner.getHeuristicFill());
    EXPECT_EQ(r.heuristicSolve, winner.getHeuristicSolve());
    EXPECT_EQ(r.nbSatisfiedClausesFill, winner.getNbSatisfiedClausesFill());
    EXPECT_EQ(r.nbSatisfiedClausesSolve, winner.getNbSatisfiedClausesSolve());
    EXPECT_GE(portfolio.getCalcTime(), 0.0);
    std::vector<bool> assignment(winner.fVars.begin(), winner.fVars.end());
    EXPECT_TRUE(
        testsupport::satisfies(testsupport::readCnf(testsupport::readFile(file)), assignment));
}

TEST(Portfolio, SolvesAndRecordsTheWinner) {
    std::string file = testsupport::sharedInstance("uf20-01.cnf");
    SKIP_WITHOUT_SHARED(file);
    Argv a({"gsat", "-i", file});
    RaceSettings settings;
    settings.hasSeed = true;
    settings.seed = 11;
    std::unique_ptr<Portfolio> owned = portfolioOf(3, a, settings);
    Portfolio& portfolio = *owned;
    ASSERT_TRUE(loaded(portfolio));
    EXPECT_EQ(portfolio.getNbVariables(), 21u);
    EXPECT_EQ(portfolio.getNbClauses(), 91u);
    bool won = false;
    std::string out = captureStdout([&] { won = portfolio.solve(); });
    EXPECT_TRUE(won);
    EXPECT_EQ(out, "");  // silent: the caller prints the outcome
    expectOneWorkersRecord(portfolio, 3, file);
}

TEST(Portfolio, TryLimitsPerWorker) {
    std::string file = testsupport::sharedInstance("uuf50-01.cnf");
    SKIP_WITHOUT_SHARED(file);
    Argv a({"gsat", "-i", file});
    std::unique_ptr<Portfolio> owned = portfolioOf(2, a);
    Portfolio& portfolio = *owned;
    ASSERT_TRUE(loaded(portfolio));
    portfolio.setMaxTries(3);
    EXPECT_FALSE(portfolio.solve());
    for (int w = 0; w < 2; ++w) EXPECT_EQ(portfolio.workerFormula(w).getNbIterations(), 3u);
    // A negative limit runs no try; the formulas keep counting across races.
    portfolio.setMaxTries(-1);
    EXPECT_FALSE(portfolio.solve());
    for (int w = 0; w < 2; ++w) EXPECT_EQ(portfolio.workerFormula(w).getNbIterations(), 3u);
    portfolio.setMaxTries(2);
    EXPECT_FALSE(portfolio.solve());
    for (int w = 0; w < 2; ++w) EXPECT_EQ(portfolio.workerFormula(w).getNbIterations(), 5u);
}

TEST(Portfolio, VerboseNotFoundBlockMeasuresFromWorkerZero) {
    std::string file = testsupport::sharedInstance("uuf50-01.cnf");
    SKIP_WITHOUT_SHARED(file);
    Argv a({"gsat", "-i", file});
    RaceSettings settings;
    settings.maxTries = -1;
    settings.progress = portfolioProgress();
    std::unique_ptr<Portfolio> owned = portfolioOf(2, a, settings);
    Portfolio& portfolio = *owned;
    ASSERT_TRUE(loaded(portfolio));
    std::string out = captureStdout([&] {
        portfolio.solve();
        reportRace(portfolio.report(), true, false);
    });
    EXPECT_EQ(out.substr(0, 90), std::string(89, '-') + "\n");
    EXPECT_NE(out.find("\033[31mNOT FOUND\n\033[0m\033[33mc real time : "), std::string::npos)
        << out;
    EXPECT_EQ(out.substr(out.size() - 13), " seconds\n\033[0m");
}

TEST(Portfolio, OthersStopAfterTheWinWithinTheirTry) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uf20-02.cnf"));
    // Long tries: only the poll inside a try lets the losers stop promptly.
    std::string file = testsupport::sharedInstance("uf20-02.cnf");
    Argv a({"gsat", "-i", file, "--flip_max", "2000000000", "--heuristic", "7"});
    std::unique_ptr<Portfolio> owned = portfolioOf(4, a);
    Portfolio& portfolio = *owned;
    ASSERT_TRUE(loaded(portfolio));
    EXPECT_TRUE(portfolio.solve());
    expectOneWorkersRecord(portfolio, 4, file);
}

TEST(PortfolioStress, SimultaneousWinsGiveOneWorkersRecord) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uf20-03.cnf"));
    // Formulas that nearly every fill satisfies: workers win in the same instant.
    const std::string easy = testsupport::writeTempFile("p cnf 3 2\n1 2 3 0\n-1 -2 0\n");
    const std::string small = testsupport::sharedInstance("uf20-03.cnf");
    for (int round = 0; round < 100; ++round) {
        for (int nbThread : {2, 5, 8}) {
            const std::string& file = round % 4 == 3 ? small : easy;
            Argv a({"gsat", "-i", file});
            RaceSettings settings;
            settings.hasSeed = round % 2 == 0;  // the other half seeded from the clock
            settings.seed = static_cast<uint32_t>(round);
            std::unique_ptr<Portfolio> owned = portfolioOf(nbThread, a, settings);
            Portfolio& portfolio = *owned;
            ASSERT_TRUE(loaded(portfolio));
            ASSERT_TRUE(portfolio.solve());
            expectOneWorkersRecord(portfolio, nbThread, file);
        }
    }
    std::remove(easy.c_str());
}

}  // namespace
