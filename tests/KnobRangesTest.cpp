// Every search knob takes the same range on every front end: gsat's command
// line, gsat-sequential's (for the knobs it has), gsat_set_option, and the
// worker count of gsat, gsat-parallel and the library. One table
// (tests/data/knob-ranges.tsv, read by the Python module's tests too) of
// values at the edges of the ranges, each taken or refused everywhere.
#include <gsat/gsat.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "GSAT.h"
#include "GsatOptions.h"
#include "OptionValues.h"
#include "ParallelOptions.h"
#include "TestSupport.h"

namespace {

using testsupport::Argv;

struct Row {
    std::string knob, value;
    bool accepted;
};

std::vector<Row> table() {
    std::vector<Row> rows;
    std::istringstream in(testsupport::readFile(testsupport::dataPath("knob-ranges.tsv")));
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Row r;
        std::string accepted;
        std::getline(fields, r.knob, '\t');
        std::getline(fields, r.value, '\t');
        std::getline(fields, accepted, '\t');
        r.accepted = accepted == "1";
        rows.push_back(r);
    }
    return rows;
}

// A flag knob (`--deterministic`) takes its value after '=' only.
bool isFlag(const std::string& knob) {
    for (const gsatlib::KnobOption& k : gsatlib::knobOptions())
        if (knob == k.name) return k.flag;
    return false;
}

bool gsatTakes(const Row& r) {
    const std::string option = r.knob == "threads" ? "--threads" : "--" + r.knob;
    Argv a(isFlag(r.knob) ? std::vector<std::string>{"gsat", option + "=" + r.value}
                          : std::vector<std::string>{"gsat", option, r.value});
    GsatSettings s;
    std::string message;
    return parseGsatOptions(a.argc(), a.argv(), s, message) == GsatParse::RUN;
}

// gsat-sequential's spelling of the knob, "" when it has not the knob.
std::string sequentialName(const std::string& knob) {
    const struct {
        const char* knob;
        const char* option;
    } names[] = {{"heuristic", "--heuristic"},
                 {"fill", "--rnd_method"},
                 {"noise", "--noise"},
                 {"cb", "--cb"},
                 {"eps", "--eps"},
                 {"greedy-factor", "--greedy_factor"},
                 {"gw-factor", "--gw_factor"}};
    for (const auto& n : names)
        if (knob == n.knob) return n.option;
    return "";
}

TEST(KnobRanges, EveryFrontEndTakesTheSameValues) {
    const std::vector<Row> rows = table();
    ASSERT_GT(rows.size(), 40u);
    int sequentialChecked = 0;
    for (const Row& r : rows) {
        const std::string what = r.knob + " " + r.value;
        EXPECT_EQ(gsatTakes(r), r.accepted) << "gsat: " << what;
        gsat* s = gsat_new();
        const double v = std::stod(r.value);
        const int set = r.knob == "threads" ? gsat_set_threads(s, static_cast<int>(v))
                                            : gsat_set_option(s, r.knob.c_str(), v);
        EXPECT_EQ(set == 0, r.accepted) << "gsat_set_option: " << what << " " << gsat_last_error(s);
        gsat_delete(s);
        if (r.knob == "threads") {
            Argv a({"gsat-parallel", "-i", "f.cnf", "-t", r.value});
            ParallelOptions o;
            std::string message;
            testing::internal::CaptureStderr();  // getopt's own reports
            const ParallelParse p = parseParallelOptions(a.argc(), a.argv(), o, message);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(p == ParallelParse::RUN, r.accepted) << "gsat-parallel: " << what;
        }
        const std::string option = sequentialName(r.knob);
        if (option.empty()) continue;
        Argv a({"gsat-sequential", "-i", "f.cnf", option, r.value});
        Options o;
        std::string output;
        EXPECT_EQ(parseParameters(a.argc(), a.argv(), o, output) == ParseOutcome::RUN, r.accepted)
            << "gsat-sequential: " << what << ": " << output;
        ++sequentialChecked;
    }
    EXPECT_GT(sequentialChecked, 20);
}

// gsat-sequential's --flip_max takes any integer, as it always has (0 or less:
// every try is a fill and an evaluation); everywhere else the flips per try
// are a count from 1.
TEST(KnobRanges, GsatSequentialFlipMaxTakesAnyInteger) {
    for (const char* value : {"-5", "0", "1", "2147483647"}) {
        Argv a({"gsat-sequential", "-i", "f.cnf", "--flip_max", value});
        Options o;
        std::string output;
        EXPECT_EQ(parseParameters(a.argc(), a.argv(), o, output), ParseOutcome::RUN) << value;
        EXPECT_EQ(o.knobs.tryFlips(), std::stoi(value));
    }
}

}  // namespace
