// A stop in each stage around the search (reading, decoding, parsing,
// building the problem, simplifying, setting up the workers, checking the
// model) ends the load or the solve there, on a tiny formula: the engine's
// stage probe stops it at the stage chosen. Nothing is then added or
// answered, and the engine serves the next load and solve as before.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "Compression.h"
#include "Engine.h"
#include "TestSupport.h"

namespace {

using gsatlib::Engine;

// Satisfiable, with no unit clause and no pure literal: simplification
// leaves it whole, and a worker searches it.
const char kFormula[] = "p cnf 3 4\n1 2 0\n-1 -2 0\n2 3 0\n-2 -3 0\n";

enum StageNumber { READING, DECODING, PARSING, BUILDING, SIMPLIFYING, SETTING_UP, CHECKING };

// The probe: records every stage asked, and stops at the `nth` poll of
// stage `target` (-1: never).
struct Probe {
    std::atomic<unsigned> asked{0};
    int target = -1;
    int nth = 1;
    std::atomic<int> targetPolls{0};
};

bool probe(void* data, int stage) {
    Probe& p = *static_cast<Probe*>(data);
    p.asked.fetch_or(1u << stage);
    return stage == p.target && p.targetPolls.fetch_add(1) + 1 >= p.nth;
}

std::string plainFile() {
    return testsupport::writeTempFile(kFormula);
}

std::string gzipFile() {
    return testsupport::writeTempFile(testsupport::gzipOf(kFormula), ".cnf.gz");
}

unsigned bit(int stage) {
    return 1u << stage;
}

// Unstopped, every stage asks the probe, the decoding one for compressed
// input only; the answer is the same as without a probe.
TEST(StageStop, EveryStageAsks) {
    for (bool compressed : {false, true}) {
        Engine e;
        Probe p;
        e.setStageProbe(&p, &probe);
        ASSERT_TRUE(e.loadFile(compressed ? gzipFile() : plainFile())) << e.lastError();
        EXPECT_EQ(e.solve(), gsatlib::SATISFIABLE);
        EXPECT_FALSE(e.stats().stopped);
        unsigned expected = bit(READING) | bit(PARSING) | bit(BUILDING) | bit(SIMPLIFYING) |
                            bit(SETTING_UP) | bit(CHECKING);
        if (compressed) expected |= bit(DECODING);
        EXPECT_EQ(p.asked.load(), expected) << (compressed ? "gzip" : "plain");
    }
}

TEST(StageStop, StageNamesByNumber) {
    const char* const names[] = {"reading",     "decoding",   "parsing", "building",
                                 "simplifying", "setting up", "checking"};
    for (int s = 0; s <= CHECKING; ++s) EXPECT_STREQ(gsatlib::stageName(s), names[s]);
    EXPECT_EQ(gsatlib::stageName(CHECKING + 1), nullptr);
    EXPECT_EQ(gsatlib::stageName(-1), nullptr);
}

// A stop while loading: the load fails as stopped, adding nothing.
TEST(StageStop, AStopWhileLoadingAddsNothing) {
    struct Case {
        int stage;
        bool compressed;
    };
    for (const Case& c :
         {Case{READING, false}, Case{READING, true}, Case{DECODING, true}, Case{PARSING, false},
          Case{PARSING, true}, Case{BUILDING, false}, Case{BUILDING, true}}) {
        const std::string what =
            std::string(gsatlib::stageName(c.stage)) + (c.compressed ? ", gzip" : ", plain");
        const std::string path = c.compressed ? gzipFile() : plainFile();
        Engine e;
        Probe p;
        p.target = c.stage;
        e.setStageProbe(&p, &probe);
        gsatlib::LoadReport report;
        EXPECT_FALSE(e.loadFile(path, "", &report)) << what;
        EXPECT_TRUE(report.stopped) << what;
        EXPECT_EQ(e.lastError(), "loading stopped") << what;
        EXPECT_EQ(e.variables(), 0) << what;
        EXPECT_EQ(e.clauses(), 0u) << what;
        // Later stages were never reached.
        EXPECT_EQ(p.asked.load() & ~(bit(c.stage + 1) - 1) & ~bit(c.stage), 0u) << what;
        // Without the probe the same engine loads and solves the file.
        e.setStageProbe(nullptr, nullptr);
        ASSERT_TRUE(e.loadFile(path, "", &report)) << what << ": " << e.lastError();
        EXPECT_FALSE(report.stopped) << what;
        EXPECT_EQ(e.clauses(), 4u) << what;
        EXPECT_EQ(e.solve(), gsatlib::SATISFIABLE) << what;
    }
}

// A stop in a solve's stages: UNKNOWN, stopped, no model (the one found is
// dropped when the check is cut); the next solve answers.
TEST(StageStop, AStopInASolveAnswersUnknown) {
    for (int stage : {SIMPLIFYING, SETTING_UP, CHECKING}) {
        const std::string what = gsatlib::stageName(stage);
        Engine e;
        ASSERT_TRUE(e.loadText(kFormula, sizeof kFormula - 1));
        Probe p;
        p.target = stage;
        e.setStageProbe(&p, &probe);
        EXPECT_EQ(e.solve(), gsatlib::UNKNOWN) << what;
        EXPECT_TRUE(e.stats().stopped) << what;
        EXPECT_EQ(e.stats().result, gsatlib::UNKNOWN) << what;
        EXPECT_EQ(e.stats().winner, -1) << what;
        EXPECT_EQ(e.val(1), 0) << what;
        EXPECT_TRUE(e.model().empty()) << what;
        if (stage != CHECKING) {
            EXPECT_EQ(e.stats().flips, 0u) << what;
        }
        EXPECT_EQ(p.asked.load() & ~(bit(stage + 1) - 1), 0u) << what;
        e.setStageProbe(nullptr, nullptr);
        EXPECT_EQ(e.solve(), gsatlib::SATISFIABLE) << what;
        EXPECT_FALSE(e.stats().stopped) << what;
        EXPECT_NE(e.val(1), 0) << what;
    }
}

// A weighted formula's text goes to its own reader as it comes: a stop as
// it is read or parsed stops its load as a CNF one's, nothing loaded.
TEST(StageStop, AWeightedLoadStopsToo) {
    const char weighted[] = "p wcnf 2 3 10\n10 1 2 0\n1 -1 0\n1 -2 0\n";
    const std::string path = testsupport::writeTempFile(weighted, ".wcnf");
    for (int stage : {READING, PARSING}) {
        Engine e;
        Probe p;
        p.target = stage;
        e.setStageProbe(&p, &probe);
        gsatlib::LoadReport report;
        EXPECT_FALSE(e.loadFile(path, "", &report)) << stage;
        EXPECT_TRUE(report.stopped) << stage;
        EXPECT_FALSE(e.weighted()) << stage;
        e.setStageProbe(nullptr, nullptr);
        ASSERT_TRUE(e.loadFile(path, "", &report)) << e.lastError();
        EXPECT_TRUE(e.weighted());
        EXPECT_EQ(report.softClauses, 2u);
    }
}

// The same through prepare(): a stop there leaves nothing for search().
TEST(StageStop, PrepareStoppedLeavesNoSearch) {
    Engine e;
    ASSERT_TRUE(e.loadText(kFormula, sizeof kFormula - 1));
    Probe p;
    p.target = SIMPLIFYING;
    e.setStageProbe(&p, &probe);
    EXPECT_EQ(e.prepare(), gsatlib::UNKNOWN);
    EXPECT_TRUE(e.stats().stopped);
    EXPECT_TRUE(e.plan().empty());
    EXPECT_EQ(e.search(), gsatlib::ERROR);
}

// The library's time limit counts from the solve: loading is not limited by
// it. Counted from an origin (gsat: the process's start), loading is: a limit
// already past when the load starts stops it at its first read.
TEST(StageStop, TheTimeLimitCutsLoadingOnlyFromAnOrigin) {
    const std::string path = plainFile();
    Engine e;
    ASSERT_TRUE(e.setTimeLimit(0.001));
    gsatlib::LoadReport report;
    EXPECT_TRUE(e.loadFile(path, "", &report)) << e.lastError();
    EXPECT_FALSE(report.stopped);
    Engine late;
    ASSERT_TRUE(late.setTimeLimit(1.0));
    late.countTimeFrom(gsatlib::Clock::now() - std::chrono::seconds(10));
    EXPECT_FALSE(late.loadFile(path, "", &report));
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(late.clauses(), 0u);
}

// The terminate callback stops a load as it stops a solve.
TEST(StageStop, TheTerminateCallbackStopsALoad) {
    Engine e;
    e.setTerminate(nullptr, [](void*) { return 1; });
    gsatlib::LoadReport report;
    EXPECT_FALSE(e.loadFile(plainFile(), "", &report));
    EXPECT_TRUE(report.stopped);
    e.setTerminate(nullptr, nullptr);
    EXPECT_TRUE(e.loadFile(plainFile(), "", &report));
    EXPECT_FALSE(report.stopped);
}

// The model's lines, made with a stop asked every 65536 variables: the
// competition's form (as a plain rule here makes it), or nothing once the
// stop says so.
TEST(StageStop, WitnessLinesStopWhileMade) {
    for (size_t vars : {1u, 5u, 1000u, 70000u}) {
        std::vector<bool> model(vars + 1);
        for (size_t v = 1; v <= vars; ++v) model[v] = v % 3 != 0;
        std::string expected, line = "v";
        auto add = [&](const std::string& token) {
            if (line.size() + 1 + token.size() > 78) {
                expected += line + "\n";
                line = "v";
            }
            line += " " + token;
        };
        for (size_t v = 1; v <= vars; ++v) add((model[v] ? "" : "-") + std::to_string(v));
        add("0");
        expected += line + "\n";
        std::string lines;
        int asked = 0;
        EXPECT_TRUE(gsatlib::witnessLines(model, lines, [&] { return ++asked, false; }));
        EXPECT_EQ(lines, expected) << vars;
        EXPECT_EQ(lines, gsatlib::witnessLines(model)) << vars;
        EXPECT_EQ(asked, vars >= 65536 ? 1 : 0) << vars;
        // A stop: no lines, when the stop is asked at all.
        EXPECT_EQ(gsatlib::witnessLines(model, lines, [] { return true; }), vars < 65536) << vars;
        EXPECT_EQ(lines.empty(), vars >= 65536) << vars;
    }
}

}  // namespace
