// The reader's stop poll, stage by stage, on a small file: the file entry
// asks it as it reads, parses (on one thread, or in parts on several) and
// builds the problem; a stop ends the reading with `stopped`, no message and
// no problem, and a poll that never says stop changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "DimacsReader.h"
#include "TestSupport.h"

namespace {

// Regular clause lines enough for several parts of 64 bytes.
std::string formula() {
    std::string text = "p cnf 20 40\n";
    for (int c = 0; c < 40; ++c)
        text += std::to_string(c % 20 + 1) + " -" + std::to_string((c * 7) % 20 + 1) + " " +
                std::to_string((c * 3) % 20 + 1) + " 0\n";
    return text;
}

// Stops at the `nth` poll of stage `target`; counts the polls of each stage.
struct Counter {
    Stage target = Stage::READING;
    int nth = 0;  // 0: never
    std::atomic<int> polls[kStages] = {};
};

bool ask(void* data, Stage stage) {
    Counter& c = *static_cast<Counter*>(data);
    const int n = c.polls[static_cast<int>(stage)].fetch_add(1) + 1;
    return c.nth != 0 && stage == c.target && n >= c.nth;
}

ReadOptions options(Counter* counter, unsigned threads) {
    ReadOptions o;
    o.name = "f.cnf";
    o.parseThreads = threads;
    o.parallelParseBytes = 64;  // parts of a few lines
    if (counter != nullptr) o.stop = {&ask, counter, true};
    return o;
}

// The file, or its text handed on in blocks of 128 bytes as the file entry
// hands a large file's on (the first block, with the problem line, is read
// in turn; with several threads the next ones are gathered into parts).
ReadResult read(const std::string& path, bool inBlocks, const ReadOptions& o) {
    if (!inBlocks) return readDimacsFile(path.c_str(), o);
    const std::string text = testsupport::readFile(path);
    return readDimacsInBlocks(text.data(), text.size(), 128, o);
}

TEST(ReaderStop, AStopAtEachStageEndsTheReading) {
    const std::string path = testsupport::writeTempFile(formula());
    struct Case {
        Stage stage;
        int nth;
        unsigned threads;
        bool inBlocks;
    };
    // In blocks and parts, the parsing polls after the first are the parts'
    // (the hand-over of the blocks polls at its first, then by the budget of
    // 2^16 bytes): the second is a part's.
    for (const Case& c : {Case{Stage::READING, 1, 1, false}, Case{Stage::PARSING, 1, 1, false},
                          Case{Stage::BUILDING, 1, 1, false}, Case{Stage::READING, 1, 4, false},
                          Case{Stage::PARSING, 2, 4, true}, Case{Stage::BUILDING, 1, 4, true}}) {
        Counter counter;
        counter.target = c.stage;
        counter.nth = c.nth;
        const ReadResult r = read(path, c.inBlocks, options(&counter, c.threads));
        const std::string what = std::to_string(static_cast<int>(c.stage)) + "/" +
                                 std::to_string(c.threads) + (c.inBlocks ? " in blocks" : "");
        EXPECT_FALSE(r.ok) << what;
        EXPECT_TRUE(r.stopped) << what;
        EXPECT_TRUE(r.message.empty()) << what << ": " << r.message;
        EXPECT_EQ(r.problem, nullptr) << what;
    }
}

TEST(ReaderStop, APollThatNeverStopsChangesNothing) {
    const std::string path = testsupport::writeTempFile(formula());
    for (unsigned threads : {1u, 4u}) {
        Counter counter;
        const bool inBlocks = threads > 1;
        const ReadResult polled = read(path, inBlocks, options(&counter, threads));
        const ReadResult unpolled = read(path, inBlocks, options(nullptr, threads));
        ASSERT_TRUE(polled.ok) << polled.message;
        ASSERT_TRUE(unpolled.ok);
        EXPECT_FALSE(polled.stopped);
        EXPECT_EQ(polled.problem->cFormula.size(), 40u);
        EXPECT_EQ(polled.problem->cFormula.nbLiterals(), unpolled.problem->cFormula.nbLiterals());
        const PodVector<uint32_t>& a = polled.problem->varMap.entries;
        const PodVector<uint32_t>& b = unpolled.problem->varMap.entries;
        EXPECT_TRUE(a.size() == b.size() && std::equal(a.data(), a.data() + a.size(), b.data()));
        // From the file each stage asks; in blocks and parts, the first
        // block's hand-over and each part.
        if (!inBlocks) {
            for (Stage s : {Stage::READING, Stage::PARSING, Stage::BUILDING})
                EXPECT_GE(counter.polls[static_cast<int>(s)].load(), 1) << static_cast<int>(s);
        } else {
            EXPECT_GE(counter.polls[static_cast<int>(Stage::PARSING)].load(), 2);
            EXPECT_GE(counter.polls[static_cast<int>(Stage::BUILDING)].load(), 1);
        }
    }
}

}  // namespace
