// The race in rounds (the knob `deterministic`): every worker counts its
// flips in rounds of a fixed number, and the lowest (round, worker) to solve
// the formula wins; the workers search freely until none can beat the best
// solve so far. A seeded portfolio then gives the same winner, assignment,
// flips and tries however its threads are scheduled: here chosen workers are
// delayed at their polls (RaceSetup::pollHook) so that the others run far
// ahead of them, and the outcome must not move. Where every worker makes one
// long try the outcome is also predicted from each worker searching alone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Configurations.h"
#include "DimacsReader.h"
#include "Portfolio.h"
#include "Race.h"
#include "SharedBench.h"
#include "Strategy.h"
#include "TestSupport.h"

namespace {

using gsatlib::RaceOutcome;
using gsatlib::RaceSetup;
using gsatlib::WorkerSetup;

// A worker slowed down by `micros` at each of its polls (as it works, at the
// end of each of its rounds and after each try).
struct Delay {
    int worker;
    int micros;
};

struct Prepared {
    std::shared_ptr<const Problem> problem;
    std::vector<WorkerSetup> workers;
};

Prepared prepare(const std::string& path, const std::string& strategy, unsigned workers,
                 int tryFlips) {
    Prepared p;
    ReadOptions options;
    options.name = path;
    options.nbWorkers = workers;
    ReadResult read = readDimacsFile(path.c_str(), options);
    EXPECT_TRUE(read.ok) << read.message;
    p.problem = read.problem;
    if (p.problem == nullptr) return p;
    gsatlib::Strategy s;
    EXPECT_TRUE(s.parse(strategy)) << strategy;
    SearchKnobs user;
    if (tryFlips > 0) user.set(TRY_FLIPS, tryFlips);
    p.workers = s.forWorkers(shapeOf(*p.problem), workers, user);
    return p;
}

RaceOutcome runRace(const Prepared& p, uint64_t seed, uint64_t roundFlips, uint64_t flipLimit,
                    const std::vector<Delay>& delays) {
    RaceSetup setup;
    setup.workers = p.workers;
    setup.seed = seed;
    setup.flipLimit = flipLimit;
    if (roundFlips != 0) setup.roundFlips = {roundFlips};
    setup.pollHook = [&delays](int worker) {
        for (const Delay& d : delays)
            if (d.worker == worker)
                std::this_thread::sleep_for(std::chrono::microseconds(d.micros));
    };
    return gsatlib::race(p.problem, setup, {});
}

struct Case {
    const char* file;  // of the shared set
    const char* strategy;
    unsigned workers;
    uint64_t seed;
    uint64_t roundFlips;
    uint64_t flipLimit = 0;  // per worker
    int tryFlips = 0;        // over every row; 0: the rows' own
    // Every worker makes one long try, so that its polls fall on multiples of
    // 4096 flips: the outcome follows from each worker searching alone.
    bool predictable = false;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.file << " " << c.strategy << " x" << c.workers << " seed " << c.seed << " rounds of "
        << c.roundFlips;
}

const Case kCases[] = {
    // Uniform 3-SAT: probSAT, Novelty+, SKC and WalkSATlm, each one long try.
    {"uf250-01.cnf", "auto", 4, 1, 4096, 0, 0, true},
    {"uf250-02.cnf", "auto", 4, 7, 8192, 0, 0, true},
    {"uf250-03.cnf", "probsat,novelty+", 3, 20, 4096, 0, 0, true},
    // Graph colouring: configuration checking restarting every 20,000 flips,
    // probSAT restarting from the best every 200,000: rounds end at the end
    // of a try too.
    {"flat200-1.cnf", "auto", 4, 2, 4096},
    {"flat200-3.cnf", "auto", 3, 5, 12288},
    // Tries of 1000 flips: a round ends between tries; unsatisfiable, so every
    // worker runs to its flip limit.
    {"uuf250-01.cnf", "probsat,skc,novelty+", 3, 4, 4096, 30000, 1000},
    // Every worker solves it in the first round: worker 0 wins, even the
    // slowest.
    {"uf20-01.cnf", "auto", 5, 9, 4096, 0, 0, true},
};

// Delays that let the others run ahead of worker 0, make them wait for the
// last worker, or shuffle them.
std::vector<std::vector<Delay>> delayPatterns(unsigned workers) {
    const int last = static_cast<int>(workers) - 1;
    return {
        {}, {{0, 3000}}, {{last, 2000}}, {{1, 500}, {last, 1500}}, {{0, 200}, {1, 1200}, {2, 50}}};
}

class DeterministicRace : public testing::TestWithParam<Case> {};

TEST_P(DeterministicRace, TheSameOutcomeWhateverTheTiming) {
    const Case& c = GetParam();
    const std::string path = testsupport::sharedInstance(c.file);
    SKIP_WITHOUT_SHARED(path);
    const Prepared p = prepare(path, c.strategy, c.workers, c.tryFlips);
    ASSERT_NE(p.problem, nullptr);
    ASSERT_EQ(p.workers.size(), c.workers);
    const std::vector<std::vector<Delay>> patterns = delayPatterns(c.workers);
    const RaceOutcome first = runRace(p, c.seed, c.roundFlips, c.flipLimit, patterns[0]);
    ASSERT_EQ(first.error, "");
    EXPECT_EQ(first.solved, c.flipLimit == 0);
    if (first.solved) {
        std::vector<bool> model(first.model.begin(), first.model.end());
        EXPECT_TRUE(
            testsupport::satisfies(testsupport::readCnf(testsupport::readFile(path)), model));
    } else {
        EXPECT_EQ(first.flips, c.flipLimit * c.workers);
        EXPECT_FALSE(first.stopped);
    }
    for (size_t k = 1; k < patterns.size(); ++k) {
        const RaceOutcome again = runRace(p, c.seed, c.roundFlips, c.flipLimit, patterns[k]);
        ASSERT_EQ(again.error, "");
        EXPECT_EQ(again.solved, first.solved) << "pattern " << k;
        EXPECT_EQ(again.winner, first.winner) << "pattern " << k;
        EXPECT_EQ(again.flips, first.flips) << "pattern " << k;
        EXPECT_EQ(again.tries, first.tries) << "pattern " << k;
        EXPECT_EQ(again.fewestFalse, first.fewestFalse) << "pattern " << k;
        EXPECT_TRUE(std::equal(again.model.begin(), again.model.end(), first.model.begin(),
                               first.model.end()))
            << "pattern " << k;
    }
    if (!c.predictable) return;
    // Each worker alone: the flips F at which it solves the formula (with the
    // engine seed it has in the portfolio), so its round (F - 1) / R. The
    // lowest (round, worker) wins; the flips counted are the winner's, and
    // the others' up to the end of that round (the workers numbered below
    // the winner) or to its start (those above).
    constexpr uint64_t kNever = UINT64_MAX;
    std::vector<uint64_t> solvedAt(c.workers, kNever);
    std::vector<RaceOutcome> alone(c.workers);
    uint64_t firstRound = kNever;
    for (unsigned i = 0; i < c.workers; ++i) {
        Prepared one{p.problem, {p.workers[i]}};
        alone[i] = runRace(one, c.seed + i, 0, 50000000, {});
        ASSERT_EQ(alone[i].tries, 1u) << "worker " << i << ": not one long try";
        if (!alone[i].solved) continue;
        solvedAt[i] = alone[i].flips;
        const uint64_t r = solvedAt[i] == 0 ? 0 : (solvedAt[i] - 1) / c.roundFlips;
        firstRound = std::min(firstRound, r);
    }
    ASSERT_NE(firstRound, kNever);
    int winner = -1;
    for (unsigned i = 0; i < c.workers && winner < 0; ++i)
        if (solvedAt[i] != kNever &&
            (solvedAt[i] == 0 ? 0 : (solvedAt[i] - 1) / c.roundFlips) == firstRound)
            winner = static_cast<int>(i);
    uint64_t flips = 0, tries = 0;
    for (unsigned i = 0; i < c.workers; ++i) {
        const int w = static_cast<int>(i);
        const uint64_t rounds = firstRound + (w < winner ? 1 : 0);
        flips += w == winner ? solvedAt[i] : rounds * c.roundFlips;
        tries += w == winner || rounds > 0 ? 1 : 0;
    }
    EXPECT_EQ(first.winner, winner);
    EXPECT_EQ(first.flips, flips);
    EXPECT_EQ(first.tries, tries);
    const RaceOutcome& own = alone[static_cast<size_t>(winner)];
    EXPECT_TRUE(
        std::equal(first.model.begin(), first.model.end(), own.model.begin(), own.model.end()));
}

INSTANTIATE_TEST_SUITE_P(Portfolios, DeterministicRace, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* q = info.param.file; *q != '.'; ++q)
                                 name += std::isalnum(static_cast<unsigned char>(*q)) ? *q : '_';
                             return name + "_x" + std::to_string(info.param.workers) + "_seed" +
                                    std::to_string(info.param.seed);
                         });

