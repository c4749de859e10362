// gsat and the library are two clients of one engine: `gsat -t 1 --seed=S
// --config=X FILE` and a library handle given the same file, seed S and
// strategy X make the same search, flip for flip, and give the same model.
#include <gsat/gsat.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "GsatRun.h"
#include "SharedBench.h"
#include "TestSupport.h"

namespace {

using namespace gsattest;

// A number printed on a "c NAME: N" line of gsat's output.
uint64_t figure(const std::string& out, const std::string& name) {
    std::smatch m;
    const std::regex line("(^|\n)c " + name + ": ([0-9]+)\n");
    EXPECT_TRUE(std::regex_search(out, m, line)) << name << " in\n" << out;
    return m.empty() ? 0 : std::stoull(m[2]);
}

struct Case {
    const char* file;  // in the source tree, or the name of a file of the shared set
    const char* config;
    uint32_t seed;
    const char* knob = nullptr;  // a search knob set on both, by gsat's name
    double value = 0;
    int threads = 1;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.file << " " << c.config << " seed " << c.seed;
    if (c.knob != nullptr) *os << " " << c.knob << " " << c.value;
    *os << " x" << c.threads;
}

// Rows of the configuration table (with restarts, from the best, checking's
// walks), heuristics by name, the mixed draw and the chooser's pick.
const Case kCases[] = {
    {"examples/planted3-50-218.cnf", "probsat", 0},
    {"examples/planted3-50-218.cnf", "novelty+", 1},
    {"examples/planted3-50-218.cnf", "skc", 7},
    {"examples/planted3-50-218.cnf", "skc", 12, "noise", 0.3},
    {"examples/planted3-50-218.cnf", "walksatlm", 2},
    {"examples/planted3-50-218.cnf", "walksat-skc", 9},
    {"examples/planted3-50-218.cnf", "probsat-restart", 5},
    {"examples/planted3-50-218.cnf", "mixed", 10, "try-flips", 255},
    {"examples/planted3-50-218.cnf", "auto", 11},
    {"ii8a1.cnf", "ccswt", 3},
    {"ii8a1.cnf", "ccswt-oldest", 4},
    {"ii8a1.cnf", "ccswt-best", 6},
    {"ii8a1.cnf", "probsat-best", 8},
    {"ii8a1.cnf", "auto", 0},
    // The deterministic race: the same winner and counts through both, with
    // several workers.
    {"uf250-01.cnf", "auto", 5, "deterministic", 1, 4},
    {"flat200-1.cnf", "auto", 2, "deterministic", 1, 3},
};

class Agreement : public testing::TestWithParam<Case> {};

TEST_P(Agreement, GsatAndTheLibraryMakeTheSameFlips) {
    const Case& c = GetParam();
    const bool inTree = std::string(c.file).find('/') != std::string::npos;
    const std::string path =
        inTree ? std::string(GSAT_SOURCE_DIR) + "/" + c.file : testsupport::sharedInstance(c.file);
    SKIP_WITHOUT_SHARED(path);
    const std::string text = testsupport::readFile(path);
    std::vector<std::string> args = {"-t", std::to_string(c.threads),
                                     "--seed=" + std::to_string(c.seed), "--flips=2m", path};
    if (std::string(c.config) != "auto")
        args.insert(args.begin(), std::string("--config=") + c.config);
    char value[32];
    std::snprintf(value, sizeof value, "%g", c.value);
    if (c.knob != nullptr) args.insert(args.begin(), std::string("--") + c.knob + "=" + value);
    const RunResult r = runGsat(args, nullptr);
    ASSERT_EQ(checkForm(r, text, c.config), "SATISFIABLE") << r.out << r.err;
    int nVars = 0;
    const testsupport::ClauseList clauses = testsupport::readCnf(text, &nVars);
    std::vector<bool> printed;
    ASSERT_TRUE(testsupport::parseWitness(r.out, nVars, printed));

    gsat* s = gsat_new();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(gsat_load_file(s, path.c_str()), 0) << gsat_last_error(s);
    ASSERT_EQ(gsat_set_seed(s, c.seed), 0);
    ASSERT_EQ(gsat_set_strategy(s, c.config), 0) << gsat_last_error(s);
    ASSERT_EQ(gsat_set_flip_limit(s, 2000000), 0);
    ASSERT_EQ(gsat_set_threads(s, c.threads), 0);
    if (c.knob != nullptr) {
        ASSERT_EQ(gsat_set_option(s, c.knob, c.value), 0) << gsat_last_error(s);
    }
    ASSERT_EQ(gsat_solve(s), 10) << gsat_last_error(s);
    gsat_stats stats;
    ASSERT_EQ(gsat_get_stats(s, &stats), 0);
    EXPECT_EQ(stats.flips, figure(r.out, "flips")) << c.config << " " << c.seed;
    EXPECT_EQ(stats.tries, figure(r.out, "tries")) << c.config << " " << c.seed;
    std::smatch winner;
    ASSERT_TRUE(std::regex_search(r.out, winner, std::regex("\nc winner: worker ([0-9]+),")));
    EXPECT_EQ(stats.winner, std::stoi(winner[1])) << c.config << " " << c.seed;
    std::vector<bool> model(static_cast<size_t>(nVars) + 1);
    for (int v = 1; v <= nVars; ++v) model[static_cast<size_t>(v)] = ipasir_val(s, v) == v;
    EXPECT_TRUE(testsupport::satisfies(clauses, model));
    for (int v = 1; v <= nVars; ++v)
        EXPECT_EQ(model[static_cast<size_t>(v)], printed[static_cast<size_t>(v)])
            << "variable " << v;
    gsat_delete(s);
}

INSTANTIATE_TEST_SUITE_P(Configurations, Agreement, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             const std::string file = info.param.file;
                             std::string name = file.find("ii8") != std::string::npos     ? "ii8a1_"
                                                : file.find("uf250") != std::string::npos ? "uf250_"
                                                : file.find("flat200") != std::string::npos
                                                    ? "flat200_"
                                                    : "planted3_";
                             for (const char* p = info.param.config; *p != '\0'; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             name += "_seed" + std::to_string(info.param.seed);
                             return info.param.knob != nullptr ? name + "_knob" : name;
                         });

}  // namespace
