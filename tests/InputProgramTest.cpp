// How the three programs take their formula: "-i -" reads the standard input
// (a pipe, or a file opened on it), and gzip, xz, bzip2 and zstd files are
// recognised by their first bytes whatever their name; a compressed file that
// ends early or is damaged is the reader's error, in the program's format. One
// table of rows per program. A run that reads its formula must be the run on
// the plain file: the same counts (and, for gsat-sequential, the same seeded
// tries), and an assignment that satisfies the formula by the tests' own
// checker. gsat-mpi also leaves its colour codes out under NO_COLOR.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "Compression.h"
#include "ProgramOutput.h"
#include "SharedBench.h"
#include "TestSupport.h"
#include "WitnessAssertion.h"

#ifndef GSAT_SEQUENTIAL_BIN
#error "GSAT_SEQUENTIAL_BIN must name the gsat-sequential binary"
#endif
#ifndef GSAT_PARALLEL_BIN
#error "GSAT_PARALLEL_BIN must name the gsat-parallel binary"
#endif
#if defined(GSAT_MPI_BIN) && !defined(GSAT_MPIEXEC)
#error "GSAT_MPIEXEC must name the MPI launcher"
#endif
#ifdef GSAT_MPI_BIN
#include "MpiLaunch.h"
#endif