// The stops end a race in rounds at once, the workers waiting for a slower
// one included: here one worker is so slow, and the others' rounds so short
// (16 flips, so 256 rounds at each of their polls), that they soon run the
// most rounds they may ahead of it (Portfolio::kRoundLead) and wait.
TEST(DeterministicRace, StopsEndItWhileWorkersWait) {
    const std::string path = testsupport::sharedInstance("uuf250-01.cnf");
    SKIP_WITHOUT_SHARED(path);
    const Prepared p = prepare(path, "probsat,skc,novelty+", 3, 0);
    ASSERT_NE(p.problem, nullptr);
    for (const bool byTime : {false, true}) {
        RaceSetup setup;
        setup.workers = p.workers;
        setup.seed = 3;
        setup.roundFlips = {16, 16, 4096};
        std::atomic<int> slowPolls{0};
        std::atomic<bool> stop{false};
        setup.pollHook = [&](int worker) {
            if (worker != 2) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (++slowPolls == 20 && !byTime) stop = true;
        };
        if (byTime) setup.timeLimit = 0.3;
        setup.stop = {[](void* flag) { return static_cast<std::atomic<bool>*>(flag)->load(); },
                      &stop};
        const RaceOutcome out = gsatlib::race(p.problem, setup, {});
        EXPECT_EQ(out.error, "");
        EXPECT_FALSE(out.solved);
        EXPECT_EQ(out.stopped, !byTime);
        // The fast workers waited: none ran more rounds ahead of the slow
        // one than it may (and a poll's worth of rounds).
        const uint64_t slowRounds = static_cast<uint64_t>(slowPolls.load()) + 1;
        const uint64_t fast = 16 * (slowRounds + Portfolio::kRoundLead) + 2 * 4096;
        EXPECT_LE(out.flips, 4096 * (slowRounds + 1) + 2 * fast);
    }
}

}  // namespace
