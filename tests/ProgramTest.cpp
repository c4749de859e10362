// End-to-end runs of gsat-sequential: the program is started as a subprocess
// and its exit status and standard output are checked together.
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "ExpectedTexts.h"
#include "OptionMessageAssertion.h"
#include "ProgramOutput.h"
#include "SharedBench.h"
#include "TestSupport.h"

#ifndef GSAT_SEQUENTIAL_BIN
#error "GSAT_SEQUENTIAL_BIN must name the gsat-sequential binary"
#endif

namespace {

using testsupport::kBanner;
using testsupport::nameOf;
using testsupport::RunResult;
using testsupport::SequentialRun;
using testsupport::TempFile;
using testsupport::Try;

// Generous: every run below ends by itself well within a second.
constexpr double kTimeout = 30.0;

// Starts the program once, waits up to `timeout` seconds and hands back its exit status and both
// output streams. Tests look at `timedOut` first, so a run that hangs is reported as such and not
// as a wrong status or text.
RunResult runSequential(const std::vector<std::string>& options, double timeout = kTimeout) {
    return testsupport::runWith(GSAT_SEQUENTIAL_BIN, options, timeout);
}

// The tries of a run are numbered 1, 2, ...; each try that did not end the
// search left some clause false, and a solved run ends with a satisfied try.
::testing::AssertionResult consistentTries(const SequentialRun& run) {
    // `i` counts from 0 and the printed numbers from 1, so the third element must carry number 3.
    // A lost, repeated or reordered progress line breaks the match at the first try it affects.
    for (size_t i = 0; i < run.tries.size(); ++i) {
        const Try& t = run.tries[i];
        if (t.iteration != i + 1)
            return ::testing::AssertionFailure() << "try " << i + 1 << " numbered " << t.iteration;
        // These are the widest ranges, 0 to 5 for fills and 0 to 8 for heuristics, and they
        // include choices that only an option can ask for. Tests of drawn choices check narrower
        // ranges themselves.
        if (t.fill > 5 || t.heuristic > 8)
            return ::testing::AssertionFailure() << "try " << t << " has no such fill or heuristic";
        // A try is satisfied when either count reaches the clause count. With 91 clauses, a try
        // going from 80 to 91 counts, and so does one whose fill already gives 91 before any flip.
        bool satisfied = t.begin == run.nbClauses || t.end == run.nbClauses;
        bool last = i + 1 == run.tries.size();
        bool shouldBe = last && run.status == "SATISFIABLE";
        // Comparing the two flags for inequality catches both directions: a satisfied try that did
        // not end the search, or a SATISFIABLE run whose last try fell short. In a NOT FOUND run
        // `shouldBe` is false throughout, so no try may be satisfied.
        if (satisfied != shouldBe || t.begin > run.nbClauses || t.end > run.nbClauses)
            return ::testing::AssertionFailure()
                   << "try " << t << " of " << run.tries.size() << " with status " << run.status;
    }
    // With no tries the loop checks nothing, so this case needs its own test. An empty NOT FOUND
    // run still passes here; tests that rely on at least one try must check `run.tries`
    // themselves.
    if (run.status == "SATISFIABLE" && run.tries.empty())
        return ::testing::AssertionFailure() << "solved without a try";
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// Help and missing input file.

struct HelpCase {
    // Becomes the suffix of the generated test name, so it must be unique in the suite and hold
    // only letters, digits and underscores.
    const char* name;
    std::vector<std::string> options;
    std::string expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the struct. Without it a failure would show the parameter as raw bytes.
void PrintTo(const HelpCase& c, std::ostream* os) {
    *os << c.name;
}

class SequentialHelpTest : public ::testing::TestWithParam<HelpCase> {};

// The text is compared whole, so any extra line fails, and standard error must stay empty: even
// the "STD Error" messages are expected on standard output.
TEST_P(SequentialHelpTest, PrintsTheTextAndEndsWithStatusZero) {
    const HelpCase& c = GetParam();
    RunResult r = runSequential(c.options);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, "");
}

// In NoInputOption a path is given, but without `-i` before it, and it is not taken as the input;
// the banner precedes the message. In InputOptionLast the option is there but its value is
// missing, and the message stands alone. Neither text depends on the instance file, so the test
// has no skip for it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SequentialHelpTest,
    ::testing::Values(HelpCase{"NoArguments", {}, kBanner},
                      HelpCase{"NoInputOption",
                               {"--seed", "3", testsupport::sharedInstance("uf20-01.cnf")},
                               std::string(kBanner) +
                                   "STD Error : no input file has been provided.\n\n"},
                      HelpCase{"InputOptionLast",
                               {"--seed", "3", "-i"},
                               "STD Error : not input file has been provided.\n\n"}),
    [](const ::testing::TestParamInfo<HelpCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Runs that find a solution.

struct SolvedCase {
    const char* file;
    unsigned nbVariables;  // declared count + 1
    unsigned nbClauses;
    bool readerNote;  // the reader reports the multi-line clauses
};

void PrintTo(const SolvedCase& c, std::ostream* os) {
    *os << c.file;
}

// Each parameter is one instance file with the counts the program must print for it; the options
// of the run are the same for all of them.
class SequentialSolvedTest : public ::testing::TestWithParam<SolvedCase> {};

TEST_P(SequentialSolvedTest, PrintsCountsTriesStatusAndTime) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance(GetParam().file));
    const SolvedCase& c = GetParam();
    // Few flips per try, so that most runs need several tries.
    RunResult r = runSequential(
        {"-i", testsupport::sharedInstance(c.file), "--seed", "17", "--flip_max", "10"});
    ASSERT_FALSE(r.timedOut);
    // The exit status tells the outcomes apart in these tests: 1 for a solution found, 0 for help
    // or a search that ended without one, 2 for refused options or a file that cannot be loaded.
    EXPECT_EQ(r.status, 1);
    SequentialRun run = testsupport::parseSequential(r.out);
    ASSERT_EQ(run.error, "") << r.out;
    EXPECT_EQ(run.nbVariables, c.nbVariables);
    EXPECT_EQ(run.nbClauses, c.nbClauses);
    EXPECT_EQ(run.status, "SATISFIABLE");
    EXPECT_TRUE(consistentTries(run)) << r.out;
    EXPECT_TRUE(run.witnessLines.empty());
    if (c.readerNote) {
        // An ASSERT, because the next line reads element 0 and would be out of bounds on an empty
        // list.
        ASSERT_EQ(run.notes.size(), 1u) << r.out;
        // `rfind` with position 0 can match only at the start of the line, so a result of 0 means
        // the line begins with this prefix; otherwise it is `npos`.
        EXPECT_EQ(run.notes[0].rfind("c note: ", 0), 0u);
    } else {
        EXPECT_TRUE(run.notes.empty()) << r.out;
    }
    // No option fixes the choices here, so both are drawn: fills from 2 to 5 and heuristics from 0
    // to 6. Fills 0 and 1 and heuristics 7 and 8 must not turn up unless asked for.
    for (const Try& t : run.tries) EXPECT_TRUE(t.fill >= 2 && t.fill <= 5 && t.heuristic <= 6) << t;
}

INSTANTIATE_TEST_SUITE_P(Files, SequentialSolvedTest,
                         ::testing::Values(SolvedCase{"uf20-01.cnf", 21, 91, false},
                                           SolvedCase{"uf20-02.cnf", 21, 91, false},
                                           SolvedCase{"uf20-03.cnf", 21, 91, false},
                                           SolvedCase{"ii8a1.cnf", 67, 186, true}),
                         [](const ::testing::TestParamInfo<SolvedCase>& info) {
                             // File names hold dashes and dots, which GoogleTest does not allow in
                             // test names, so they go through `nameOf` first.
                             return nameOf(info.param.file);
                         });

TEST(SequentialProgramTest, IterationFieldIsTenCharactersWide) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uf20-01.cnf"));
    // Enough tries to show one- and two-digit numbers in the same field.
    RunResult r = runSequential(
        {"-i", testsupport::sharedInstance("uf20-01.cnf"), "--seed", "2", "--flip_max", "10"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1);
    SequentialRun run = testsupport::parseSequential(r.out);
    ASSERT_EQ(run.error, "") << r.out;
    // Line index 9 is read below, so the run must have at least ten tries. The fixed seed and the
    // ten flips per try are what make it that long; changing either may end it sooner.
    ASSERT_GE(run.progressLines.size(), 10u) << r.out;
    // The 24 characters are 13 for "c [iteration:", 10 for the right-aligned number and 1 for the
    // bracket. Number 1 gets nine spaces before it and number 10 gets eight, so the bracket stays
    // in the same column.
    EXPECT_EQ(run.progressLines[0].substr(0, 24), "c [iteration:         1]");
    EXPECT_EQ(run.progressLines[9].substr(0, 24), "c [iteration:        10]");
}

TEST(SequentialProgramTest, SameSeedRepeatsTheTriesAndAnotherSeedDoesNot) {
    const std::string file = testsupport::sharedInstance("uf20-01.cnf");
    SKIP_WITHOUT_SHARED(file);
    RunResult first = runSequential({"-i", file, "--seed", "42", "--flip_max", "10"});
    // Same seed as the first run but with the options swapped, so this also checks that their
    // order has no effect.
    RunResult second = runSequential({"-i", file, "--flip_max", "10", "--seed", "42"});
    RunResult other = runSequential({"-i", file, "--seed", "43", "--flip_max", "10"});
    for (const RunResult* r : {&first, &second, &other}) {
        ASSERT_FALSE(r->timedOut);
        EXPECT_EQ(r->status, 1);
    }
    SequentialRun a = testsupport::parseSequential(first.out),
                  b = testsupport::parseSequential(second.out),
                  c = testsupport::parseSequential(other.out);
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(b.error, "");
    ASSERT_EQ(c.error, "");
    // Two lines or more make the comparisons cover how the random sequence goes on after the first
    // try, not just how it starts.
    EXPECT_GE(a.progressLines.size(), 2u);
    EXPECT_EQ(a.progressLines, b.progressLines);
    EXPECT_NE(a.progressLines, c.progressLines);
}

TEST(SequentialProgramTest, IterationsOptionChangesNothingInTheSearch) {
    const std::string file = testsupport::sharedInstance("uf20-02.cnf");
    SKIP_WITHOUT_SHARED(file);
    RunResult plain = runSequential({"-i", file, "--seed", "5", "--flip_max", "5"});
    // Same seed and flips as the plain run. If the extra option cut the run short or shifted a
    // single random draw, the progress lines would differ.
    RunResult with =
        runSequential({"-i", file, "--seed", "5", "--flip_max", "5", "--iterations", "3"});
    ASSERT_FALSE(plain.timedOut);
    ASSERT_FALSE(with.timedOut);
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(with.status, 1);
    SequentialRun a = testsupport::parseSequential(plain.out),
                  b = testsupport::parseSequential(with.out);
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(b.error, "");
    EXPECT_EQ(a.progressLines, b.progressLines);
}

// ---------------------------------------------------------------------------
// The satisfying assignment.

class SequentialWitnessTest : public ::testing::TestWithParam<const char*> {};

// The assignment is checked against clauses that the test reads from the file itself, so a solver
// that miscounts satisfied clauses cannot pass by its own status line.
TEST_P(SequentialWitnessTest, AssignmentComesLastAndSatisfiesTheFormula) {
    const std::string file = testsupport::sharedInstance(GetParam());
    SKIP_WITHOUT_SHARED(file);
    RunResult r = runSequential({"-i", file, "--witness", "--seed", "9"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1);
    SequentialRun run = testsupport::parseSequential(r.out);
    ASSERT_EQ(run.error, "") << r.out;
    EXPECT_EQ(run.status, "SATISFIABLE");
    ASSERT_FALSE(run.witnessLines.empty()) << r.out;
    int nVars = 0;
    testsupport::ClauseList clauses = testsupport::readCnf(testsupport::readFile(file), &nVars);
    EXPECT_EQ(run.nbVariables, static_cast<unsigned>(nVars) + 1);
    std::vector<bool> assignment;
    // An ASSERT, because `assignment` is of use below only if the parse succeeded. The parser gets
    // the whole output and the file's variable count, not the count the program printed, which is
    // one higher.
    ASSERT_TRUE(testsupport::parseWitness(r.out, nVars, assignment)) << r.out;
    EXPECT_TRUE(testsupport::satisfies(clauses, assignment)) << r.out;
    // The longest line allowed is 78 characters, the same limit that WitnessWrapsLongAssignments
    // rebuilds exactly.
    for (const std::string& line : run.witnessLines) EXPECT_LE(line.size(), 78u) << line;
}

INSTANTIATE_TEST_SUITE_P(Files, SequentialWitnessTest,
                         ::testing::Values("uf20-01.cnf", "uf20-03.cnf", "ii8a1.cnf"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return nameOf(info.param);
                         });

TEST(SequentialProgramTest, WitnessWrapsLongAssignments) {
    // 60 variables in unit clauses: one satisfying assignment, over several lines.
    std::string cnf = "p cnf 60 60\n";
    // Every third variable is forced false and the others true: 1, 2, -3, 4, 5, -6 and so on. With
    // a unit clause for each variable only one assignment is possible, so the printed text can be
    // compared in full whatever the search does.
    for (int v = 1; v <= 60; ++v) cnf += std::to_string(v % 3 == 0 ? -v : v) + " 0\n";
    TempFile temp(cnf);
    // A reference into `temp`, which must therefore stay in scope for as long as `file` is used.
    const std::string& file = temp.path;
    RunResult r = runSequential({"-i", file, "--witness", "--seed", "1"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1);
    SequentialRun run = testsupport::parseSequential(r.out);
    ASSERT_EQ(run.error, "") << r.out;
    std::string expected;
    std::string line = "v";
    // Value 61 is one past the last variable and stands for the closing 0, which is wrapped like
    // any other token.
    for (int v = 1; v <= 61; ++v) {
        std::string token = v == 61 ? "0" : std::to_string(v % 3 == 0 ? -v : v);
        // The 1 is the space before the token, and a line of exactly 78 characters is still
        // allowed. The first line ends after 26 at 78 characters, since " -27" would make it 82.
        // The second runs from -27 to 49, again 78 characters, and the third holds 50 to -60 and
        // the 0.
        if (line.size() + 1 + token.size() > 78) {
            expected += line + "\n";
            line = "v";
        }
        line += " " + token;
    }
    // The loop writes a line out only when the next token does not fit, so the last one is still
    // pending here.
    expected += line + "\n";
    std::string shown;
    for (const std::string& l : run.witnessLines) shown += l + "\n";
    EXPECT_EQ(shown, expected);
    EXPECT_GE(run.witnessLines.size(), 3u);
}

// ---------------------------------------------------------------------------
// Fixed fill method, heuristic and flip count, on a formula no try satisfies
// (the time limit ends those runs).

struct FixedCase {
    const char* name;
    std::vector<std::string> options;
    int fill;       // every try's fill method, -1 when drawn
    int heuristic;  // every try's heuristic, -1 when drawn
    bool noFlips;   // each try ends with its fill's count
};

void PrintTo(const FixedCase& c, std::ostream* os) {
    *os << c.name;
}

class SequentialFixedChoiceTest : public ::testing::TestWithParam<FixedCase> {};

TEST_P(SequentialFixedChoiceTest, EveryTryShowsTheChoice) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uuf50-01.cnf"));
    const FixedCase& c = GetParam();
    std::vector<std::string> args{"-i", testsupport::sharedInstance("uuf50-01.cnf"), "--time_limit",
                                  "0.2"};
    // The case's options follow the common ones, so each case only has to list what it fixes.
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = runSequential(args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    SequentialRun run = testsupport::parseSequential(r.out);
    // Only the first 2000 characters are shown, because a run that tries until its time limit can
    // print a great many progress lines.
    ASSERT_EQ(run.error, "") << r.out.substr(0, 2000);
    EXPECT_EQ(run.status, "NOT FOUND");
    EXPECT_TRUE(consistentTries(run));
    // Without this check a run with no tries would pass the loop below without testing anything.
    ASSERT_FALSE(run.tries.empty());
    // The checks in the loop are ASSERTs so that a wrong choice stops at the first bad try instead
    // of reporting one failure for each of them.
    for (const Try& t : run.tries) {
        if (c.fill >= 0) {
            ASSERT_EQ(t.fill, static_cast<unsigned>(c.fill)) << t;
        }
        if (c.heuristic >= 0) {
            ASSERT_EQ(t.heuristic, static_cast<unsigned>(c.heuristic)) << t;
        }
        if (c.noFlips) {
            ASSERT_EQ(t.begin, t.end) << t;
        }
    }
}

// A -1 turns the check of that field off. Fill 0 and heuristics 7 and 8 lie outside the drawn
// ranges, so seeing them in every try shows that the option took effect and was not a lucky draw.
INSTANTIATE_TEST_SUITE_P(
    Options, SequentialFixedChoiceTest,
    ::testing::Values(
        FixedCase{"Heuristic5", {"--heuristic", "5"}, -1, 5, false},
        FixedCase{"Heuristic8", {"--heuristic", "8"}, -1, 8, false},
        FixedCase{"Fill3", {"--rnd_method", "3"}, 3, -1, false},
        FixedCase{"Fill0Heuristic7", {"--rnd_method", "0", "--heuristic", "7"}, 0, 7, false},
        FixedCase{"NoFlips", {"--flip_max", "0"}, -1, -1, true}),
    [](const ::testing::TestParamInfo<FixedCase>& info) { return info.param.name; });

TEST(SequentialProgramTest, TimeLimitEndsARunWithoutSolution) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uuf50-01.cnf"));
    RunResult r = runSequential(
        {"-i", testsupport::sharedInstance("uuf50-01.cnf"), "--time_limit", "0.25", "--witness"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    SequentialRun run = testsupport::parseSequential(r.out);
    ASSERT_EQ(run.error, "") << r.out.substr(0, 2000);
    EXPECT_EQ(run.nbVariables, 51u);
    EXPECT_EQ(run.nbClauses, 218u);
    EXPECT_EQ(run.status, "NOT FOUND");
    EXPECT_TRUE(consistentTries(run));
    // The limit has passed when the run stops; no assignment is shown.
    EXPECT_GE(run.seconds, 0.2499);
    EXPECT_TRUE(run.witnessLines.empty());
}

// The 20 second limit is below the 30 seconds of `kTimeout`. A search that failed to solve this
// instance would thus end by itself as NOT FOUND instead of being reported as hung.
TEST(SequentialProgramTest, TimeLimitLeavesASolvedRunAlone) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uf20-01.cnf"));
    RunResult r = runSequential(
        {"-i", testsupport::sharedInstance("uf20-01.cnf"), "--time_limit", "20", "--seed", "4"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1);
    SequentialRun run = testsupport::parseSequential(r.out);
    ASSERT_EQ(run.error, "") << r.out;
    EXPECT_EQ(run.status, "SATISFIABLE");
    EXPECT_TRUE(consistentTries(run));
}

// ---------------------------------------------------------------------------
// Bad option values: one message line, status 2, nothing loaded.

struct BadValueCase {
    const char* name;
    std::vector<std::string> options;
    // The text the message must name the option by. For an unknown argument it includes the
    // quotes, as in the MisspeltOption case.
    const char* option;
    const char* value;  // quoted in the message; null when the option has no value
};

void PrintTo(const BadValueCase& c, std::ostream* os) {
    *os << c.name;
}

class SequentialBadValueTest : public ::testing::TestWithParam<BadValueCase> {};

TEST_P(SequentialBadValueTest, OneMessageLineAndStatusTwo) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uf20-01.cnf"));
    const BadValueCase& c = GetParam();
    // The input file is given correctly, so the case's option is the only thing left to refuse.
    std::vector<std::string> args{"-i", testsupport::sharedInstance("uf20-01.cnf")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = runSequential(args);
    testsupport::expectOneOptionMessage(r, c.option, c.value);
    // The variable count is printed once a file is loaded, so its absence shows that the run
    // stopped before that.
    EXPECT_EQ(r.out.find("nbVariables"), std::string::npos);
}

// Strictness differs by option: `--seed` refuses "12x", while `--flip_max` takes "30flips" in the
// accepted cases further down and refuses only text with no leading number, such as "abc". In
// MisspeltOption the unknown name itself is refused, so its "1" is not quoted and the value is
// null.
INSTANTIATE_TEST_SUITE_P(
    Values, SequentialBadValueTest,
    ::testing::Values(
        // The plumbing of each kind of refusal: no value, a conversion, a
        // range, a strict number, a limit, a chance, an unknown argument;
        // every value is in the in-process tables of OptionsTest.cpp.
        BadValueCase{"FlipMaxLast", {"--flip_max"}, "--flip_max", nullptr},
        BadValueCase{"FlipMaxNotANumber", {"--flip_max", "abc"}, "--flip_max", "abc"},
        BadValueCase{"HeuristicAboveRange", {"--heuristic", "12"}, "--heuristic", "12"},
        BadValueCase{"SeedTrailingText", {"--seed", "12x"}, "--seed", "12x"},
        BadValueCase{"TimeLimitZero", {"--time_limit", "0"}, "--time_limit", "0"},
        BadValueCase{"NoiseAboveOne", {"--noise", "1.5"}, "--noise", "1.5"},
        BadValueCase{"MisspeltOption", {"--time-limit", "1"}, "'--time-limit'", nullptr}),
    [](const ::testing::TestParamInfo<BadValueCase>& info) { return info.param.name; });

// Values the conversions take: the run goes ahead and finds a solution.
struct AcceptedValueCase {
    const char* name;
    std::vector<std::string> options;
    int heuristic;  // every try's heuristic, -1 when drawn
};

void PrintTo(const AcceptedValueCase& c, std::ostream* os) {
    *os << c.name;
}

class SequentialAcceptedValueTest : public ::testing::TestWithParam<AcceptedValueCase> {};

TEST_P(SequentialAcceptedValueTest, RunsToASolution) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uf20-03.cnf"));
    const AcceptedValueCase& c = GetParam();
    std::vector<std::string> args{"-i", testsupport::sharedInstance("uf20-03.cnf"), "--seed", "8"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = runSequential(args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1);
    SequentialRun run = testsupport::parseSequential(r.out);
    ASSERT_EQ(run.error, "") << r.out;
    EXPECT_EQ(run.status, "SATISFIABLE");
    EXPECT_TRUE(consistentTries(run)) << r.out;
    for (const Try& t : run.tries) {
        if (c.heuristic >= 0) {
            EXPECT_EQ(t.heuristic, static_cast<unsigned>(c.heuristic)) << t;
        }
    }
}

// Most cases pair a parameter with a fixed heuristic, which the test then finds in every try.
// DrawnChoices passes -1 explicitly, which the program accepts as a request to draw, so there is
// no single heuristic to check.
INSTANTIATE_TEST_SUITE_P(
    Values, SequentialAcceptedValueTest,
    ::testing::Values(
        AcceptedValueCase{"GreedyFactorOne", {"--greedy_factor", "1", "--heuristic", "4"}, 4},
        AcceptedValueCase{"GwFactorZero", {"--gw_factor", "0", "--heuristic", "6"}, 6},
        AcceptedValueCase{"NoiseForSkc", {"--noise", "0.3", "--heuristic", "8"}, 8},
        AcceptedValueCase{
            "ProbSatParameters", {"--cb", "2.5", "--eps", "0.5", "--heuristic", "7"}, 7},
        // The integer conversion reads a leading number and ignores the rest.
        AcceptedValueCase{"FlipMaxLeadingNumber", {"--flip_max", "30flips"}, -1},
        AcceptedValueCase{"DrawnChoices", {"--heuristic", "-1", "--rnd_method", "-1"}, -1}),
    [](const ::testing::TestParamInfo<AcceptedValueCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Files that cannot be loaded: the reader's message, a line feed, status 2.

struct LoadFailureCase {
    const char* name;
    const char* contents;  // null: the file does not exist
    // The message, with %s standing for the file name.
    const char* message;
};

void PrintTo(const LoadFailureCase& c, std::ostream* os) {
    *os << c.name;
}

// Replaces the first "%s" by the file name and returns a pattern without one unchanged. This is
// plain text replacement, not printf formatting, so the lone '%' in the EndLineFirst message stays
// as it is.
std::string fill(const char* pattern, const std::string& file) {
    std::string s = pattern;
    size_t at = s.find("%s");
    if (at != std::string::npos) s.replace(at, 2, file);
    return s;
}

class SequentialLoadFailureTest : public ::testing::TestWithParam<LoadFailureCase> {};

TEST_P(SequentialLoadFailureTest, MessageLineAndStatusTwo) {
    const LoadFailureCase& c = GetParam();
    // The missing file is named in the test data directory, which holds no such file.
    TempFile written(c.contents != nullptr ? c.contents : "");
    std::string file =
        c.contents != nullptr ? written.path : testsupport::dataPath("no-such-file.cnf");
    RunResult r = runSequential({"-i", file, "--seed", "1"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 2);
    // Comparing the whole output also proves that no counts or progress lines were printed around
    // the message.
    EXPECT_EQ(r.out, fill(c.message, file) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Files, SequentialLoadFailureTest,
    ::testing::Values(
        LoadFailureCase{"MissingFile", nullptr, "STD Error: cannot open '%s'."},
        LoadFailureCase{"NoProblemLine", "c comments only\n",
                        "STD Error: '%s' holds no problem line ('p cnf <variables> <clauses>'): "
                        "nothing to search"},
        LoadFailureCase{"ShortProblemLine", "p cnf 3\n1 0\n",
                        "STD Error: %s:1: There is a syntax error in the problem definition."},
        LoadFailureCase{"BadLiteral", "p cnf 3 2\n1 -2 x 0\n2 3 0\n",
                        "STD Error: %s:2: bad literal 'x': expected a decimal integer"},
        LoadFailureCase{"LiteralAboveDeclaredCount", "p cnf 3 1\n1 5 0\n",
                        "STD Error: %s:2: literal '5' exceeds the declared variable count 3"},
        LoadFailureCase{"EndLineFirst", "%\np cnf 3 1\n1 0\n",
                        "STD Error: %s:1: end line '%' before the problem line"}),
    [](const ::testing::TestParamInfo<LoadFailureCase>& info) { return info.param.name; });

TEST(SequentialProgramTest, SmallFormulaShowsDeclaredCountPlusOne) {
    TempFile temp("c three variables\np cnf 3 2\n1 -2 0\n2 3 0\n");
    const std::string& file = temp.path;
    RunResult r = runSequential({"-i", file, "--seed", "1"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1);
    SequentialRun run = testsupport::parseSequential(r.out);
    ASSERT_EQ(run.error, "") << r.out;
    EXPECT_EQ(run.nbVariables, 4u);
    EXPECT_EQ(run.nbClauses, 2u);
    EXPECT_EQ(run.status, "SATISFIABLE");
    EXPECT_TRUE(consistentTries(run));
}

TEST(SequentialProgramTest, ReaderWarningsComeBeforeTheCounts) {
    // Fewer clause lines than declared: loaded, with a warning; still satisfiable.
    TempFile temp("p cnf 3 4\n1 -2 0\n2 3 0\n");
    const std::string& file = temp.path;
    RunResult r = runSequential({"-i", file, "--seed", "1"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1);
    SequentialRun run = testsupport::parseSequential(r.out);
    ASSERT_EQ(run.error, "") << r.out;
    ASSERT_EQ(run.notes.size(), 1u) << r.out;
    EXPECT_EQ(run.notes[0].rfind("c warning: ", 0), 0u);
    EXPECT_EQ(run.nbVariables, 4u);
    // The declared count, not the two clauses that were read.
    EXPECT_EQ(run.nbClauses, 4u);
    EXPECT_EQ(run.status, "SATISFIABLE");
}

// ---------------------------------------------------------------------------
// A stop signal ends a search as the time limit does.

class SequentialStopSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(SequentialStopSignalTest, EndsWithoutSolution) {
    SKIP_WITHOUT_SHARED(testsupport::sharedInstance("uuf50-01.cnf"));
    // Started through `Child` because the signal has to arrive in the middle of the run. No time
    // limit is given and the formula has no solution, so nothing but the signal should end the
    // search.
    testsupport::Child child(
        {GSAT_SEQUENTIAL_BIN, "-i", testsupport::sharedInstance("uuf50-01.cnf")});
    // Progress lines reach the pipe once the search runs (the handlers are in place).
    ASSERT_TRUE(child.waitForOutput("c [iteration:", kTimeout));
    // Must come after the wait: by default each of these signals terminates the process, so one
    // sent before the handlers are in place would kill it without a status line.
    child.signal(GetParam());
    RunResult r = child.finish(kTimeout);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    SequentialRun run = testsupport::parseSequential(r.out);
    // Shows the last 2000 characters, where a broken-off run would be visible. The size is
    // compared first because the subtraction is unsigned: for 500 characters it would wrap to a
    // huge position and `substr` would throw.
    ASSERT_EQ(run.error, "") << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    EXPECT_EQ(run.status, "NOT FOUND");
    EXPECT_TRUE(consistentTries(run));
    // At least one progress line was seen before the signal, so at least one try must be in the
    // parsed output.
    EXPECT_FALSE(run.tries.empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, SequentialStopSignalTest,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2, SIGXCPU,
                                           SIGALRM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return testsupport::signalName(info.param);
                         });

}  // namespace
