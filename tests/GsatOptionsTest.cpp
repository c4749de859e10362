// gsat's command line in process: the conversions, both forms of every valued
// option, the positional arguments, and the help generated from the table.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "Cpus.h"
#include "GsatOptions.h"
#include "OptionValues.h"
#include "TestSupport.h"

namespace {

using gsatlib::heuristicName;
using gsatlib::parseCount;
using gsatlib::parseDecimal;
using gsatlib::parseHeuristic;
using testsupport::Argv;

// Table-driven checks of how gsat turns command-line words into settings, ending with a check of
// how CPU quotas become CPU counts. The number and heuristic conversions are called directly, with
// an output variable preset to a value that gives away an unwanted or a missing write. The tests
// of whole command lines go through parse(), which puts the program name in front, runs the real
// parser and leaves its results in the caller's GsatSettings and message. Knob options end up in
// an ordered list of name and value pairs, which knob() reads back. Messages and help text are
// compared as text, so a change of wording, range or name in the program has to be made here too.
TEST(GsatOptions, Counts) {
    struct Case {
        const char* text;
        // The limit applies to the value after its suffix is multiplied in: "1k" with a limit of
        // 999 fails, since 1000 is above it. Suffixes are powers of ten, so "2k" is 2000 and not
        // 2048. With UINT64_MAX as the limit a comparison afterwards cannot catch an overflow,
        // because a wrapped result is again within range (2^64 would become 0); the conversion has
        // to notice it while reading the digits.
        uint64_t max;
        bool ok;
        // Not used when ok is false; the 0 in those rows is filler, and the loop expects the
        // preset value instead.
        uint64_t value;
    } cases[] = {
        {"0", 100, true, 0},
        {"42", 100, true, 42},
        {"2k", 10000, true, 2000},
        {"2K", 10000, true, 2000},
        {"3m", 10000000, true, 3000000},
        {"5g", UINT64_MAX, true, 5000000000},
        {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
        {"18446744073709551616", UINT64_MAX, false, 0},  // above 2^64 - 1
        {"20000000000000000000", UINT64_MAX, false, 0},
        {"101", 100, false, 0},
        {"1k", 999, false, 0},
        {"", 100, false, 0},
        {"k", 100, false, 0},
        {"2kk", 10000, false, 0},
        {"2x", 100, false, 0},
        {"-1", 100, false, 0},
        {"+1", 100, false, 0},
        {" 1", 100, false, 0},
        {"1 ", 100, false, 0},
        {"1.5k", 10000, false, 0},
    };
    for (const Case& c : cases) {
        // No row expects 77, so finding it afterwards proves that a refused text left the output
        // alone, and a success that forgot to write cannot pass.
        uint64_t v = 77;
        EXPECT_EQ(parseCount(c.text, c.max, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 77u) << c.text << (c.ok ? "" : ": changed on failure");
    }
}

TEST(GsatOptions, Decimals) {
    // The accepted form is digits with at most one point. Either side of the point may be empty
    // (".25", "3.") but not both ("."). Signs, exponents, hexadecimal, "inf" and "nan" are refused
    // although strtod would take them, so the conversion cannot simply hand the text to it.
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"0", true, 0},    {"1.5", true, 1.5}, {".25", true, 0.25}, {"3.", true, 3},
        {"", false, 0},    {".", false, 0},    {"-1", false, 0},    {"1e3", false, 0},
        {"inf", false, 0}, {"nan", false, 0},  {"0x10", false, 0},  {"1.5s", false, 0},
        {"1,5", false, 0},
    };
    for (const Case& c : cases) {
        // Negative numbers are refused, so -7 can never be a parsed result and shows that a
        // failure wrote nothing.
        double v = -7;
        EXPECT_EQ(parseDecimal(c.text, v), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(v, c.ok ? c.value : -7) << c.text;
    }
}

// -1 is the mixed strategy, by number or by name, as gsat-sequential and the
// library take it.
TEST(GsatOptions, HeuristicsByNumberAndName) {
    // Runs through the whole range of heuristic numbers, both ends included. A new heuristic moves
    // the upper bound here and also changes the ranges and name lists expected in the error
    // messages below.
    for (int h = -1; h <= 11; ++h) {
        // -5 lies outside -1 to 11, so a conversion that returns true without storing a number is
        // caught by the comparisons below.
        int byNumber = -5, byName = -5;
        ASSERT_TRUE(parseHeuristic(std::to_string(h), byNumber)) << h;
        // The name is dereferenced, so heuristicName must return a real string for these numbers.
        // An empty one ends the test here, before it is passed on as a name to parse.
        ASSERT_NE(*heuristicName(h), '\0') << h;
        ASSERT_TRUE(parseHeuristic(heuristicName(h), byName)) << heuristicName(h);
        EXPECT_EQ(byNumber, h);
        EXPECT_EQ(byName, h);
    }
    EXPECT_STREQ(heuristicName(-1), "mixed");
    int v = -5;
    // Numbers just outside the range and far above it, numbers with a leading zero or a trailing
    // blank, and near misses of names. "novelty" is only the beginning of "novelty+" and
    // "probsat," has one character too many, so the whole text has to match, not a prefix.
    for (const char* bad : {"-2", "99", "12", "", "07", "7 ", "-01", "prob-sat", "walksat_skc",
                            "novelty", "probsat,"})
        EXPECT_FALSE(parseHeuristic(bad, v)) << bad;
}

// Names are matched in any case, for --heuristic as for --config.
TEST(GsatOptions, HeuristicNamesInAnyCase) {
    // Only the case of letters is ignored: the '+' and '-' in the names are still written as in
    // the table of names.
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"ProbSAT", 7}, {"PROBSAT", 7}, {"Novelty+", 9},  {"WalkSAT-SKC", 8},
                 {"MIXED", -1},  {"CCswt", 11},  {"First-Best", 0}};
    for (const Case& c : cases) {
        // Preset anew for each row: the first two rows both expect 7, and a value left over from
        // the first would hide a second conversion that stored nothing.
        int v = -5;
        EXPECT_TRUE(parseHeuristic(c.text, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

// The words are taken by value because the program name is inserted into them. Neither s nor
// message is cleared here, so a caller that uses the same settings twice hands the parser what the
// previous call left.
GsatParse parse(std::vector<std::string> words, GsatSettings& s, std::string& message) {
    // By convention argv[0] is the program's name; without it the first real word would stand in
    // that place.
    words.insert(words.begin(), "gsat");
    // The argument array and the words end with this function, while callers read s afterwards.
    // The settings therefore have to own their text and must not point into argv.
    Argv a(words);
    return parseGsatOptions(a.argc(), a.argv(), s, message);
}

TEST(GsatOptions, Defaults) {
    GsatSettings s;
    std::string m;
    // The empty braces give an empty word list, so the parser sees the program name alone. Running
    // without a file is valid.
    ASSERT_EQ(parse({}, s, m), GsatParse::RUN);
    // An empty name here means that no file was named. An empty word given as the file is an error
    // instead, and "-" is kept as "-", so the three cases stay distinct.
    EXPECT_EQ(s.file, "");
    // Kept apart from the number because 0 is itself a seed the user may give; seed == 0 alone
    // could not tell the two cases apart.
    EXPECT_FALSE(s.seedGiven);
    EXPECT_EQ(s.seed, 0u);
    // For threads, time limit and flips the options refuse 0, so a 0 in the settings can only mean
    // that the option was not given.
    EXPECT_EQ(s.threads, 0u);
    EXPECT_EQ(s.timeLimit, 0.0);
    EXPECT_EQ(s.flips, 0u);
    EXPECT_TRUE(s.witness);
    EXPECT_FALSE(s.quiet);
    EXPECT_FALSE(s.verbose);
    EXPECT_EQ(s.config, "");
    EXPECT_FALSE(s.checkInput);
    EXPECT_TRUE(s.knobs.empty());  // the engine's defaults
}

// The value of a knob the command line gave, NaN when it gave none.
double knob(const GsatSettings& s, const std::string& name) {
    // NaN compares unequal to any number, itself included, so a check such as knob(s, "eps") == 0
    // fails when the knob is missing. A preset of 0 or -1 would let some of those checks pass
    // wrongly.
    double value = std::nan("");
    // Goes on to the end of the list on purpose, so the last of several values wins: noise 0.3
    // followed by noise 1 gives 1.
    for (const auto& [n, v] : s.knobs)
        if (n == name) value = v;
    return value;
}

// Every valued option in each of its forms gives the same settings.
TEST(GsatOptions, EveryFormOfEveryValuedOption) {
    struct Case {
        // Each inner list is one complete command line, and all the lines of a row have to satisfy
        // the same check. None may be empty, since its first word labels the failures.
        std::vector<std::vector<std::string>> forms;
        // A plain function pointer, so the lambdas in the table cannot capture anything; they
        // judge by the settings alone.
        bool (*check)(const GsatSettings&);
    } cases[] = {
        {{{"-t", "3"}, {"-t3"}, {"--threads=3"}, {"--threads", "3"}},
         [](const GsatSettings& s) { return s.threads == 3; }},
        {{{"--seed=9"}, {"--seed", "9"}, {"f.cnf", "9"}},
         [](const GsatSettings& s) { return s.seed == 9 && s.seedGiven; }},
        {{{"--time-limit=1.5"}, {"--time-limit", "1.5"}},
         [](const GsatSettings& s) { return s.timeLimit == 1.5; }},
        {{{"--flips=2m"}, {"--flips", "2000000"}, {"--flips=2000k"}},
         [](const GsatSettings& s) { return s.flips == 2000000; }},
        {{{"--try-flips=5k"}, {"--try-flips", "5000"}},
         [](const GsatSettings& s) { return knob(s, "try-flips") == 5000; }},
        {{{"--heuristic=8"}, {"--heuristic", "walksat-skc"}, {"--heuristic=walksat-skc"}},
         [](const GsatSettings& s) { return knob(s, "heuristic") == 8; }},
        {{{"--heuristic=-1"}, {"--heuristic", "mixed"}},
         [](const GsatSettings& s) { return knob(s, "heuristic") == -1; }},
        {{{"--fill=-1"}, {"--fill", "-1"}},
         [](const GsatSettings& s) { return knob(s, "fill") == -1; }},
        {{{"--noise=0.25"}, {"--noise", "0.25"}},
         [](const GsatSettings& s) { return knob(s, "noise") == 0.25; }},
        {{{"--cb=2.5"}, {"--cb", "2.5"}},
         [](const GsatSettings& s) { return knob(s, "cb") == 2.5; }},
        {{{"--eps=0"}, {"--eps", "0"}}, [](const GsatSettings& s) { return knob(s, "eps") == 0; }},
        {{{"--greedy-factor=1"}, {"--greedy-factor", "1"}},
         [](const GsatSettings& s) { return knob(s, "greedy-factor") == 1; }},
        {{{"--gw-factor=0"}, {"--gw-factor", "0"}},
         [](const GsatSettings& s) { return knob(s, "gw-factor") == 0; }},
        {{{"--from-best=1"}, {"--from-best", "1"}},
         [](const GsatSettings& s) { return knob(s, "from-best") == 1; }},
        {{{"--simplify=0"}, {"--simplify", "0"}},
         [](const GsatSettings& s) { return knob(s, "simplify") == 0; }},
        {{{"--swt-threshold=50.5"}, {"--swt-threshold", "50.5"}},
         [](const GsatSettings& s) { return knob(s, "swt-threshold") == 50.5; }},
        {{{"--swt-keep=0.5"}, {"--swt-keep", "0.5"}},
         [](const GsatSettings& s) { return knob(s, "swt-keep") == 0.5; }},
        {{{"--oldest-walk=1"}, {"--oldest-walk", "1"}},
         [](const GsatSettings& s) { return knob(s, "oldest-walk") == 1; }},
        // A flag knob: alone it is 1, and takes a value after '=' only.
        {{{"--deterministic"}, {"--deterministic=1"}, {"--deterministic", "f.cnf"}},
         [](const GsatSettings& s) { return knob(s, "deterministic") == 1; }},
        {{{"--deterministic", "f.cnf", "4"}},
         [](const GsatSettings& s) {
             // The file and seed are checked as well because they show that the flag left the next
             // word alone. Had it taken f.cnf as its value, 4 would have moved up into the file's
             // place.
             return knob(s, "deterministic") == 1 && s.file == "f.cnf" && s.seed == 4;
         }},
        {{{"--deterministic=0"}},
         [](const GsatSettings& s) { return knob(s, "deterministic") == 0; }},
        {{{"--config=probsat,skc"}, {"--config", "probsat,skc"}},
         [](const GsatSettings& s) { return s.config == "probsat,skc"; }},
        {{{"--config=ProbSAT,Walksat-SKC"}},
         [](const GsatSettings& s) { return s.config == "ProbSAT,Walksat-SKC"; }},
        {{{"--heuristic=ProbSAT"}, {"--heuristic", "PROBSAT"}},
         [](const GsatSettings& s) { return knob(s, "heuristic") == 7; }},
        {{{"-q"}, {"--quiet"}}, [](const GsatSettings& s) { return s.quiet; }},
        {{{"-v"}, {"--verbose"}}, [](const GsatSettings& s) { return s.verbose; }},
        {{{"-n"}, {"--no-witness"}}, [](const GsatSettings& s) { return !s.witness; }},
        {{{"--check-input"}, {"f.cnf", "--check-input"}},
         [](const GsatSettings& s) { return s.checkInput; }},
        {{{"-qn"}, {"-nq"}, {"-q", "-n"}},
         [](const GsatSettings& s) { return s.quiet && !s.witness; }},
    };
    for (const Case& c : cases) {
        for (const auto& form : c.forms) {
            // Fresh settings for each form, so that a form which sets nothing cannot pass on what
            // the form before it set.
            GsatSettings s;
            std::string m;
            // Fatal, because the check means nothing after a failed parse; the parser's message is
            // printed as the reason.
            ASSERT_EQ(parse(form, s, m), GsatParse::RUN) << form[0] << ": " << m;
            EXPECT_TRUE(c.check(s)) << form[0];
        }
    }
}

// The knobs are kept as given, in order, and only those given: they lie over
// the configuration rows in the engine.
TEST(GsatOptions, KnobsGivenAreKeptInOrder) {
    GsatSettings s;
    std::string m;
    // The noise is given twice, once in each form, with flags, positionals and another knob in
    // between. Both values must survive as separate entries, and the flags and positionals must
    // stay out of the list.
    ASSERT_EQ(parse({"--noise=0.3", "-qn", "f.cnf", "3", "--try-flips=2k", "--noise", "1"}, s, m),
              GsatParse::RUN)
        << m;
    // Suffixes are already applied here: 2k is stored as 2000. The pairs are compared exactly, so
    // the text 0.3 has to give the same double as the literal 0.3, not merely one close to it.
    const std::vector<std::pair<std::string, double>> expected = {
        {"noise", 0.3}, {"try-flips", 2000}, {"noise", 1}};
    EXPECT_EQ(s.knobs, expected);
    EXPECT_TRUE(s.quiet);
    EXPECT_EQ(s.seed, 3u);
}

TEST(GsatOptions, Positionals) {
    GsatSettings s;
    std::string m;
    // Options may stand between the positionals. -t takes the 2, but -q takes no value, so 12 is
    // the second positional and becomes the seed.
    ASSERT_EQ(parse({"-t", "2", "f.cnf", "-q", "12"}, s, m), GsatParse::RUN) << m;
    EXPECT_EQ(s.file, "f.cnf");
    EXPECT_EQ(s.seed, 12u);
    // The settings still hold f.cnf from the call above. A new call has to count its positionals
    // from the start and replace the file, not treat "-" as a second argument.
    ASSERT_EQ(parse({"-"}, s, m), GsatParse::RUN);
    EXPECT_EQ(s.file, "-");
    // After "--" a word that begins with a dash is a file name; without it "-odd.cnf" would be
    // read as options.
    ASSERT_EQ(parse({"--", "-odd.cnf"}, s, m), GsatParse::RUN);
    EXPECT_EQ(s.file, "-odd.cnf");
}

// What --config and the library's strategy take, every name listed.
const std::string kStrategies =
    "auto, or names separated by commas, in any case: rows of the configuration table (probsat, "
    "skc, novelty+, walksatlm, ccswt, ccswt-oldest, probsat-restart, ccswt-restart, probsat-best, "
    "ccswt-best, novelty+-fixed) or heuristics by number (-1 to 11) or by name (mixed, first-best, "
    "random-best, "
    "distribution, random, greedy-mix, walksat, gsat-walksat, probsat, walksat-skc, novelty+, "
    "walksatlm, ccswt)";
// In order of number, from mixed at -1 and first-best at 0 up to ccswt at 11. The same names end
// kStrategies, so the two texts change together.
const std::string kHeuristics =
    "(mixed, first-best, random-best, distribution, random, greedy-mix, walksat, gsat-walksat, "
    "probsat, walksat-skc, novelty+, walksatlm, ccswt)";

TEST(GsatOptions, Errors) {
    // Some rows turn on arithmetic. "--try-flips=3g" is 3000000000, above 2147483647. The last
    // seed of --runs is first + runs - 1: two runs from 4294967295 would reach 4294967296, and
    // 10000000 runs from 4290000000 would reach 4299999999. That sum does not fit in 32 bits, so
    // it has to be formed in a wider type or the limit would seem to be kept.
    struct Case {
        std::vector<std::string> args;
        // The complete message, without the "gsat: error: " that the program prints before it. For
        // --config the closing remark about the wrong name appears only when the value is a list;
        // a single bad name is already quoted at the start.
        std::string message;
    } cases[] = {
        {{"--bogus", "3"}, "unknown option '--bogus' (see --help)"},
        {{"--heurstic=7"}, "unknown option '--heurstic' (see --help)"},
        {{"-x"}, "unknown option '-x' (see --help)"},
        {{"--flip_max=1000"}, "unknown option '--flip_max' (see --help)"},
        {{"--threads"}, "option -t, --threads needs a value (N)"},
        {{"--quiet=1"}, "option -q, --quiet takes no value"},
        {{"--check-input=yes"}, "option --check-input takes no value"},
        {{"-qt2"}, "unknown option '-t' in '-qt2' (flags only may be grouped; see --help)"},
        {{"-qx"}, "unknown option '-x' in '-qx' (flags only may be grouped; see --help)"},
        {{"--threads=0"}, "bad value '0' for --threads: expected a count from 1 to 4096"},
        {{"-t", "4097"}, "bad value '4097' for --threads: expected a count from 1 to 4096"},
        {{"--threads=2x"}, "bad value '2x' for --threads: expected a count from 1 to 4096"},
        {{"--seed=-1"},
         "bad value '-1' for --seed: expected a decimal number from 0 to 4294967295"},
        {{"--seed=4294967296"},
         "bad value '4294967296' for --seed: expected a decimal number from 0 to 4294967295"},
        {{"--seed=1k"},
         "bad value '1k' for --seed: expected a decimal number from 0 to 4294967295"},
        {{"--time-limit=0"},
         "bad value '0' for --time-limit: expected a decimal number of seconds above 0"},
        {{"--time-limit=1s"},
         "bad value '1s' for --time-limit: expected a decimal number of seconds above 0"},
        {{"--flips=0"}, "bad value '0' for --flips: expected a count from 1 up (suffixes k, m, g)"},
        {{"--flips", "2M2"},
         "bad value '2M2' for --flips: expected a count from 1 up (suffixes k, m, g)"},
        {{"--try-flips=3g"},
         "bad value '3g' for --try-flips: expected a count from 1 to 2147483647 (suffixes k, m, "
         "g)"},
        {{"--heuristic=12"},
         "bad value '12' for --heuristic: expected a heuristic from -1 to 11 or its name " +
             kHeuristics},
        {{"--heuristic=-2"},
         "bad value '-2' for --heuristic: expected a heuristic from -1 to 11 or its name " +
             kHeuristics},
        {{"--heuristic", "prob-sat"},
         "bad value 'prob-sat' for --heuristic: expected a heuristic from -1 to 11 or its name " +
             kHeuristics},
        {{"--config=annealing"}, "bad value 'annealing' for --config: expected " + kStrategies},
        {{"--config", "ProbSAT,anneal"},
         "bad value 'ProbSAT,anneal' for --config: expected " + kStrategies +
             "; 'anneal' is none of these"},
        {{"--config=probsat,,skc"},
         "bad value 'probsat,,skc' for --config: expected " + kStrategies + "; one name is empty"},
        {{"--config=auto,probsat"},
         "bad value 'auto,probsat' for --config: expected " + kStrategies +
             "; 'auto' is none of these"},
        {{"--config=12"}, "bad value '12' for --config: expected " + kStrategies},
        {{"--simplify=2"}, "bad value '2' for --simplify: expected 0 (off) or 1 (on)"},
        {{"--from-best=yes"}, "bad value 'yes' for --from-best: expected 0 (off) or 1 (on)"},
        {{"--deterministic=2"}, "bad value '2' for --deterministic: expected 0 (off) or 1 (on)"},
        {{"--deterministic="}, "bad value '' for --deterministic: expected 0 (off) or 1 (on)"},
        {{"--swt-threshold=0"}, "bad value '0' for --swt-threshold: expected a number above 0"},
        {{"--fill=1k"}, "bad value '1k' for --fill: expected a fill method from -1 to 5"},
        {{"--fill=6"}, "bad value '6' for --fill: expected a fill method from -1 to 5"},
        {{"--noise=1.5"}, "bad value '1.5' for --noise: expected a number from 0 to 1"},
        {{"--noise=0.5x"}, "bad value '0.5x' for --noise: expected a number from 0 to 1"},
        {{"--cb=0"}, "bad value '0' for --cb: expected a number above 0"},
        {{"--greedy-factor=2"}, "bad value '2' for --greedy-factor: expected a number from 0 to 1"},
        {{"f.cnf", "1", "extra"},
         "unexpected argument 'extra' (usage: gsat [OPTION]... [FILE [SEED]])"},
        {{"f.cnf", "x1"},
         "bad value 'x1' for SEED: expected a decimal number from 0 to 4294967295"},
        {{"--seed=1", "f.cnf", "2"}, "the seed is given twice, as --seed and as SEED '2'"},
        // What the user typed is quoted with its control characters escaped.
        {{"--flips=1\n2"},
         "bad value '1\\n2' for --flips: expected a count from 1 up (suffixes k, m, g)"},
        {{"--bo\tgus"}, "unknown option '--bo\\tgus' (see --help)"},
        {{"f.cnf", "1", "a\\b\x01"},
         "unexpected argument 'a\\\\b\\x01' (usage: gsat [OPTION]... [FILE [SEED]])"},
        {{""}, "cannot open '': the file name is empty"},
        {{"--heuristic=5", "--config=probsat"},
         "--heuristic and --config cannot be given together (a heuristic is a configuration: "
         "--config=NAME,... runs it)"},
        {{"--config=auto", "--heuristic=walksat"},
         "--heuristic and --config cannot be given together (a heuristic is a configuration: "
         "--config=NAME,... runs it)"},
        {{"--runs=2", "--seed=4294967295"},
         "the seeds of --runs=2 from 4294967295 would run to 4294967296, past the largest seed "
         "4294967295"},
        {{"--runs=10m", "f.cnf", "4290000000"},
         "the seeds of --runs=10000000 from 4290000000 would run to 4299999999, past the largest "
         "seed 4294967295"},
    };
    for (const Case& c : cases) {
        GsatSettings s;
        std::string m;
        // Not fatal, so a wrong result still shows its message below and the remaining rows still
        // run.
        EXPECT_EQ(parse(c.args, s, m), GsatParse::ERROR) << c.args[0];
        EXPECT_EQ(m, c.message) << c.args[0];
    }
}

TEST(GsatOptions, HelpAndVersionWinOverTheRest) {
    GsatSettings s;
    std::string m;
    EXPECT_EQ(parse({"f.cnf", "-h"}, s, m), GsatParse::HELP);
    // Words after --help are still parsed. The answer is settled only once they have all been
    // read; returning at --help would miss the bad option in the last check.
    EXPECT_EQ(parse({"--help", "-t", "2"}, s, m), GsatParse::HELP);
    EXPECT_EQ(parse({"--version", "f.cnf"}, s, m), GsatParse::VERSION);
    // A bad option is still an error, wherever it stands.
    EXPECT_EQ(parse({"--help", "--bogus"}, s, m), GsatParse::ERROR);
}

TEST(GsatOptions, HelpNamesEveryOptionWithItsDefaultInLinesThatFit) {
    const std::string help = gsatHelpText();
    // The help with every line break and the blanks after it made one blank.
    const std::string flat = std::regex_replace(help, std::regex("\n +"), " ");
    // Searched in the unflattened help, since the pattern needs the line break. The option has to
    // begin a line after exactly two blanks and be followed by a blank, so a mention in running
    // text does not count and neither does a longer spelling of its value.
    for (const char* option : {"-h, --help",        "--version",      "-t, --threads=N",
                               "--seed=N",          "--time-limit=S", "--flips=N",
                               "--try-flips=N",     "-q, --quiet",    "-v, --verbose",
                               "-n, --no-witness",  "--heuristic=H",  "--fill=N",
                               "--noise=X",         "--cb=X",         "--eps=X",
                               "--greedy-factor=X", "--gw-factor=X",  "--from-best=0|1",
                               "--swt-threshold=X", "--swt-keep=X",   "--oldest-walk=0|1",
                               "--simplify=0|1",    "--config=NAMES", "--runs=N",
                               "--runs-file=FILE",  "--check-input",  "--deterministic[=0|1]"})
        EXPECT_NE(help.find(std::string("\n  ") + option + " "), std::string::npos) << option;
    // Looked up in the flattened text because a bracketed default may be wrapped over two lines.
    // These are samples, not the defaults of all the options.
    for (const char* fallback : {"default: 0]", "by clause length]", "the configurations]",
                                 "[0 to 1; default: 0.8]", "one long try]"})
        EXPECT_NE(flat.find(fallback), std::string::npos) << fallback;
    // 79 characters leave a line clear of the edge of an 80-column terminal.
    for (const std::string& line : testsupport::lines(help)) EXPECT_LE(line.size(), 79u) << line;
}

TEST(Cpus, Quotas) {
    // The text is a quota and a period, and the quotient is rounded up: 250000 / 100000 is 2.5 and
    // gives 3, and half a CPU gives 1, so a valid quota never comes out as 0. That leaves 0 free
    // to mean "no usable limit": "max", empty or malformed text, a negative quota, or a zero
    // period, which must not be divided by.
    struct Case {
        const char* cpuMax;
        unsigned cpus;
    } cases[] = {
        {"max 100000", 0}, {"100000 100000", 1}, {"250000 100000", 3}, {"50000 100000", 1}, {"", 0},
        {"garbage", 0},    {"-1 100000", 0},     {"100000 0", 0},      {"12x 100000", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(cpusOfCpuMax(c.cpuMax), c.cpus) << c.cpuMax;
    // The same rule with the numbers already read: a quota of -1 means no limit, and 1.5 CPUs
    // round up to 2.
    EXPECT_EQ(cpusOfQuota(-1, 100000), 0u);
    EXPECT_EQ(cpusOfQuota(400000, 100000), 4u);
    EXPECT_EQ(cpusOfQuota(150000, 100000), 2u);
    // The count depends on the machine that runs the test, so only the lower bound can be checked:
    // the 0 for "no limit" must not come through as a number of CPUs.
    EXPECT_GE(usableCpus(), 1u);
}

}  // namespace
