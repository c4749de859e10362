// gsat --runs: the summary of a configuration's runs in process, and the runs
// end to end: the table row for row, every solved run's assignment, the
// limits of each run, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "GsatRun.h"
#include "GsatRuns.h"
#include "TestSupport.h"

namespace {

using namespace gsattest;

// Builds a RunRecord from only the fields the summary tests vary; the others keep their defaults.
// `done` comes last and defaults to true, so only the record of a run that did not take place has
// to name it.
RunRecord record(size_t config, bool solved, uint64_t flips, double seconds, bool done = true) {
    RunRecord r;
    r.config = config;
    r.done = done;
    r.solved = solved;
    r.flips = flips;
    r.seconds = seconds;
    return r;
}

// The expected quantiles are the value at rank ceil(q * n) of the sorted runs, an unsolved run
// sorting last as infinity. Flips 10, 20, 30 and one unsolved: the median is rank 2, so 20, and
// p90 is rank 4, so inf. The mean covers the solved runs alone: 60 / 3 = 20, and inf when there
// are none.
TEST(RunSummary, QuantilesCountUnsolvedRunsAsNeverSolved) {
    // Infinity compares equal to itself and stays infinity when divided by 1000, so the checks
    // below need no special branch for unsolved quantiles.
    const double inf = INFINITY;
    struct Case {
        const char* name;
        std::vector<RunRecord> records;
        uint64_t total, solved;
        double median, p90, mean;  // of flips; seconds are flips / 1000
    } cases[] = {
        {"all solved",
         {record(0, true, 40, 0.04), record(0, true, 10, 0.01), record(0, true, 30, 0.03),
          record(0, true, 20, 0.02)},
         4,
         4,
         20,
         40,
         25},
        {"one unsolved",
         {record(0, true, 10, 0.01), record(0, false, 999, 9), record(0, true, 30, 0.03),
          record(0, true, 20, 0.02)},
         4,
         3,
         20,
         inf,
         20},
        {"most unsolved",
         {record(0, false, 5, 1), record(0, true, 8, 0.008), record(0, false, 5, 1)},
         3,
         1,
         inf,
         inf,
         8},
        {"none solved", {record(0, false, 5, 1)}, 1, 0, inf, inf, inf},
        {"ten runs", {}, 10, 10, 5, 9, 5.5},
        {"not run and other configurations left out",
         {record(0, true, 7, 0.007), record(0, true, 1, 0.001, false), record(1, true, 1, 0.001)},
         1,
         1,
         7,
         7,
         7},
    };
    // Index 4 is the "ten runs" case, whose records are left empty in the table: a case inserted
    // before it must move this index. Flips 1 to 10 tell the ranks apart: the median is rank 5,
    // p90 rank 9, and the mean 55 / 10 = 5.5.
    for (uint64_t k = 1; k <= 10; ++k) cases[4].records.push_back(record(0, true, k, k / 1000.0));
    for (const Case& c : cases) {
        // Only configuration 0 is summarized. The last case depends on it: of its three records
        // one is not done and one belongs to configuration 1, which leaves a total of 1.
        const RunSummary s = summarize(c.records, 0);
        EXPECT_EQ(s.total, c.total) << c.name;
        EXPECT_EQ(s.solved, c.solved) << c.name;
        EXPECT_EQ(s.medianFlips, c.median) << c.name;
        EXPECT_EQ(s.p90Flips, c.p90) << c.name;
        EXPECT_DOUBLE_EQ(s.meanFlips, c.mean) << c.name;
        // Solved records carry seconds of flips / 1000, so one set of expected numbers serves both
        // units. The unsolved ones carry unrelated seconds (9 or 1), which would show up here if
        // they entered a quantile.
        EXPECT_DOUBLE_EQ(s.medianSeconds, c.median / 1000) << c.name;
        EXPECT_DOUBLE_EQ(s.p90Seconds, c.p90 / 1000) << c.name;
    }
}

// Each configuration's median is divided by the lowest median of all, for flips and for seconds
// apart. Two runs make the median the lower value and p90 the higher: slow has 40 against 20
// flips, so 2.00, and 0.4 against 0.1 seconds, so 4.00. A configuration that solved nothing has an
// infinite ratio and does not disturb the others.
TEST(RunSummary, LinesGiveTheRatioToTheBestMedian) {
    const std::vector<std::string> configs = {"slow", "fast", "never"};
    const std::vector<RunRecord> records = {record(0, true, 40, 0.4), record(0, true, 60, 0.6),
                                            record(1, true, 20, 0.1), record(1, true, 30, 0.2),
                                            record(2, false, 100, 1), record(2, false, 100, 1)};
    const std::vector<std::string> expected = {
        "runs of slow: solved 2/2",
        "runs of slow: flips median 40, p90 60, mean 50, median/best 2.00",
        "runs of slow: seconds median 0.400000, p90 0.600000, mean 0.500000, median/best 4.00",
        "runs of fast: solved 2/2",
        "runs of fast: flips median 20, p90 30, mean 25, median/best 1.00",
        "runs of fast: seconds median 0.100000, p90 0.200000, mean 0.150000, median/best 1.00",
        "runs of never: solved 0/2",
        "runs of never: flips median inf, p90 inf, mean inf, median/best inf",
        "runs of never: seconds median inf, p90 inf, mean inf, median/best inf",
    };
    // Comparing the whole list also fixes the order: three lines for each configuration, in the
    // order of `configs` and not by rank.
    EXPECT_EQ(summaryLines(configs, records), expected);
}

// The rows of a run table, split into their fields.
std::vector<std::vector<std::string>> tableOf(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : testsupport::lines(testsupport::readFile(path))) {
        std::vector<std::string> fields;
        std::stringstream in(line);
        // Two tabs in a row give an empty field, but a tab at the end of a line gives none after
        // it. A row with an empty last column therefore comes out one field short, which the size
        // check of 7 notices.
        for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
        rows.push_back(fields);
    }
    return rows;
}

