// gsat on weighted MaxSAT input: the MaxSAT Evaluation's output (o lines,
// the status, one v line of 0/1 characters), its exit statuses, and a model
// whose cost, counted here on the file as read, is the last o line.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "GsatRun.h"
#include "Wcnf.h"

namespace {

using gsattest::runGsat;
using testsupport::lines;
using testsupport::RunResult;

std::string edgeFile(const std::string& name) {
    return testsupport::sharedBenchDir() + "-maxsat/edge/" + name;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Checks the form and the model's cost; returns the last o line's cost.
std::string checkWeighted(const RunResult& r, const std::string& text, const std::string& what) {
    std::string lastCost, status;
    std::vector<std::string> vLines;
    for (const std::string& line : lines(r.out)) {
        const std::string kind = line.substr(0, 2);
        EXPECT_TRUE(kind == "c " || kind == "o " || kind == "s " || kind == "v ")
            << what << ": line " << line;
        if (kind == "o ") {
            EXPECT_TRUE(status.empty()) << what << ": o line after the s line";
            lastCost = line.substr(2);
        }
        if (kind == "s ") status = line.substr(2);
        if (kind == "v ") vLines.push_back(line.substr(2));
    }
    const int expected = status == "OPTIMUM FOUND"   ? 30
                         : status == "SATISFIABLE"   ? 10
                         : status == "UNSATISFIABLE" ? 20
                                                     : 0;
    EXPECT_EQ(r.status, expected) << what << ": status of s " << status << "\n" << r.err;
    if (expected != 30 && expected != 10) {
        EXPECT_TRUE(vLines.empty()) << what;
        return lastCost;
    }
    wcnf::Formula f;
    const wcnf::ReadResult read = wcnf::read(text.data(), text.size(), "t", f);
    EXPECT_TRUE(read.ok) << read.message;
    EXPECT_EQ(vLines.size(), 1u) << what;
    if (vLines.size() != 1) return lastCost;
    const std::string& bits = vLines[0];
    EXPECT_EQ(bits.size(), f.nVars) << what;
    std::vector<bool> model(f.nVars + 1);
    for (size_t i = 0; i < bits.size() && i < f.nVars; ++i) {
        EXPECT_TRUE(bits[i] == '0' || bits[i] == '1') << what;
        model[i + 1] = bits[i] == '1';
    }
    uint64_t hardFalse = 0;
    EXPECT_EQ(wcnf::costText(wcnf::costOf(f, model, hardFalse)), lastCost) << what;
    EXPECT_EQ(hardFalse, 0u) << what;
    return lastCost;
}

struct EdgeCase {
    const char* file;
    const char* cost;    // the last o line
    const char* status;  // the s line
};

TEST(GsatMaxSat, EdgeFilesEndWithTheirBestCost) {
    const EdgeCase cases[] = {
        {"OneHardUnitDoesNotContainLiteralOne.wcnf", "0", "OPTIMUM FOUND"},
        {"OneSoftUnitWeightUINT32Maxplus1.wcnf", "0", "OPTIMUM FOUND"},
        {"TautologyHardClause.wcnf", "0", "OPTIMUM FOUND"},
        {"TautologySoftClause.wcnf", "0", "OPTIMUM FOUND"},
        {"emptySoftClause.wcnf", "1", "OPTIMUM FOUND"},
        {"emptySoftClausesWithHardClauses.wcnf", "3", "OPTIMUM FOUND"},
        {"smallo0.wcnf", "0", "OPTIMUM FOUND"},
        // The hard unit falsifies a soft clause: the bound is the cost.
        {"emptySoftClauseWithNormalSoftClauseWithHardClauses.wcnf", "6", "OPTIMUM FOUND"},
        {"MinimalUnsat.wcnf", "", "UNSATISFIABLE"},
        // The CDCL solver proves that nothing costs less.
        {"TwoMinimalContradictingSoftClauses.wcnf", "1", "OPTIMUM FOUND"},
        {"smallo1.wcnf", "1", "OPTIMUM FOUND"},
    };
    for (const EdgeCase& c : cases) {
        const std::string path = edgeFile(c.file);
        if (access(path.c_str(), R_OK) != 0)
            GTEST_SKIP() << path << " is not in the shared benchmark set beside the project";
        const RunResult r = runGsat({"-t", "1", "--time-limit=0.3", path}, nullptr);
        EXPECT_EQ(checkWeighted(r, fileText(path), c.file), c.cost) << c.file << "\n" << r.out;
        EXPECT_TRUE(gsattest::anyLineMatches(r.out, std::regex("s " + std::string(c.status))))
            << c.file << "\n"
            << r.out;
    }
}

TEST(GsatMaxSat, BothFormsFromTheStandardInputPlainOrCompressed) {
    // Soft weights summing beyond 2^64; the hard clauses force 1 and -2.
    const std::string modern =
        "c 2022 form\nh 1 0\nh -2\n 0\n9223372036854775807 -1 0\n9223372036854775807 2 0\n"
        "9223372036854775807 -1 2 0\n5 3 0\n";
    const std::string old = "p wcnf 3 6 100\n100 1 0\n100 -2 0\n7 -1 0\n7 2 0\n7 -1 2 0\n5 3 0\n";
    for (const auto& [text, cost] : {std::pair{modern, std::string("27670116110564327421")},
                                     std::pair{old, std::string("21")}}) {
        std::string packed(compressBound(text.size()) + 64, '\0');
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z.avail_in = static_cast<uInt>(text.size());
        z.next_out = reinterpret_cast<Bytef*>(&packed[0]);
        z.avail_out = static_cast<uInt>(packed.size());
        deflate(&z, Z_FINISH);
        packed.resize(z.total_out);
        deflateEnd(&z);
        for (const std::string* input : std::vector<const std::string*>{&text, &packed}) {
            const RunResult r = runGsat({"-t", "2", "--time-limit=0.3"}, input);
            EXPECT_EQ(checkWeighted(r, text, "stdin"), cost) << r.out << r.err;
            EXPECT_EQ(r.status, 30) << r.out;  // the hard units fix what the cost bound needs
        }
    }
}

TEST(GsatMaxSat, RefusalsAndRefutations) {
    const std::string bad = "h 1 0\n0 2 0\n";
    RunResult r = runGsat({}, &bad);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "gsat: error: <stdin>:2: bad weight '0': expected 'h' or a positive decimal "
              "integer\n");
    EXPECT_EQ(r.out.find("\ns "), std::string::npos);

    const std::string weighted = "p wcnf 1 1 3\n3 1 0\n";
    const std::string emptyHard = "h 0\n1 1 0\n";
    r = runGsat({}, &emptyHard);
    EXPECT_EQ(checkWeighted(r, emptyHard, "empty hard clause"), "");
    EXPECT_EQ(r.status, 20);

    // Refuted by the CDCL solver, where unit propagation sees nothing.
    const std::string noModel = "h 1 2 0\nh 1 -2 0\nh -1 2 0\nh -1 -2 0\n4 1 0\n";
    r = runGsat({}, &noModel);
    EXPECT_EQ(checkWeighted(r, noModel, "refuted hard clauses"), "");
    EXPECT_EQ(r.status, 20) << r.out;

    // Two soft units whose weights are too large to count in units:
    // the cheapest model found is not proved optimal.
    const std::string heavy = "h 1 2 0\n4000000000000000000 -1 0\n4000000000000000001 -2 0\n";
    r = runGsat({"--time-limit=0.3"}, &heavy);
    EXPECT_EQ(checkWeighted(r, heavy, "unproved"), "4000000000000000000");
    EXPECT_EQ(r.status, 10) << r.out;

    // Read and described, not searched.
    r = runGsat({"--check-input"}, &weighted);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nc weighted MaxSAT: 1 variable, 1 hard and 0 soft clauses\n"
                         "c check-input: well-formed, not searched\n"),
              std::string::npos)
        << r.out;

    // Without -n's model: the o lines and the status only.
    r = runGsat({"-n", "--time-limit=0.2"}, &weighted);
    EXPECT_EQ(r.status, 30);
    EXPECT_EQ(r.out.find("\nv "), std::string::npos) << r.out;
}

}  // namespace