namespace {

using testsupport::bzip2Of;
using testsupport::gzipOf;
using testsupport::RunResult;
using testsupport::StandardInput;
using testsupport::TempFile;
using testsupport::xzOf;
using testsupport::zstdOf;

constexpr double kTimeout = 60.0;

// How the formula reaches the program.
enum Via { FILE_ARG, STDIN_FILE, STDIN_PIPE };
// What is done to the compressed bytes.
enum Damage { INTACT, TRUNCATED, CORRUPT };
// The formula: SATLIB uf20-01 (the shared set), or the same with a long comment line after
// each clause (2.3 MB of text: several of the reader's blocks, and many
// partial reads from a pipe), so that text lost between blocks loses clauses.
enum Formula { SMALL, PADDED };
const std::string kSmall = testsupport::sharedInstance("uf20-01.cnf");

struct Row {
    const char* name;
    Formula formula;
    Via via;
    std::string (*compress)(const std::string&);  // null: the plain text
    Damage damage;
    int status;
    // The whole standard output of a refused run ("%s": the name the program
    // was given), null for a run that must solve the formula.
    const char* refusal;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

std::string rowName(const testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

std::string paddedText() {
    const std::string plain = testsupport::readFile(kSmall);
    std::mt19937 rng(11);
    std::string text;
    bool ended = false;
    for (const std::string& line : testsupport::lines(plain)) {
        text += line + "\n";
        if (line == "%") ended = true;
        if (ended || line.empty() || line[0] == 'c' || line[0] == 'p') continue;
        std::string comment = "c ";
        for (int k = 0; k < 25000; ++k) comment += "0123456789abcdef"[rng() % 16];
        text += comment + "\n";
    }
    return text;
}

// The plain formula, as a file (for the reference runs and the checker).
const std::string& plainFile(Formula formula) {
    static const TempFile padded(paddedText());
    return formula == SMALL ? kSmall : padded.path;
}

// The bytes of a row's input: compressed, then damaged.
std::string bytesOf(const Row& row) {
    const std::string plain = testsupport::readFile(plainFile(row.formula));
    if (row.compress == nullptr) return plain;
    // Compressed once for all the rows (xz takes seconds on the padded text).
    static std::map<std::pair<Formula, std::string (*)(const std::string&)>, std::string> packs;
    auto found = packs.find({row.formula, row.compress});
    if (found == packs.end())
        found = packs.emplace(std::make_pair(row.formula, row.compress), row.compress(plain)).first;
    std::string packed = found->second;
    if (row.damage == TRUNCATED) packed.resize(packed.size() * 2 / 3);
    // The last bytes: the check of the whole text (gzip's CRC and length,
    // xz's stream footer), found wrong after all of the text was produced.
    if (row.damage == CORRUPT)
        for (size_t i = packed.size() - 4; i < packed.size(); ++i) packed[i] ^= 0x5a;
    return packed;
}

// A row's run: the input written to a file whose name says nothing of a
// compression, named by -i or given as the standard input; `run` gets the
// input's name for -i and the standard input.
class RowInput {
  public:
    explicit RowInput(const Row& row) : file(bytesOf(row)), via(row.via) {}
    std::string name() const { return via == FILE_ARG ? file.path : "-"; }
    StandardInput input() const {
        if (via == STDIN_FILE) return StandardInput::fromFile(file.path);
        if (via == STDIN_PIPE) return StandardInput::throughPipe(testsupport::readFile(file.path));
        return {};
    }
    std::string refusal(const char* pattern) const {
        std::string s = pattern;
        s.replace(s.find("%s"), 2, name());
        return s;
    }

  private:
    TempFile file;
    Via via;
};

// Every row's checks of a refused run; true when the row is one.
bool checkRefusal(const Row& row, const RowInput& in, const RunResult& r) {
    if (row.refusal == nullptr) return false;
    EXPECT_EQ(r.status, row.status) << r.out << r.err;
    EXPECT_EQ(r.out, in.refusal(row.refusal));
    return true;
}

// The colour codes stay, whatever the environment the tests were started in.
class WithColours : public testing::TestWithParam<Row> {
  protected:
    void SetUp() override { unsetenv("NO_COLOR"); }
};

// ---------------------------------------------------------------------------
// gsat-sequential: status 1 once solved, 2 for a file it cannot load.

const std::vector<std::string> kSequentialOptions{"--seed", "3", "--witness"};

RunResult runSequential(const std::string& name, StandardInput input) {
    std::vector<std::string> args{"-i", name};
    args.insert(args.end(), kSequentialOptions.begin(), kSequentialOptions.end());
    return testsupport::runWith(GSAT_SEQUENTIAL_BIN, args, kTimeout, std::move(input));
}

// The run on the plain file named by -i.
const testsupport::SequentialRun& sequentialReference(Formula formula) {
    static std::map<Formula, testsupport::SequentialRun> runs;
    auto found = runs.find(formula);
    if (found != runs.end()) return found->second;
    const RunResult r = runSequential(plainFile(formula), {});
    EXPECT_EQ(r.status, 1) << r.out;
    return runs[formula] = testsupport::parseSequential(r.out);
}

class SequentialInput : public testing::TestWithParam<Row> {};

TEST_P(SequentialInput, ReadsTheFormulaOrSaysWhy) {
    SKIP_WITHOUT_SHARED(kSmall);
    const Row& row = GetParam();
    const RowInput in(row);
    const RunResult r = runSequential(in.name(), in.input());
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.err, "");
    if (checkRefusal(row, in, r)) return;
    EXPECT_EQ(r.status, row.status) << r.out;
    const testsupport::SequentialRun run = testsupport::parseSequential(r.out);
    ASSERT_EQ(run.error, "") << r.out;
    const testsupport::SequentialRun& reference = sequentialReference(row.formula);
    ASSERT_EQ(reference.error, "");
    EXPECT_EQ(run.status, "SATISFIABLE");
    EXPECT_EQ(run.notes, reference.notes);
    EXPECT_EQ(run.nbVariables, reference.nbVariables);
    EXPECT_EQ(run.nbClauses, reference.nbClauses);
    EXPECT_EQ(run.tries, reference.tries);
    std::string witness;
    for (const std::string& line : run.witnessLines) witness += line + "\n";
    EXPECT_TRUE(testsupport::witnessSatisfies(witness, plainFile(row.formula)));
}

// The refusals ("%s": the name the program was given).
const char kTruncatedGzip[] =
    "STD Error: %s: truncated gzip file: the compressed data ends early\n";
const char kTruncatedXz[] = "STD Error: %s: truncated xz file: the compressed data ends early\n";
const char kTruncatedZstd[] =
    "STD Error: %s: truncated zstd file: the compressed data ends early\n";
const char kTruncatedBzip2[] =
    "STD Error: %s: truncated bzip2 file: the compressed data ends early\n";
// (The last four bytes damaged: gzip's length check, xz's stream footer,
// bzip2's stream check.)
const char kCorruptGzip[] =
    "STD Error: %s: corrupt gzip file: the compressed data is not valid (incorrect length "
    "check)\n";
const char kCorruptXz[] =
    "STD Error: %s: corrupt xz file: the compressed data is not valid (compressed data is "
    "corrupt)\n";
const char kCorruptBzip2[] =
    "STD Error: %s: corrupt bzip2 file: the compressed data is not valid (data integrity (CRC) "
    "error in data)\n";

// The rows every program shares, with its statuses.
std::vector<Row> inputRows(int solved, int refused) {
    return {
        {"PlainThroughPipe", SMALL, STDIN_PIPE, nullptr, INTACT, solved, nullptr},
        {"PlainStdinFile", SMALL, STDIN_FILE, nullptr, INTACT, solved, nullptr},
        {"PaddedThroughPipe", PADDED, STDIN_PIPE, nullptr, INTACT, solved, nullptr},
        {"GzipFile", SMALL, FILE_ARG, gzipOf, INTACT, solved, nullptr},
        {"XzFile", SMALL, FILE_ARG, xzOf, INTACT, solved, nullptr},
        {"Bzip2File", SMALL, FILE_ARG, bzip2Of, INTACT, solved, nullptr},
        {"ZstdFile", SMALL, FILE_ARG, zstdOf, INTACT, solved, nullptr},
        {"PaddedZstdThroughPipe", PADDED, STDIN_PIPE, zstdOf, INTACT, solved, nullptr},
        {"TruncatedZstdFile", PADDED, FILE_ARG, zstdOf, TRUNCATED, refused, kTruncatedZstd},
        {"PaddedGzipThroughPipe", PADDED, STDIN_PIPE, gzipOf, INTACT, solved, nullptr},
        {"PaddedXzStdinFile", PADDED, STDIN_FILE, xzOf, INTACT, solved, nullptr},
        {"PaddedBzip2File", PADDED, FILE_ARG, bzip2Of, INTACT, solved, nullptr},
        {"TruncatedGzipFile", PADDED, FILE_ARG, gzipOf, TRUNCATED, refused, kTruncatedGzip},
        {"TruncatedXzThroughPipe", PADDED, STDIN_PIPE, xzOf, TRUNCATED, refused, kTruncatedXz},
        {"TruncatedBzip2StdinFile", SMALL, STDIN_FILE, bzip2Of, TRUNCATED, refused,
         kTruncatedBzip2},
        {"CorruptGzipThroughPipe", PADDED, STDIN_PIPE, gzipOf, CORRUPT, refused, kCorruptGzip},
        {"CorruptXzFile", PADDED, FILE_ARG, xzOf, CORRUPT, refused, kCorruptXz},
        {"CorruptBzip2StdinFile", SMALL, STDIN_FILE, bzip2Of, CORRUPT, refused, kCorruptBzip2},
    };
}

INSTANTIATE_TEST_SUITE_P(Rows, SequentialInput, testing::ValuesIn(inputRows(1, 2)), rowName);

// ---------------------------------------------------------------------------
// gsat-parallel: status 0 after a run, 2 for a file it cannot load.

class ParallelInput : public WithColours {};

RunResult runParallel(const std::string& name, StandardInput input) {
    return testsupport::runWith(GSAT_PARALLEL_BIN, {"-i", name, "-t", "3", "-r", "5", "-w"},
                                kTimeout, std::move(input));
}

TEST_P(ParallelInput, ReadsTheFormulaOrSaysWhy) {
    SKIP_WITHOUT_SHARED(kSmall);
    const Row& row = GetParam();
    const RowInput in(row);
    const RunResult r = runParallel(in.name(), in.input());
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.err, "");
    if (checkRefusal(row, in, r)) return;
    EXPECT_EQ(r.status, row.status) << r.out;
    const testsupport::PortfolioRun run = testsupport::parsePortfolio(r.out, true);
    ASSERT_EQ(run.error, "") << r.out;
    EXPECT_FALSE(run.hasProcesses);
    EXPECT_EQ(run.nbThreads, 3u);
    EXPECT_EQ(run.nbVariables, 21u);
    EXPECT_EQ(run.nbClauses, 91u);
    EXPECT_TRUE(run.notes.empty()) << r.out;
    ASSERT_TRUE(run.won) << r.out;
    EXPECT_TRUE(testsupport::witnessSatisfies(run.witness, plainFile(row.formula)));
}

INSTANTIATE_TEST_SUITE_P(Rows, ParallelInput, testing::ValuesIn(inputRows(0, 2)), rowName);

// ---------------------------------------------------------------------------
// gsat-mpi: rank 0 reads the input (the launcher gives it the standard
// input) and sends the text to the others.

#ifdef GSAT_MPI_BIN

constexpr int kProcesses = 3;

std::vector<std::string> mpiCommand(int processes, const std::vector<std::string>& options) {
    std::vector<std::string> args = mpitest::mpiLauncher();
    for (const std::string& a :
         {std::string("-np"), std::to_string(processes), std::string(GSAT_MPI_BIN)})
        args.push_back(a);
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

class MpiInput : public WithColours {};

TEST_P(MpiInput, ReadsTheFormulaOrSaysWhy) {
    SKIP_WITHOUT_SHARED(kSmall);
    const Row& row = GetParam();
    const RowInput in(row);
    const RunResult r = testsupport::runProgram(
        mpiCommand(kProcesses, {"-i", in.name(), "-t", "2", "-r", "5", "-w"}), kTimeout,
        in.input());
    ASSERT_FALSE(r.timedOut);
    // The launcher's notes on a non-zero status go to the standard error.
    if (checkRefusal(row, in, r)) return;
    EXPECT_EQ(r.status, row.status) << r.out << r.err;
    const testsupport::PortfolioRun run = testsupport::parsePortfolio(r.out, true);
    ASSERT_EQ(run.error, "") << r.out;
    EXPECT_TRUE(run.hasProcesses);
    EXPECT_EQ(run.nbProcesses, static_cast<unsigned>(kProcesses));
    EXPECT_EQ(run.nbThreads, 2u * kProcesses);
    EXPECT_EQ(run.nbVariables, 21u);
    EXPECT_EQ(run.nbClauses, 91u);
    ASSERT_TRUE(run.won) << r.out;
    EXPECT_TRUE(testsupport::witnessSatisfies(run.witness, plainFile(row.formula)));
}

INSTANTIATE_TEST_SUITE_P(Rows, MpiInput, testing::ValuesIn(inputRows(0, 2)), rowName);

// NO_COLOR set and not empty leaves the colour codes out of the verbose
// output; unset or empty, they stay. One process with one worker: a seeded
// run whose text is the same but for the codes and the time.
TEST(MpiNoColor, SetAndNotEmptyLeavesTheCodesOut) {
    SKIP_WITHOUT_SHARED(kSmall);
    struct Case {
        const char* value;  // null: unset
        bool coloured;
    } cases[] = {{nullptr, true}, {"", true}, {"1", false}, {"no", false}};
    const std::string& file = kSmall;
    auto plain = [](const std::string& out) {
        const std::string noCodes = std::regex_replace(out, std::regex("\033\\[[0-9]+m"), "");
        return std::regex_replace(noCodes, std::regex("[0-9]+\\.[0-9]{4} seconds"), "T seconds");
    };
    std::string reference;
    for (const Case& c : cases) {
        if (c.value == nullptr)
            unsetenv("NO_COLOR");
        else
            setenv("NO_COLOR", c.value, 1);
        const RunResult r = testsupport::runProgram(
            mpiCommand(1, {"-i", file, "-t", "1", "-r", "5", "-w"}), kTimeout);
        unsetenv("NO_COLOR");
        const std::string shown = c.value == nullptr ? "(unset)" : c.value;
        ASSERT_FALSE(r.timedOut) << shown;
        EXPECT_EQ(r.status, 0) << shown << r.err;
        EXPECT_EQ(r.out.find('\033') != std::string::npos, c.coloured) << shown << "\n" << r.out;
        if (c.coloured) {
            const testsupport::PortfolioRun run = testsupport::parsePortfolio(r.out, true);
            EXPECT_EQ(run.error, "") << shown << "\n" << r.out;
            EXPECT_TRUE(testsupport::witnessSatisfies(run.witness, file)) << shown;
        } else {
            const size_t at = r.out.find("\nv ");
            ASSERT_NE(at, std::string::npos) << r.out;
            EXPECT_TRUE(testsupport::witnessSatisfies(r.out.substr(at + 1), file)) << shown;
        }
        if (reference.empty()) reference = plain(r.out);
        ASSERT_NE(reference.find("s SATISFIABLE\n"), std::string::npos) << reference;
        // Nothing else changes.
        EXPECT_EQ(plain(r.out), reference) << shown;
    }
}

#endif

}  // namespace