// The file already exists, empty, before gsat runs, so these runs write over an existing path. The
// destructor also removes it when an ASSERT leaves the test early.
struct TempPath {
    TempPath() : path(testsupport::writeTempFile("", ".tsv")) {}
    ~TempPath() { std::remove(path.c_str()); }
    std::string path;
};

// The tests read the columns by position: 3 is solved, 4 flips, 5 seconds and 6 fewest_false. A
// column added or moved changes those indices too.
const std::vector<std::string> kHeader = {"file",  "configuration", "seed",        "solved",
                                          "flips", "seconds",       "fewest_false"};

// The same seeds give the same rows, times aside, whatever the workers.
TEST(GsatRuns, TableIsReproducibleRowForRow) {
    std::vector<std::vector<std::string>> tables[2];
    const char* threads[2] = {"3", "1"};
    for (int k = 0; k < 2; ++k) {
        // Made anew in each round, so the second run cannot pass on rows left by the first; the
        // rows are copied into `tables` before the file goes.
        TempPath table;
        const RunResult r =
            runGsat({"--runs=6", "--config=probsat,walksat-skc", "--flips=50k", "--seed=4", "-t",
                     threads[k], "--runs-file", table.path, kExample},
                    nullptr);
        EXPECT_EQ(checkForm(r, testsupport::readFile(kExample), "runs"), "SATISFIABLE");
        EXPECT_TRUE(anyLineMatches(r.out, std::regex("c runs of probsat: solved 6/6")));
        EXPECT_TRUE(anyLineMatches(
            r.out, std::regex("c runs of walksat-skc: flips median [0-9]+, p90 [0-9]+, mean "
                              "[0-9]+, median/best [0-9]+\\.[0-9]{2}")));
        tables[k] = tableOf(table.path);
        // One header and 2 configurations of 6 runs each. It is an ASSERT because the lines below
        // index into the rows.
        ASSERT_EQ(tables[k].size(), 13u);
        EXPECT_EQ(tables[k][0], kHeader);
        for (size_t i = 1; i < tables[k].size(); ++i) {
            ASSERT_EQ(tables[k][i].size(), 7u);
            EXPECT_EQ(tables[k][i][0], kExample);
            EXPECT_EQ(tables[k][i][1], i <= 6 ? "probsat" : "walksat-skc");
            // Every configuration starts again from --seed: rows 1 to 6 have seeds 4 to 9, and row
            // 7, the first of walksat-skc, has 4 + 6 % 6 = 4.
            EXPECT_EQ(tables[k][i][2], std::to_string(4 + (i - 1) % 6));
            // Measured time differs from run to run; blanking it lets the two tables be compared
            // whole.
            tables[k][i][5] = "";  // the seconds
        }
    }
    EXPECT_EQ(tables[0], tables[1]);
}

