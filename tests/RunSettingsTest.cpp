// The run settings built from either command line, in process: the merge of
// the portfolio's -r, -T and -w with their forwarded twins, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunSettings.h"
#include "TestSupport.h"

namespace {

using testsupport::Argv;

// One row pairs a command line with the settings expected from it. Where hasSeed is false, the
// seed column is a filler that the test does not compare.
struct MergeCase {
    std::vector<std::string> args;
    bool hasSeed;
    uint32_t seed;
    double timeLimit;
    bool witness;
};

// Rows that give both forms expect the portfolio's value: -r 5 with a forwarded --seed 7 yields 5,
// and -T 2 with --time_limit 3 yields 2. Rows with only the forwarded form show that it still
// takes effect alone.
TEST(RunSettings, PortfolioOptionsWinOverTheirForwardedTwins) {
    const MergeCase cases[] = {
        {{"gsat-parallel", "-i", "f"}, false, 0, 0.0, false},
        {{"gsat-parallel", "-i", "f", "-r", "5", "--", "--seed", "7"}, true, 5, 0.0, false},
        {{"gsat-parallel", "-i", "f", "--", "--seed", "7"}, true, 7, 0.0, false},
        {{"gsat-parallel", "-i", "f", "-T", "2", "--", "--time_limit", "3"}, false, 0, 2.0, false},
        {{"gsat-parallel", "-i", "f", "--", "--time_limit", "3"}, false, 0, 3.0, false},
        {{"gsat-parallel", "-i", "f", "-w"}, false, 0, 0.0, true},
        {{"gsat-parallel", "-i", "f", "--", "--witness"}, false, 0, 0.0, true},
    };
    for (const MergeCase& c : cases) {
        Argv a(c.args);
        RunSettings s;
        const SettingsResult r = portfolioSettings(a.argc(), a.argv(), s);
        // A refused row ends the whole test here, because the comparisons below need settings from
        // an accepted command line.
        ASSERT_TRUE(r.run) << r.output << r.usage;
        EXPECT_EQ(s.hasSeed, c.hasSeed) << c.args.back();
        if (c.hasSeed) {
            EXPECT_EQ(s.seed, c.seed) << c.args.back();
        }
        // Exact comparison of doubles works because the limits used, 0, 2 and 3, have exact binary
        // representations.
        EXPECT_EQ(s.timeLimit, c.timeLimit) << c.args.back();
        EXPECT_EQ(s.witness, c.witness) << c.args.back();
        EXPECT_STREQ(s.file, "f");
        // The race every worker runs takes the merged values.
        const RaceSettings race = raceSettings(s, StopPoll());
        EXPECT_EQ(race.hasSeed, c.hasSeed);
        EXPECT_EQ(race.timeLimit, c.timeLimit);
    }
}

// Here the search options follow -i directly, with no "--" before them.
TEST(RunSettings, SequentialCommandLine) {
    Argv a({"gsat", "-i", "f", "--seed", "3", "--time_limit", "1.5", "--witness"});
    RunSettings s;
    const SettingsResult r = sequentialSettings(a.argc(), a.argv(), s);
    ASSERT_TRUE(r.run) << r.output;
    EXPECT_STREQ(s.file, "f");
    EXPECT_TRUE(s.hasSeed);
    EXPECT_EQ(s.seed, 3u);
    EXPECT_EQ(s.timeLimit, 1.5);
    EXPECT_TRUE(s.witness);
}

// The kRefused rows fail on what follows "--": -i is accepted before it but not after, and in
// "--flip_max 3 4" the 3 is taken as the value, leaving 4 over. The kUsage rows fail on the
// portfolio's own options; "2x" shows that a leading digit is not enough.
TEST(RunSettings, Refusals) {
    struct Case {
        std::vector<std::string> args;
        Outcome outcome;
        std::string output;  // the start of the text for the standard output
        std::string usage;   // the start of the text for the standard error
    } cases[] = {
        {{"gsat-parallel", "-i", "f", "--", "-i", "x"},
         Outcome::kRefused,
         "STD Error: argument '-i' is neither",
         ""},
        {{"gsat-parallel", "-i", "f", "--", "--flip_max", "3", "4"},
         Outcome::kRefused,
         "STD Error: argument '4' is neither",
         ""},
        {{"gsat-parallel", "-i", "f", "--", "--gw_factor", "2"},
         Outcome::kRefused,
         "STD Error: option --gw_factor: bad value '2'",
         ""},
        {{"gsat-parallel", "-i", "f", "-t", "2x"},
         Outcome::kUsage,
         "",
         "the number of threads (-t) must be from 1 to 4096\nusage: "},
        {{"gsat-parallel", "-i", "f", "-m", "-"},
         Outcome::kUsage,
         "",
         "bad value '-' for -m: expected a decimal integer"},
    };
    for (const Case& c : cases) {
        Argv a(c.args);
        RunSettings s;
        const SettingsResult r = portfolioSettings(a.argc(), a.argv(), s);
        EXPECT_FALSE(r.run) << c.args.back();
        EXPECT_EQ(r.outcome, c.outcome) << c.args.back();
        // Only the start is compared, so a row need not spell out the full message; substr
        // shortens its count when the text is shorter, giving a mismatch instead of an exception.
        EXPECT_EQ(r.output.substr(0, c.output.size()), c.output);
        EXPECT_EQ(r.usage.substr(0, c.usage.size()), c.usage);
        // An empty expected prefix matches any text, so this check is what makes the kUsage rows
        // require an empty output.
        EXPECT_EQ(r.output.empty(), c.output.empty()) << r.output;
    }
}

}  // namespace
