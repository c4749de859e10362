// The solver instance's argument vector: defaults, lookups anywhere in the
// vector, the help texts byte for byte, and bad values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExpectedTexts.h"
#include "GSAT.h"
#include "TestSupport.h"

namespace {

using testsupport::Argv;

// Returns the part of the expected help text that comes before the added options, by cutting
// kBanner where kBannerAdditions begins. If that marker were not found, find would give npos and
// substr would return the whole text.
std::string banner() {
    const std::string full = testsupport::kBanner;
    return full.substr(0, full.find(testsupport::kBannerAdditions));
}

// Compares the whole text, so any edit to the help output needs the same edit in kBanner, down to
// spaces and newlines.
TEST(Options, BannerIsExact) {
    EXPECT_EQ(helpText(), testsupport::kBanner);
}

TEST(Options, BannerKeepsItsTextAndListsTheNewOptionsAfterIt) {
    const std::string& help = helpText();
    const std::string original = banner();
    // This has to be an ASSERT: if the help were shorter than the old text, the substr below would
    // start past its end and throw. A shorter help fails here first and ends the test.
    ASSERT_EQ(help.substr(0, original.size()), original);
    std::string added = help.substr(original.size());
    // The leading tab and trailing space tie each match to an entry of the option list, so a
    // mention inside another option's description or a longer name with the same start does not
    // count.
    for (const char* option : {"--seed", "--witness", "--time_limit", "--noise", "--cb", "--eps"})
        EXPECT_NE(added.find(std::string("\t") + option + " "), std::string::npos) << option;
    EXPECT_EQ(added.back(), '\n');
}

// Passes only the required -i, so every other value checked here is one that parsing left at its
// default. Changing a default in the program means changing it here too.
TEST(Options, DefaultsAndFileName) {
    Argv a({"gsat", "-i", "f.cnf"});
    Options o;
    std::string out;
    ASSERT_EQ(parseParameters(a.argc(), a.argv(), o, out), ParseOutcome::RUN);
    EXPECT_STREQ(o.filename, "f.cnf");
    // EXPECT_EQ on two char pointers compares addresses, where the STREQ above compares
    // characters. Since the name is not copied, the argument vector must outlive the Options that
    // refers to it.
    EXPECT_EQ(o.filename, a.argv()[2]);  // points into the vector, not copied
    EXPECT_EQ(o.iterations, 1000);
    EXPECT_EQ(o.knobs.tryFlips(), 255);
    EXPECT_FLOAT_EQ(o.knobs.real(GREEDY_FACTOR), 0.8f);
    EXPECT_FLOAT_EQ(o.knobs.real(GW_FACTOR), 0.5f);
    EXPECT_EQ(o.knobs.fill(), -1);
    EXPECT_EQ(o.knobs.heuristic(), -1);
    EXPECT_FLOAT_EQ(o.knobs.real(NOISE), 0.567f);
    EXPECT_FALSE(o.knobs.has(CB));  // by clause length
    EXPECT_FLOAT_EQ(o.knobs.real(EPS), 0.9f);
    EXPECT_TRUE(o.skcNoiseOnly);
    EXPECT_FALSE(o.hasSeed);
    EXPECT_FALSE(o.witness);
    EXPECT_EQ(o.timeLimit, 0.0);
    EXPECT_TRUE(out.empty());
}

// All three vectors end with HELP_EXIT but print different things: the help alone for a bare
// program name, the help and an error when -i is absent, and the error alone when -i is there
// without a value. In the third row -i also stands where the value of --flip_max would be, yet the
// missing file name is what gets reported.
TEST(Options, HelpAndMissingInput) {
    struct Case {
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        {{"gsat"}, helpText()},
        {{"gsat", "--flip_max", "3"},
         helpText() + "STD Error : no input file has been provided.\n\n"},
        {{"gsat", "--flip_max", "-i"}, "STD Error : not input file has been provided.\n\n"},
    };
    for (Case& c : cases) {
        Argv a(c.args);
        Options o;
        std::string out;
        EXPECT_EQ(parseParameters(a.argc(), a.argv(), o, out), ParseOutcome::HELP_EXIT);
        EXPECT_EQ(out, c.output);
    }
}

// One accepted command line, with the single setting to read back through member() and the value
// it should hold.
struct ValueCase {
    std::vector<std::string> args;
    const char* check;  // which member to look at
    double expected;
};

// Turns settings of different types into a double so that one table can check them all; flags
// become 0 or 1. A name it does not know gives -999, which no row expects, so a misspelled check
// fails instead of passing unnoticed.
double member(const Options& o, const std::string& name) {
    if (name == "iterations") return o.iterations;
    if (name == "maxTry") return o.knobs.tryFlips();
    if (name == "greedyFactor") return o.knobs.value(GREEDY_FACTOR);
    if (name == "gwFactor") return o.knobs.value(GW_FACTOR);
    if (name == "rndMethod") return o.knobs.fill();
    if (name == "hMethod") return o.knobs.heuristic();
    if (name == "seed") return o.hasSeed ? o.seed : -1;
    if (name == "timeLimit") return o.timeLimit;
    if (name == "noise") return o.knobs.value(NOISE);
    if (name == "cb") return o.knobs.value(CB);
    if (name == "eps") return o.knobs.value(EPS);
    if (name == "witness") return o.witness;
    return -999;
}

// The rows cover options after and before -i, range ends that are still accepted (0 and 1 for the
// factors, -1 for the heuristic), and a repeated option, where --iterations 7 followed by
// --iterations 9 gives 7.
TEST(Options, ValuesAreLookedUpAnywhereAndConverted) {
    const ValueCase cases[] = {
        {{"gsat", "--flip_max", "0", "-i", "f"}, "maxTry", 0},
        {{"gsat", "-i", "f", "--flip_max", "10abc"}, "maxTry", 10},  // lenient, as always
        {{"gsat", "-i", "f", "--flip_max", "-5"}, "maxTry", -5},
        {{"gsat", "-i", "f", "--iterations", "7", "--iterations", "9"}, "iterations", 7},
        {{"gsat", "-i", "f", "--greedy_factor", "1"}, "greedyFactor", 1},
        {{"gsat", "-i", "f", "--gw_factor", "0"}, "gwFactor", 0},
        {{"gsat", "-i", "f", "--rnd_method", "3"}, "rndMethod", 3},
        {{"gsat", "-i", "f", "--heuristic", "-1"}, "hMethod", -1},
        {{"gsat", "-i", "f", "--heuristic", "8"}, "hMethod", 8},
        {{"gsat", "-i", "f", "--seed", "4294967295"}, "seed", 4294967295.0},
        {{"gsat", "-i", "f", "--seed", "0"}, "seed", 0},
        {{"gsat", "-i", "f", "--time_limit", "2.5"}, "timeLimit", 2.5},
        {{"gsat", "-i", "f", "--time_limit", ".5"}, "timeLimit", 0.5},
        {{"gsat", "-i", "f", "--noise", "1"}, "noise", 1},
        {{"gsat", "-i", "f", "--cb", "2.5"}, "cb", 2.5},
        {{"gsat", "-i", "f", "--eps", "0"}, "eps", 0},
        {{"gsat", "-i", "f", "--witness"}, "witness", 1},
    };
    for (const ValueCase& c : cases) {
        Argv a(c.args);
        Options o;
        std::string out;
        // On failure this prints the parser's own message and ends the test, since member() would
        // have nothing meaningful to read.
        ASSERT_EQ(parseParameters(a.argc(), a.argv(), o, out), ParseOutcome::RUN) << out;
        // Both sides are narrowed to float before the comparison, so they round alike: 4294967295
        // becomes 4294967296 on each side.
        EXPECT_FLOAT_EQ(static_cast<float>(member(o, c.check)), static_cast<float>(c.expected))
            << c.check;
    }
}

// Lookups do not use elements up. Here -i takes element 2 as its file name, and the search for
// --flip_max finds that same element and reads 10 after it.
TEST(Options, AnElementCanBeBothValueAndOption) {
    Argv a({"gsat", "-i", "--flip_max", "10"});
    Options o;
    std::string out;
    ASSERT_EQ(parseParameters(a.argc(), a.argv(), o, out), ParseOutcome::RUN);
    EXPECT_STREQ(o.filename, "--flip_max");
    EXPECT_EQ(o.knobs.tryFlips(), 10);
}

// The search starts at element 0, so a vector whose program name is itself "-i" still yields a
// file name. Both parses share one Options, and the second replaces the file name left by the
// first.
TEST(Options, FirstOccurrenceWinsAndTheProgramNameCounts) {
    Argv twice({"gsat", "-i", "a.cnf", "-i", "b.cnf"});
    Argv named({"-i", "f.cnf"});
    Options o;
    std::string out;
    ASSERT_EQ(parseParameters(twice.argc(), twice.argv(), o, out), ParseOutcome::RUN);
    EXPECT_STREQ(o.filename, "a.cnf");
    ASSERT_EQ(parseParameters(named.argc(), named.argv(), o, out), ParseOutcome::RUN);
    EXPECT_STREQ(o.filename, "f.cnf");
}

// Each tail follows a valid "gsat -i f.cnf", so the tail alone causes the error, and an option
// ending the tail has no value. Text that cannot be converted and a number out of range get
// different messages: for --gw_factor, 1e99 is too large for a float and is "expected a number",
// while 5 converts and is "expected a number from 0 to 1".
TEST(Options, BadValuesNameTheOptionAndQuoteTheValue) {
    struct Case {
        std::vector<std::string> tail;
        std::string message;
    } cases[] = {
        {{"--flip_max"}, "STD Error: option --flip_max has no value\n"},
        {{"--flip_max", "abc"},
         "STD Error: option --flip_max: bad value 'abc': expected a decimal integer\n"},
        {{"--iterations", "99999999999"},
         "STD Error: option --iterations: bad value '99999999999': expected a decimal integer\n"},
        {{"--gw_factor"}, "STD Error: option --gw_factor has no value\n"},
        {{"--seed"}, "STD Error: option --seed has no value\n"},
        {{"--rnd_method", "-2"},
         "STD Error: option --rnd_method: bad value '-2': expected a fill method from -1 to 5\n"},
        {{"--time_limit", "-1"},
         "STD Error: option --time_limit: bad value '-1': expected a decimal number of seconds "
         "above 0\n"},
        {{"--greedy_factor", "x"},
         "STD Error: option --greedy_factor: bad value 'x': expected a number\n"},
        {{"--gw_factor", "1e99"},
         "STD Error: option --gw_factor: bad value '1e99': expected a number\n"},
        {{"--gw_factor", "5"},
         "STD Error: option --gw_factor: bad value '5': expected a number from 0 to 1\n"},
        {{"--greedy_factor", "nan"},
         "STD Error: option --greedy_factor: bad value 'nan': expected a number from 0 to 1\n"},
        {{"--greedy_factor", "-0.1"},
         "STD Error: option --greedy_factor: bad value '-0.1': expected a number from 0 to 1\n"},
        {{"--heuristic", "12"},
         "STD Error: option --heuristic: bad value '12': expected a heuristic from -1 to 11\n"},
        {{"--heuristic", "-2"},
         "STD Error: option --heuristic: bad value '-2': expected a heuristic from -1 to 11\n"},
        {{"--rnd_method", "6"},
         "STD Error: option --rnd_method: bad value '6': expected a fill method from -1 to 5\n"},
        {{"--seed", "4294967296"},
         "STD Error: option --seed: bad value '4294967296': expected a decimal number from 0 to "
         "4294967295\n"},
        {{"--seed", "-1"},
         "STD Error: option --seed: bad value '-1': expected a decimal number from 0 to "
         "4294967295\n"},
        {{"--seed", "12x"},
         "STD Error: option --seed: bad value '12x': expected a decimal number from 0 to "
         "4294967295\n"},
        {{"--time_limit", "0"},
         "STD Error: option --time_limit: bad value '0': expected a decimal number of seconds "
         "above 0\n"},
        {{"--time_limit", "1e3"},
         "STD Error: option --time_limit: bad value '1e3': expected a decimal number of seconds "
         "above 0\n"},
        {{"--time_limit", ""},
         "STD Error: option --time_limit: bad value '': expected a decimal number of seconds above "
         "0\n"},
        {{"--noise", "1.5"},
         "STD Error: option --noise: bad value '1.5': expected a number from 0 to 1\n"},
        {{"--cb", "0"}, "STD Error: option --cb: bad value '0': expected a number above 0\n"},
        {{"--eps", "-1"}, "STD Error: option --eps: bad value '-1': expected a number from 0 up\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"gsat", "-i", "f.cnf"};
        args.insert(args.end(), c.tail.begin(), c.tail.end());
        Argv a(args);
        Options o;
        std::string out;
        EXPECT_EQ(parseParameters(a.argc(), a.argv(), o, out), ParseOutcome::ERROR_EXIT)
            << c.message;
        // The output must be this one message and nothing more, so neither the help text nor a
        // second error may be added to it.
        EXPECT_EQ(out, c.message);
    }
}

// An argument is accepted by its position: 7 is stray after "--seed 5" because 5 is already the
// value, and 3 is stray after --witness, which takes none. A repeated -i still covers its g,
// although the first file name is the one used.
TEST(Options, EveryArgumentIsAnOptionOrTheValueOfTheOneBeforeIt) {
    const auto stray = [](const std::string& argument) {
        return "STD Error: argument '" + argument +
               "' is neither a known option nor the value of the option before it\n";
    };
    struct Case {
        std::vector<std::string> args;
        std::string message;  // empty: accepted
    } cases[] = {
        {{"gsat", "-i", "f", "--time-limit", "1"}, stray("--time-limit")},
        {{"gsat", "-i", "f", "--bogus"}, stray("--bogus")},
        {{"gsat", "-i", "f", "extra"}, stray("extra")},
        {{"gsat", "-i", "f", "--seed", "5", "7"}, stray("7")},
        {{"gsat", "-i", "f", "--witness", "3"}, stray("3")},
        {{"gsat", "-i", "f", ""}, stray("")},
        {{"gsat", "-i", "f", "--witness", "--seed", "5"}, ""},
        {{"gsat", "-i", "f", "-i", "g", "--flip_max", "7"}, ""},
        {{"gsat", "--heuristic", "7", "-i", "f", "--iterations", "3"}, ""},
    };
    for (const Case& c : cases) {
        Argv a(c.args);
        Options o;
        std::string out;
        const ParseOutcome outcome = parseParameters(a.argc(), a.argv(), o, out);
        // The empty message doubles as the mark of an accepted row, so one table holds both
        // outcomes. The label is the row's last argument.
        EXPECT_EQ(outcome, c.message.empty() ? ParseOutcome::RUN : ParseOutcome::ERROR_EXIT)
            << c.args.back();
        EXPECT_EQ(out, c.message);
    }
}

// The last parameter of strayArgument says whether -i is allowed. With false the -i element itself
// is returned as the offender, and with true the same range has none. The leading "--" is not
// reported either way.
TEST(Options, ForwardedArgumentsMayNotNameTheInputFile) {
    Argv tail({"--", "--flip_max", "3", "-i", "x"});
    EXPECT_STREQ(strayArgument(tail.argv(), tail.argv() + tail.argc(), false), "-i");
    // The end is exclusive, so argv() + 3 covers "--", "--flip_max" and "3" and stops just before
    // -i.
    EXPECT_EQ(strayArgument(tail.argv(), tail.argv() + 3, false), nullptr);
    // EXPECT_STREQ against nullptr passes only when the result is null too, so this checks that no
    // stray argument was found.
    EXPECT_STREQ(strayArgument(tail.argv(), tail.argv() + tail.argc(), true), nullptr);
}

// getCmdOption gives null both for an absent option and for one without a value; cmdOptionExists
// tells them apart, as -y shows by existing with no value.
TEST(Options, CommandLineLookups) {
    Argv a({"-x", "1", "-y"});
    char** b = a.argv();
    char** e = b + a.argc();
    EXPECT_STREQ(getCmdOption(b, e, "-x"), "1");
    EXPECT_EQ(getCmdOption(b, e, "-y"), nullptr);  // last element: no value
    EXPECT_EQ(getCmdOption(b, e, "-z"), nullptr);
    EXPECT_TRUE(cmdOptionExists(b, e, "-x"));  // position 0 counts
    EXPECT_TRUE(cmdOptionExists(b, e, "-y"));
    EXPECT_FALSE(cmdOptionExists(b, e, "-X"));  // case-sensitive
}

}  // namespace