// A run's row says what a race of one worker with that seed does: every
// solved row's assignment is found again and passes the test's own check.
TEST(GsatRuns, EverySolvedRunIsTheOneWorkerRunOfItsSeed) {
    TempPath table;
    // Rows of the table (one with tries from the best assignment) and
    // heuristics by name: the run layer's single search and its race alike.
    const RunResult r = runGsat({"--runs=3", "--config=probsat,walksat-skc,ccswt-best,novelty+",
                                 "--flips=200k", "--runs-file=" + table.path, "-n", kExample},
                                nullptr);
    ASSERT_EQ(r.status, 10) << r.err;
    const std::vector<std::vector<std::string>> rows = tableOf(table.path);
    // The header and 4 configurations of 3 runs each.
    ASSERT_EQ(rows.size(), 13u);
    for (size_t i = 1; i < rows.size(); ++i) {
        // Must hold before the rerun, which is given no flip limit: a solved run ended before its
        // limit, so leaving the limit out cannot change its flip count.
        ASSERT_EQ(rows[i][3], "1") << "the example is solved well within 200k flips";
        const RunResult one = runGsat(
            {"-t", "1", "--config=" + rows[i][1], "--seed=" + rows[i][2], kExample}, nullptr);
        EXPECT_EQ(checkForm(one, testsupport::readFile(kExample), rows[i][1]), "SATISFIABLE");
        // The pattern has to match the entire line, so a row of 12 flips is not satisfied by a
        // line that says 123.
        EXPECT_TRUE(anyLineMatches(one.out, std::regex("c flips: " + rows[i][4])))
            << rows[i][1] << " seed " << rows[i][2] << "\n"
            << one.out;
    }
}

// On an unsatisfiable formula only a limit can end a run, so every row must show that limit
// reached. In the second case 500 is no multiple of the 200 flips of a try: a run that stopped
// only between tries would show 400 or 600.
TEST(GsatRuns, LimitsEndEachRun) {
    SKIP_WITHOUT_SHARED(kUnsat);
    struct Case {
        std::vector<std::string> args;
        const char* flips;  // every run's, null: not fixed
        double minSeconds;
    } cases[] = {
        {{"--runs=4", "--flips=500"}, "500", 0},
        {{"--runs=3", "--flips=500", "--try-flips=200", "-t", "2"}, "500", 0},
        {{"--runs=2", "--time-limit=0.1", "-t", "2"}, nullptr, 0.1},
    };
    for (const Case& c : cases) {
        TempPath table;
        std::vector<std::string> args = c.args;
        args.push_back("--runs-file=" + table.path);
        args.push_back(kUnsat);
        const RunResult r = runGsat(args, nullptr);
        // Every case keeps its limit in args[1], which therefore serves as the label in failure
        // messages. With s UNKNOWN, checkForm expects status 0 here.
        EXPECT_EQ(checkForm(r, testsupport::readFile(kUnsat), c.args[1]), "UNKNOWN");
        const std::vector<std::vector<std::string>> rows = tableOf(table.path);
        // Without a data row the loop below would check nothing and still pass.
        ASSERT_GT(rows.size(), 1u) << c.args[1];
        for (size_t i = 1; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i][3], "0") << c.args[1];
            EXPECT_TRUE(c.flips == nullptr || rows[i][4] == c.flips) << c.args[1] << rows[i][4];
            EXPECT_GE(std::stod(rows[i][5]), c.minSeconds) << c.args[1];
            // Each assignment of an unsatisfiable formula leaves at least one clause false, so a
            // fewest of 0 would be a wrong count.
            EXPECT_GT(std::stoul(rows[i][6]), 0u) << c.args[1];
        }
    }
}