namespace {

// --runs on a weighted formula: each run's costs in the table, its last row
// its best, and the cheapest run's cost, status and model printed.
TEST(GsatMaxSat, RunsRecordEachRunsCosts) {
    const std::string text =
        "p wcnf 4 7 100\n100 1 2 0\n100 3 4 0\n100 -1 -3 0\n3 -1 0\n2 -2 0\n4 -3 0\n1 -4 0\n";
    const testsupport::TempFile formula(text);
    const testsupport::TempFile table("");
    RunResult r =
        runGsat({"--runs=3", "--flips=5000", "--seed=7", "--runs-file=" + table.path, formula.path},
                nullptr);
    // 2 and 4 true (1 and 3 false): 2 + 1.
    EXPECT_EQ(checkWeighted(r, text, "runs"), "3") << r.out << r.err;
    EXPECT_TRUE(gsattest::anyLineMatches(r.out, std::regex("c runs: 3, seeds 7 to 9")));
    const std::vector<std::string> rows = lines(testsupport::readFile(table.path));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "file\tconfiguration\tseed\tseconds\tcost\tbest\toptimum");
    std::map<std::string, std::vector<std::string>> last;  // seed: its last row's fields
    for (size_t i = 1; i < rows.size(); ++i) {
        std::vector<std::string> f;
        std::stringstream in(rows[i]);
        for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
        ASSERT_EQ(f.size(), 7u) << rows[i];
        EXPECT_EQ(f[0], formula.path);
        if (last.count(f[2]) != 0) {
            EXPECT_EQ(last[f[2]][5], "0") << "a best row before " << rows[i];
        }
        last[f[2]] = f;
    }
    ASSERT_EQ(last.size(), 3u);
    for (const auto& [seed, f] : last) {
        EXPECT_EQ(f[5], "1") << seed;
        EXPECT_EQ(f[4], "3") << seed;
    }

    // Without a limit a run ends only at a proved optimum: refused.
    r = runGsat({"--runs=2", formula.path}, nullptr);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "gsat: error: --runs on a weighted formula needs --time-limit or --flips for each "
              "run\n");
}

}  // namespace

namespace {

// A stop signal ends a weighted search with its best model, whose cost the
// last o line gives.
TEST(GsatMaxSat, StopSignalsEndWithTheBestModel) {
    // Random soft 3-clauses over 300 variables: far from provable in time.
    std::mt19937 rng(3);
    std::string text = "p wcnf 300 3000\n";
    for (int c = 0; c < 3000; ++c) {
        text += std::to_string(1 + rng() % 9);
        for (int k = 0; k < 3; ++k)
            text += " " + std::string(rng() % 2 ? "-" : "") + std::to_string(1 + rng() % 300);
        text += " 0\n";
    }
    const testsupport::TempFile formula(text);
    for (int sig : {SIGINT, SIGTERM}) {
        testsupport::Child child({GSAT_BIN, "-t", "2", formula.path});
        ASSERT_TRUE(child.waitForOutput("\no ", gsattest::kTimeout));
        child.signal(sig);
        const RunResult r = child.finish(gsattest::kTimeout);
        ASSERT_FALSE(r.timedOut);
        EXPECT_NE(checkWeighted(r, text, "signal"), "");
        EXPECT_EQ(r.status, 10) << r.out;
    }
}

}  // namespace
