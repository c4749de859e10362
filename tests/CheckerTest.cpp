// The final check before a solution is reported, on right and wrong
// assignments, including clauses the search itself treats specially.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Checker.h"
#include "DimacsReader.h"
#include "TestSupport.h"

namespace {

std::shared_ptr<const Problem> read(const std::string& text) {
    ReadOptions options;
    options.name = "t.cnf";
    ReadResult r = readDimacs(text.data(), text.size(), options);
    // Bad test text ends the test here with the reader's message, before the problem is used.
    if (!r.ok) throw std::runtime_error(r.message);
    return r.problem;
}

// Clauses count from 0 and assignments are indexed by variable, entry 0 being unused. The second
// clause repeats a literal and the third holds both signs of variable 1, so any assignment
// satisfies the third.
TEST(Checker, FindsTheFirstFalseClause) {
    auto p = read("p cnf 3 4\n1 -2 0\n2 2 3 0\n-1 1 0\n-3 0\n");
    bool right[] = {false, true, true, false};  // 1, 2 true; 3 false
    bool wrong[] = {false, false, true, true};  // {1 -2} false, and {-3}
    EXPECT_EQ(firstFalseClause(p->cFormula, right), -1);
    EXPECT_TRUE(satisfies(p->cFormula, right));
    EXPECT_EQ(firstFalseClause(p->cFormula, wrong), 0);
    EXPECT_FALSE(satisfies(p->cFormula, wrong));
    // With all three variables true only {-3} fails, so the search has to reach index 3.
    bool lastWrong[] = {false, true, true, true};
    EXPECT_EQ(firstFalseClause(p->cFormula, lastWrong), 3);
}

// Variable 1 satisfies clause 0, so the answer 1 can only come from the clause without literals.
TEST(Checker, AnEmptyClauseIsNeverSatisfied) {
    auto p = read("p cnf 1 2\n1 0\n0\n");
    bool a[] = {false, true};
    EXPECT_EQ(firstFalseClause(p->cFormula, a), 1);
}

// Every SATLIB file of the shared benchmark set, when it is there: all load
// with their declared counts.
TEST(BenchmarkSet, EveryFileLoadsWithItsDeclaredCounts) {
    const std::string root = testsupport::sharedBenchDir();
    DIR* top = opendir(root.c_str());
    if (top == nullptr) GTEST_SKIP() << "no benchmark set at " << root;
    int files = 0;
    while (dirent* family = readdir(top)) {
        // Skips "." and "..", which would lead back to the set itself and to its parent.
        if (family->d_name[0] == '.') continue;
        std::string dir = root + "/" + family->d_name;
        DIR* d = opendir(dir.c_str());
        if (d == nullptr) continue;
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            // The length is tested first: for a shorter name `size() - 4` would wrap round and
            // `substr` would throw.
            if (name.size() < 4 || name.substr(name.size() - 4) != ".cnf") continue;
            std::string path = dir + "/" + name;
            int nVars = 0;
            // The test support's own reader gives the counts to compare with.
            testsupport::ClauseList clauses =
                testsupport::readCnf(testsupport::readFile(path), &nVars);
            ReadOptions options;
            options.name = path;
            ReadResult r = readDimacsFile(path.c_str(), options);
            ASSERT_TRUE(r.ok) << path << ": " << r.message;
            // One more than the declared count, as index 0 is no variable: 20 variables give 21.
            EXPECT_EQ(r.problem->nVars, static_cast<uint32_t>(nVars) + 1) << path;
            EXPECT_EQ(r.problem->cFormula.size(), r.problem->nClauses) << path;
            EXPECT_EQ(r.problem->cFormula.size(), clauses.size()) << path;
            ++files;
        }
        closedir(d);
    }
    closedir(top);
    // A set that is present but holds no .cnf file fails instead of passing unread.
    EXPECT_GT(files, 0);
}

}  // namespace