// The messages are compared in full, so a change to their wording or to the list of names must be
// made here as well. In the seed case the last seed would be 4294967294 + 3 - 1 = 4294967296, one
// past the largest.
TEST(GsatRuns, BadValuesAreErrors) {
    const std::string kNames =
        "auto, or names separated by commas, in any case: rows of the configuration table "
        "(probsat, skc, novelty+, walksatlm, ccswt, ccswt-oldest, probsat-restart, ccswt-restart, "
        "probsat-best, ccswt-best, novelty+-fixed) or heuristics by number (-1 to 11) or by name "
        "(mixed, "
        "first-best, random-best, distribution, random, greedy-mix, walksat, gsat-walksat, "
        "probsat, walksat-skc, novelty+, walksatlm, ccswt)";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--runs=0"},
         "gsat: error: bad value '0' for --runs: expected a count from 1 to 10000000"},
        {{"--runs", "x"},
         "gsat: error: bad value 'x' for --runs: expected a count from 1 to 10000000"},
        {{"--runs-file=t.tsv"}, "gsat: error: --runs-file needs --runs"},
        {{"--config=bogus"}, "gsat: error: bad value 'bogus' for --config: expected " + kNames},
        {{"--config=probsat,"},
         "gsat: error: bad value 'probsat,' for --config: expected " + kNames +
             "; one name is empty"},
        {{"--runs=2", "--runs-file=/nonexistent/dir/t.tsv"},
         "gsat: error: cannot write '/nonexistent/dir/t.tsv': No such file or directory"},
        // The seeds of the runs never wrap past 2^32 - 1.
        {{"--runs=3", "--seed=4294967294"},
         "gsat: error: the seeds of --runs=3 from 4294967294 would run to 4294967296, past the "
         "largest seed 4294967295"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // A valid formula goes with every case, so the bad option is the only thing left to
        // complain about.
        args.push_back(kExample);
        const RunResult r = runGsat(args, nullptr);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.err, c.message + "\n") << c.args[0];
        EXPECT_FALSE(anyLineMatches(r.out, std::regex("s .*"))) << c.args[0];
    }
}

}  // namespace

// The run table never destroys a file: it is refused (status 1, before any
// search, the input untouched) when it is the input, through a link, as the
// standard input, or the standard output's or error's file; elsewhere it
// replaces a table whole (a new file renamed over the old one, so a stopped
// run never leaves half of one), keeps links and modes, and a pipe is
// written straight. Each case is a shell command run in a fresh directory
// holding the formula f.cnf (and its copy f.orig), gsat being G; `after` is
// a shell test of the directory that must hold afterwards.
TEST(GsatRuns, TheTableNeverDestroysAFile) {
    struct Case {
        const char* name;
        const char* command;
        // The exit status of the whole shell command: 1 when the table is refused, 10 when the
        // formula is solved. Cases that run more after G save its status and exit with it.
        int status;
        const char* error;  // the whole standard error
        const char* after;
    } cases[] = {
        {"the input", "G --runs=2 --runs-file=f.cnf f.cnf", 1,
         "cannot write 'f.cnf': it is the input file", "true"},
        {"a link to the input", "ln -s f.cnf t.tsv && G --runs=2 --runs-file=t.tsv f.cnf", 1,
         "cannot write 't.tsv': it is the input file", "[ -L t.tsv ]"},
        {"a hard link to the input", "ln f.cnf t.tsv && G --runs=2 --runs-file=t.tsv f.cnf", 1,
         "cannot write 't.tsv': it is the input file", "true"},
        {"the input as the standard input", "G --runs=2 --runs-file=f.cnf < f.cnf", 1,
         "cannot write 'f.cnf': it is the input file (the standard input)", "true"},
        {"/dev/stdin", "G --runs=2 --runs-file=/dev/stdin - < f.cnf", 1,
         "cannot write '/dev/stdin': it is the input file (the standard input)", "true"},
        {"the standard output's file", "G --runs=2 --runs-file=o.txt f.cnf > o.txt", 1,
         "cannot write 'o.txt': it is the standard output", "[ ! -s o.txt ]"},
        {"the standard error's file",
         "G --runs=2 --runs-file=e.txt f.cnf 2> e.txt; s=$?; cat e.txt >&2; exit $s", 1,
         "cannot write 'e.txt': it is the standard error", "true"},
        {"a directory", "mkdir t.tsv && G --runs=2 --runs-file=t.tsv f.cnf", 1,
         "cannot write 't.tsv': Is a directory", "[ -d t.tsv ]"},
        // Written, and whole.
        {"a table replaced, not rewritten",
         "echo old > t.tsv && stat -c %i t.tsv > inode && G --runs=2 --runs-file=t.tsv f.cnf", 10,
         "",
         "[ \"$(stat -c %i t.tsv)\" != \"$(cat inode)\" ] && [ $(grep -c '^f.cnf' t.tsv) = 2 ]"},
        {"through a link, the link stays and the mode is kept",
         "echo old > real.tsv && chmod 640 real.tsv && ln -s real.tsv t.tsv && "
         "G --runs=2 --runs-file=t.tsv f.cnf",
         10, "",
         "[ -L t.tsv ] && [ \"$(stat -c %a real.tsv)\" = 640 ] && "
         "[ $(grep -c '^f.cnf' real.tsv) = 2 ]"},
        {"a link to a missing file makes it",
         "ln -s made.tsv t.tsv && G --runs=2 --runs-file=t.tsv f.cnf", 10, "",
         "[ -L t.tsv ] && [ $(grep -c '^f.cnf' made.tsv) = 2 ]"},
        {"a pipe is written straight",
         "{ G --runs=2 --runs-file=/dev/fd/3 f.cnf; echo $? > status; } 3>&1 >/dev/null | "
         "cat > t.tsv; exit $(cat status)",
         10, "", "[ $(grep -c '^f.cnf' t.tsv) = 2 ]"},
        {"/dev/null beside a standard output to /dev/null",
         "G --runs=2 --runs-file=/dev/null f.cnf > /dev/null", 10, "", "true"},
    };
    // Satisfiable, since making variable 2 true satisfies both clauses; that is why the cases that
    // are not refused expect status 10.
    const std::string formula = "p cnf 2 2\n1 2 0\n-1 2 0\n";
    for (const Case& c : cases) {
        // A directory for each case, since the cases reuse names such as t.tsv and would otherwise
        // meet each other's files and links.
        TempDir dir;
        std::FILE* f = std::fopen((dir.path + "/f.cnf").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(formula.c_str(), f);
        std::fclose(f);
        // The cd lets the commands use bare names, which then appear as such in the error messages
        // and in the table's first column. G is a shell function, so redirections written after it
        // in a case apply to gsat, and "$@" passes the arguments on unchanged.
        const std::string script = "cd '" + dir.path + "' && cp f.cnf f.orig && G() { '" +
                                   GSAT_BIN + "' -t 1 -n \"$@\"; } && " + c.command;
        const RunResult r = testsupport::runWith("/bin/sh", {"-c", script}, kTimeout);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        EXPECT_EQ(r.err, *c.error == '\0' ? "" : "gsat: error: " + std::string(c.error) + "\n")
            << c.name;
        if (c.status == 1) {
            EXPECT_FALSE(anyLineMatches(r.out, std::regex("s .*"))) << c.name;
        }
        // The input as it was, no temporary file left, and the case's own test.
        const std::string check =
            "cd '" + dir.path +
            "' && cmp -s f.cnf f.orig && [ -z \"$(ls -A | grep '^\\.')\" ] && " + c.after;
        // A second shell looks at the directory after the first has ended. The parts are joined by
        // &&, so status 0 means that all of them held: the input equals its copy, no name starting
        // with a dot is left, and the case's own test is true.
        EXPECT_EQ(testsupport::runWith("/bin/sh", {"-c", check}, kTimeout).status, 0)
            << c.name << ": " << c.after;
    }
}
