// The DIMACS reader, through its in-memory entry: one row per behaviour or
// fault, then the few things only the file entry does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DimacsReader.h"
#include "SharedBench.h"
#include "TestSupport.h"

namespace {

using Clauses = std::vector<std::vector<int>>;

struct ReaderCase {
    const char* name;
    std::string text;
    bool ok;
    std::string message;  // the failure message, exactly
    uint32_t nVars = 0;   // when ok
    uint32_t nClauses = 0;
    Clauses clauses = {};
    std::vector<std::string> notes = {};  // notes and warnings, exactly
};

const char kStreamNote[] =
    "c note: clauses read as a DIMACS token stream (they do not follow the one-clause-per-line "
    "form)";

const char kPart[] =
    "the clauses read one per line and read as a DIMACS token stream part at this line, and the "
    "token stream holds ";

const ReaderCase kCases[] = {
    {"Counts", "p cnf 3 2\n1 -2 0\n2 3 0\n", true, "", 4, 2, {{1, -2}, {2, 3}}, {}},
    {"RepeatedVariableKept", "p cnf 3 1\n3 3 0\n", true, "", 4, 1, {{3, 3}}, {}},
    {"CarriageReturnsAndLineFeeds", "p cnf 2 1\r\n1 2 0\r\n", true, "", 3, 1, {{1, 2}}, {}},
    {"CarriageReturnsAloneEndLines", "p cnf 1 2\r1 0\r-1 0\r", true, "", 2, 2, {{1}, {-1}}, {}},
    {"CarriageReturnAfterTheLastZero", "p cnf 2 1\n1 2 0 \r\n", true, "", 3, 1, {{1, 2}}, {}},
    {"SignedLiterals", "p cnf 2 1\n+1 -2 0\n", true, "", 3, 1, {{1, -2}}, {}},
    {"TabsAreBlanks", "p cnf 99 1\n1\t99 0\n", true, "", 100, 1, {{1, 99}}, {}},
    {"TabSeparatedClauses", "p cnf 3 2\n1\t2\t0\n-3\t0\n", true, "", 4, 2, {{1, 2}, {-3}}, {}},
    {"FormFeedsAndVerticalTabsAreBlanks", "p cnf 2 1\n1\f2\v0\n", true, "", 3, 1, {{1, 2}}, {}},
    {"TabsInProblemLine", "p\tcnf\t3\t1\n1 0\n", true, "", 4, 1, {{1}}, {}},
    {"EndLineStopsReading", "p cnf 1 1\n1 0\n%\n0\n\n", true, "", 2, 1, {{1}}, {}},
    {"LastLineWithoutLineFeed", "p cnf 1 1\n-1 0", true, "", 2, 1, {{-1}}, {}},
    {"LastClauseWithoutItsZero",
     "p cnf 2 2\n1 0\n-2\n",
     true,
     "",
     3,
     2,
     {{1}, {-2}},
     {"c warning: 1 clause line does not end with 0; the next line is read as a new clause (first: "
      "line 3)"}},
    {"BlankLinesAreNoClauses",
     "p cnf 2 2\n\n1 0\n \t\n2 0\n\n  \r\n",
     true,
     "",
     3,
     2,
     {{1}, {2}},
     {}},
    {"BlankLineBeforeProblemLine", "c x\n\n \np cnf 1 1\n1 0\n", true, "", 2, 1, {{1}}, {}},
    {"BlankLineDoesNotMakeTheCount",
     "p cnf 2 2\n1 0\n\n",
     true,
     "",
     3,
     2,
     {{1}},
     {"c warning: 1 clause line for 2 declared clauses: the last 1 is missing (the clause lines "
      "end at line 2)"}},
    {"ZeroAloneIsAnEmptyClause",
     "p cnf 3 1\n0\n",
     true,
     "",
     4,
     1,
     {{}},
     {"c warning: 1 empty clause line: the formula cannot be satisfied (first: line 2)"}},
    {"EmptyClauseAmongOthers",
     "p cnf 2 3\n1 0\n0\n2 0\n",
     true,
     "",
     3,
     3,
     {{1}, {}, {2}},
     {"c warning: 1 empty clause line: the formula cannot be satisfied (first: line 3)"}},
    {"FewerClauseLinesLoad",
     "p cnf 2 3\n1 0\n2 0\n",
     true,
     "",
     3,
     3,
     {{1}, {2}},
     {"c warning: 2 clause lines for 3 declared clauses: the last 1 is missing (the clause lines "
      "end at line 3)"}},
    // Odd lines that both readings read alike: the line rule's reading stands.
    {"OddLinesReadAlikeByBoth",
     "p cnf 3 2\n1 2\n0 3 0\n",
     true,
     "",
     4,
     2,
     {{1, 2}, {3}},
     {"c warning: 1 line holds literals after a 0, read as one clause each (first: line 3)",
      "c warning: 1 clause line does not end with 0; the next line is read as a new clause (first: "
      "line 2)"}},
    {"ClausesOverSeveralLinesReadAsStream",
     "p cnf 3 2\n 1 2\n 0 \n 3\n 0 \n",
     true,
     "",
     4,
     2,
     {{1, 2}, {3}},
     {kStreamNote}},
    {"SeveralClausesPerLineReadAsStream",
     "c x\np cnf 3 2\n1 2 0 -3 0\n",
     true,
     "",
     4,
     2,
     {{1, 2}, {-3}},
     {kStreamNote}},
    {"StreamSplitsOnTabs",
     "p cnf 3 2\n1\t2\t0\t3\t0\n",
     true,
     "",
     4,
     2,
     {{1, 2}, {3}},
     {kStreamNote}},
    // Unsatisfiable as DIMACS; the line rule alone read (1 -1 2), (-2), (-2).
    {"StreamReadingDecidesWhenItMakesTheCount",
     "p cnf 2 3\n1 0 -1 2 0\n-2\n-2 0\n",
     true,
     "",
     3,
     3,
     {{1}, {-1, 2}, {-2, -2}},
     {kStreamNote}},
    {"LineCountMatchesButTheStreamDiffers",
     "p cnf 3 2\n1 -2\n3 0 -1 0\n",
     true,
     "",
     4,
     2,
     {{1, -2, 3}, {-1}},
     {kStreamNote}},
    {"StreamEmptyClause", "p cnf 2 2\n1 0 0\n", true, "", 3, 2, {{1}, {}}, {kStreamNote}},
    // Found by fuzzing: no clause lists any literal, so the occurrence lists
    // are empty (an earlier build of them did arithmetic on a null array).
    {"NoClauseListsALiteral",
     "cc\np cnf 20 3\n0\n0\n\n0\n",
     true,
     "",
     21,
     3,
     {{}, {}, {}},
     {"c warning: 3 empty clause lines: the formula cannot be satisfied (first: line 3)"}},
    {"EmptyFileHasNoProblemLine", "", true, "", 0, 0, {}, {}},
    {"CommentsOnly", "c a\nc b\n", true, "", 0, 0, {}, {}},
    {"NoClausesDeclared", "p cnf 0 0\n", true, "", 1, 0, {}, {}},

    // Three clauses under a count of two, read as two by the line rule.
    {"ReadingsPartAndStreamHoldsMore", "p cnf 2 2\n1 0 -1 0\n2 0\n", false,
     std::string("t.cnf:2: ") + kPart + "more than the 2 declared clauses"},
    {"ReadingsPartAndStreamHoldsFewer", "c\np cnf 3 3\n1 0\n-1\n2 0\n", false,
     std::string("t.cnf:4: ") + kPart + "2 clauses, not the 3 declared"},
    {"ReadingsPartAtAZeroInsideALine", "p cnf 2 1\n1 0 2\n", false,
     std::string("t.cnf:2: ") + kPart + "more than the 1 declared clause"},
    {"ReadingsPartAtTwoZeros", "p cnf 2 2\n1 0\n0 0\n", false,
     std::string("t.cnf:3: ") + kPart + "more than the 2 declared clauses"},
    {"ShortProblemLine", "p cnf 3\n1 0\n", false,
     "t.cnf:1: There is a syntax error in the problem definition."},
    {"LongProblemLine", "p cnf 2 1 extra\n1 0\n", false,
     "t.cnf:1: There is a syntax error in the problem definition."},
    {"ProblemLineWithoutBlankAfterP", "c\npcnf 2 1\n1 0\n", false,
     "t.cnf:2: There is a syntax error in the problem definition."},
    {"DnfFormat", "p dnf 3 2\n1 0\n", false,
     "t.cnf:1: the problem line declares the format 'dnf', not cnf: 'p dnf 3 2'"},
    {"WeightedFormat", "c w\np wcnf 2 1 10\n10 1 0\n", false,
     "t.cnf:2: the problem line declares the format 'wcnf', not cnf: 'p wcnf 2 1 "
     "10'"},
    {"TrailingLetterInLiteral", "p cnf 2 1\n1x 0\n", false,
     "t.cnf:2: bad literal '1x': expected a decimal integer"},
    {"DecimalPointInLiteral", "p cnf 2 1\n1 2.5 0\n", false,
     "t.cnf:2: bad literal '2.5': expected a decimal integer"},
    {"TrailingLettersAfterZero", "p cnf 2 1\n1 0abc\n", false,
     "t.cnf:2: bad literal '0abc': expected a decimal integer"},
    {"HexadecimalLiteral", "p cnf 2 1\n0x10\n", false,
     "t.cnf:2: bad literal '0x10': expected a decimal integer"},
    {"TrailingLetterInCount", "p cnf 2x 1\n1 0\n", false,
     "t.cnf:1: bad variable count '2x' in the problem line: expected a decimal "
     "integer"},
    {"SignAlone", "p cnf 2 1\n1 - 0\n", false,
     "t.cnf:2: bad literal '-': expected a decimal integer"},
    {"ClauseBeforeProblemLine", "1 2 0\np cnf 2 1\n2 0\n", false,
     "t.cnf:1: clause before the problem line: '1 2 0'"},
    {"TextBeforeProblemLine", "c ok\nhello\np cnf 1 1\n1 0\n", false,
     "t.cnf:2: text before the problem line: 'hello'"},
    {"WordInClause", "p cnf 2 1\n1 two 0\n", false,
     "t.cnf:2: bad literal 'two': expected a decimal integer"},
    {"WordInStreamPart", "p cnf 2 2\n1\n2 0\n0\n x 0\n", false,
     "t.cnf:5: bad literal 'x': expected a decimal integer"},
    {"LiteralOutOfIntRange", "p cnf 2 1\n99999999999 0\n", false,
     "t.cnf:2: literal '99999999999' is out of range"},
    {"LiteralAboveDeclaredCount", "p cnf 2 1\n1 -3 0\n", false,
     "t.cnf:2: literal '-3' exceeds the declared variable count 2"},
    {"MostNegativeLiteral", "p cnf 2 1\n-2147483648 0\n", false,
     "t.cnf:2: literal '-2147483648' exceeds the declared variable count 2"},
    {"BadVariableCount", "p cnf x 2\n", false,
     "t.cnf:1: bad variable count 'x' in the problem line: expected a decimal integer"},
    {"ClauseCountOutOfRange", "p cnf 2 3000000000\n", false,
     "t.cnf:1: clause count '3000000000' in the problem line is out of range"},
    {"NegativeVariableCount", "c\np cnf -1 2\n", false,
     "t.cnf:2: negative variable count '-1' in the problem line"},
    {"NegativeClauseCount", "p cnf 3 -2\n", false,
     "t.cnf:1: negative clause count '-2' in the problem line"},
    {"VariableCountTooLarge", "p cnf 2147483647 1\n", false,
     "t.cnf:1: variable count '2147483647' in the problem line is too large (at most "
     "2147483646)"},
    {"MoreClauseLinesThanDeclared", "p cnf 2 1\n1 0\n2 0\n", false,
     "t.cnf:3: more clause lines than the 1 declared clause: '2 0'"},
    {"CarriageReturnAndLineFeedCountOnce", "c\r\np cnf 2 1\r\n\r1 0\r\n2 0\r\n", false,
     "t.cnf:5: more clause lines than the 1 declared clause: '2 0'"},
    {"SecondProblemLine", "p cnf 2 1\n1 0\np cnf 3 1\n", false,
     "t.cnf:3: second problem line: 'p cnf 3 1'"},
    {"EndLineBeforeProblemLine", "c\n%\np cnf 1 1\n1 0\n", false,
     "t.cnf:2: end line '%' before the problem line"},
    {"NulByte", std::string("p cnf 1 1\n1 \0 0\n", 15), false,
     "t.cnf:2: NUL byte: not a text file"},
    {"NulByteAfterCarriageReturns", std::string("c\rc\r\n\0", 6), false,
     "t.cnf:3: NUL byte: not a text file"},
    {"NulByteAfterTheEndLine", std::string("p cnf 2 4\n1 0\n-1 0\n2 0\n-2 0\n%\nx\n\n\0", 34),
     false, "t.cnf:9: NUL byte: not a text file"},
    {"LongTextIsCutInMessages", "p cnf 1 2\n1 0\n" + std::string(100, '7') + " 0\n", false,
     "t.cnf:3: literal '" + std::string(48, '7') + "...' is out of range"},
    {"LongLineIsCutInMessages", "p cnf 1 1\n1 0\n1" + std::string(99, ' ') + "1 0\n", false,
     "t.cnf:3: more clause lines than the 1 declared clause: '1" + std::string(47, ' ') + "...'"},
};

// The clauses of an accepted file as the standard DIMACS reading gives them,
// written here without the reader's code: line ends are carriage returns and
// line feeds, comment lines and the problem line are skipped, reading stops
// at a line starting with %, and every 0 ends a clause.
Clauses standardReading(const std::string& text) {
    std::string lines = text;
    std::replace(lines.begin(), lines.end(), '\r', '\n');
    std::istringstream in(lines);
    std::string line;
    Clauses clauses;
    std::vector<int> open;
    bool started = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '%') break;
        if (!line.empty() && (line[0] == 'c' || line[0] == 'p')) {
            started |= line[0] == 'p';
            continue;
        }
        if (!started) continue;
        std::istringstream tokens(line);
        long long v;
        while (tokens >> v) {
            if (v == 0) {
                clauses.push_back(open);
                open.clear();
            } else {
                open.push_back(static_cast<int>(v));
            }
        }
    }
    if (!open.empty()) clauses.push_back(open);
    return clauses;
}

class ReaderTable : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTable, ReadsAsDocumented) {
    const ReaderCase& c = GetParam();
    ReadOptions options;
    options.name = "t.cnf";
    ReadResult r = readDimacs(c.text.data(), c.text.size(), options);
    ASSERT_EQ(r.ok, c.ok) << r.message;
    if (!c.ok) {
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.problem, nullptr);
        return;
    }
    const Problem& p = *r.problem;
    EXPECT_EQ(r.notes, c.notes);
    EXPECT_EQ(p.nVars, c.nVars);
    EXPECT_EQ(p.nClauses, c.nClauses);
    Clauses read;
    for (uint32_t i = 0; i < p.cFormula.size(); ++i)
        read.emplace_back(p.cFormula[i].begin(), p.cFormula[i].end());
    EXPECT_EQ(read, c.clauses);
    // Whichever rule read it, an accepted file holds its standard clauses.
    if (p.hasProblemLine) {
        EXPECT_EQ(read, standardReading(c.text));
    }
    EXPECT_EQ(p.hasEmptyClause(),
              std::any_of(read.begin(), read.end(), [](const auto& cl) { return cl.empty(); }));
    EXPECT_EQ(p.hasProblemLine, c.nVars != 0);
    // The model's invariants: every variable's count and its occurrence lists agree.
    uint32_t total = 0;
    for (uint32_t v = 1; v < p.nVars; ++v) total += static_cast<uint32_t>(p.nLit[v]);
    EXPECT_EQ(total, p.fStats.nLits);
    EXPECT_EQ(p.fStats.nPosLits + p.fStats.nNegLits, p.fStats.nLits);
}

// Two readings of the same text give the same result, message, notes and
// problem.
void expectSameReading(const ReadResult& a, const ReadResult& b, const std::string& what) {
    ASSERT_EQ(a.ok, b.ok) << what << ": " << a.message << " / " << b.message;
    EXPECT_EQ(a.message, b.message) << what;
    EXPECT_EQ(a.notes, b.notes) << what;
    if (!a.ok) return;
    const Problem& p = *a.problem;
    const Problem& q = *b.problem;
    EXPECT_EQ(p.nVars, q.nVars) << what;
    EXPECT_EQ(p.nClauses, q.nClauses) << what;
    EXPECT_EQ(p.hasProblemLine, q.hasProblemLine) << what;
    EXPECT_EQ(p.hasEndLine, q.hasEndLine) << what;
    EXPECT_EQ(p.fComments, q.fComments) << what;
    ASSERT_EQ(p.cFormula.size(), q.cFormula.size()) << what;
    ASSERT_EQ(p.cFormula.nbLiterals(), q.cFormula.nbLiterals()) << what;
    EXPECT_TRUE(std::equal(p.cFormula.clauseOffsets(),
                           p.cFormula.clauseOffsets() + p.cFormula.size() + 1,
                           q.cFormula.clauseOffsets()))
        << what;
    EXPECT_TRUE(std::equal(p.cFormula.literals(), p.cFormula.literals() + p.cFormula.nbLiterals(),
                           q.cFormula.literals()))
        << what;
}

// The file entry parses the text as it comes, block by block: wherever the
// blocks end (inside a token, between a carriage return and its line feed,
// before a NUL byte), the reading is the whole text's.
TEST_P(ReaderTable, ReadsAlikeWhereverTheBlocksEnd) {
    const ReaderCase& c = GetParam();
    ReadOptions options;
    options.name = "t.cnf";
    const ReadResult whole = readDimacs(c.text.data(), c.text.size(), options);
    for (size_t block : {1, 2, 3, 5, 8, 13, 4096}) {
        const ReadResult r = readDimacsInBlocks(c.text.data(), c.text.size(), block, options);
        expectSameReading(r, whole, "blocks of " + std::to_string(block));
    }
}

// Clause lines read in parts on several threads, then taken in turn, read as
// the lines read in turn, wherever the parts end (even on a line the parts
// cannot take: a comment, a line without its 0, a token in error).
TEST_P(ReaderTable, ReadsAlikeInParallelParts) {
    const ReaderCase& c = GetParam();
    ReadOptions options;
    options.name = "t.cnf";
    const ReadResult whole = readDimacs(c.text.data(), c.text.size(), options);
    for (uint64_t partBytes : {1, 4, 16}) {
        for (size_t block : {1, 7, 4096}) {
            ReadOptions parallel = options;
            parallel.parseThreads = 3;
            parallel.parallelParseBytes = partBytes;
            const ReadResult r = readDimacsInBlocks(c.text.data(), c.text.size(), block, parallel);
            expectSameReading(
                r, whole,
                "parts of " + std::to_string(partBytes) + ", blocks of " + std::to_string(block));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ReaderTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

ReadResult readText(const std::string& text) {
    ReadOptions options;
    options.name = "t.cnf";
    return readDimacs(text.data(), text.size(), options);
}

TEST(Reader, CountsOccurrencesAndRatiosAtTheEndLine) {
    ReadResult r = readText("c first\np cnf 3 3\nc second\n1 -2 0\n1 2 3 0\n-1 0\n%\n");
    ASSERT_TRUE(r.ok);
    const Problem& p = *r.problem;
    EXPECT_EQ(p.fComments, " first\n second\n");
    EXPECT_EQ(p.fType, "cnf");
    EXPECT_EQ(p.fStats.nPosLits, 4u);
    EXPECT_EQ(p.fStats.nNegLits, 2u);
    EXPECT_EQ(p.fStats.nLits, 6u);
    EXPECT_TRUE(p.hasEndLine);
    EXPECT_EQ(p.endLineNumber, 7u);
    EXPECT_FLOAT_EQ(p.tPortion, 4.0f / 6.0f);
    EXPECT_EQ(p.nLit[1], 3);
    EXPECT_FLOAT_EQ(p.fPortions[1], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(p.fPortions[2], 0.5f);
    EXPECT_FLOAT_EQ(p.fPortions[3], 1.0f);
    // Occurrence lists per literal, in clause order.
    std::vector<uint32_t> pos1(p.varMap.begin(1), p.varMap.end(1));
    std::vector<uint32_t> neg1(p.varMap.begin(-1), p.varMap.end(-1));
    EXPECT_EQ(pos1, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(neg1, (std::vector<uint32_t>{2}));
}

TEST(Reader, WithoutEndLineKeepsRawCountsAndNoRate) {
    ReadResult r = readText("p cnf 3 2\n1 1 -2 0\n1 0\n");
    ASSERT_TRUE(r.ok);
    const Problem& p = *r.problem;
    EXPECT_FALSE(p.hasEndLine);
    EXPECT_EQ(p.endLineNumber, 0u);
    EXPECT_EQ(p.tPortion, 0.0f);
    EXPECT_EQ(p.fPortions[1], 3.0f);
    EXPECT_EQ(p.fPortions[2], 0.0f);
    EXPECT_EQ(p.nLit[1], 3);
}

TEST(Reader, UnusedVariableAndLiteralFreeFileGiveNotANumber) {
    ReadResult r = readText("p cnf 2 1\n1 0\n%\n");
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(std::isnan(r.problem->fPortions[2]));
    ReadResult empty = readText("p cnf 2 0\n%\n");
    ASSERT_TRUE(empty.ok);
    EXPECT_TRUE(std::isnan(empty.problem->tPortion));
    EXPECT_TRUE(std::isnan(empty.problem->fPortions[1]));
}

TEST(Reader, RepeatsAndTautologiesAreNormalisedForTheSearchOnly) {
    ReadResult r = readText("p cnf 3 3\n2 2 -3 2 0\n1 -1 3 0\n-3 0\n");
    ASSERT_TRUE(r.ok);
    const Problem& p = *r.problem;
    EXPECT_EQ(p.cFormula[0].size(), 4u);
    EXPECT_TRUE(p.fRepeats.test(0));
    EXPECT_TRUE(p.fTautology.test(1));
    EXPECT_FALSE(p.fRepeats.test(2) || p.fTautology.test(2));
    Clause distinct = p.distinctLiterals(0);
    EXPECT_EQ(std::vector<int>(distinct.begin(), distinct.end()), (std::vector<int>{2, -3}));
    // Clause 0 is listed once under 2, the tautology under nothing.
    EXPECT_EQ(p.varMap.count(2), 1u);
    EXPECT_EQ(p.varMap.count(1) + p.varMap.count(-1), 0u);
    EXPECT_EQ(p.varMap.count(-3), 2u);
    EXPECT_EQ(p.nLit[2], 3);  // every occurrence still counts for the ratios
    EXPECT_EQ(p.maxClauseLength, 4u);
}

TEST(Reader, LongClausesWithRepeatsAreNormalisedToo) {
    std::string line;
    for (int i = 0; i < 3; ++i)
        for (int v = 1; v <= 30; ++v) line += std::to_string(v) + " ";
    ReadResult r = readText("p cnf 31 2\n" + line + "0\n" + line + "-7 0\n");
    ASSERT_TRUE(r.ok);
    const Problem& p = *r.problem;
    EXPECT_TRUE(p.fRepeats.test(0));
    EXPECT_EQ(p.distinctLiterals(0).size(), 30u);
    EXPECT_TRUE(p.fTautology.test(1));
    EXPECT_EQ(p.varMap.count(7), 1u);
}

TEST(Reader, MemoryLimitRefusesOversizedDeclarations) {
    ReadOptions options;
    options.name = "t.cnf";
    options.memoryLimit = 1 << 20;
    std::string text = "p cnf 100000 1\n1 0\n";
    ReadResult r = readDimacs(text.data(), text.size(), options);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.message.rfind("t.cnf:1: the 100000 declared variables need about ", 0), 0u)
        << r.message;
    EXPECT_NE(r.message.find("more than the 1 MiB available: 'p cnf 100000 1'"), std::string::npos);
    // The portfolio's workers count: what fits one solver may not fit eight.
    // Per variable: the problem's 16 bytes, a worker's search state and own
    // arrays (41) and configuration checking's record and heap entry (20).
    options.memoryLimit = 100001ull * (16 + 41 + 20) + 1;
    EXPECT_TRUE(readDimacs(text.data(), text.size(), options).ok);
    options.nbWorkers = 8;
    EXPECT_FALSE(readDimacs(text.data(), text.size(), options).ok);
}

// The memory limit read block by block and in parallel parts: the same
// refusal at the same line, and the reader's own window within a small limit.
TEST(Reader, MemoryLimitsReadAlikeInBlocks) {
    std::string text = "c limits\np cnf 100 400000\n";
    for (int i = 0; i < 400000; ++i)
        text += std::to_string(i % 100 + 1) + " -" + std::to_string((i * 7) % 100 + 1) + " " +
                std::to_string((i * 13) % 100 + 1) + " 0\n";
    for (uint64_t limit : {uint64_t{2} << 20, uint64_t{8} << 20, uint64_t{64} << 20}) {
        ReadOptions options;
        options.name = "t.cnf";
        options.memoryLimit = limit;
        const ReadResult whole = readDimacs(text.data(), text.size(), options);
        ReadOptions parts = options;
        parts.parseThreads = 4;
        parts.parallelParseBytes = 1 << 18;
        for (const ReadOptions& o : {options, parts}) {
            const ReadResult r = readDimacsInBlocks(text.data(), text.size(), 1 << 16, o);
            expectSameReading(r, whole, "limit " + std::to_string(limit >> 20) + " MiB");
        }
        EXPECT_EQ(whole.ok, limit == uint64_t{64} << 20) << whole.message;
    }
}

TEST(Reader, HugeDeclarationFailsWithoutAllocating) {
    ReadResult r = readText("p cnf 2000000000 1\n1 0\n");
    ASSERT_FALSE(r.ok);
    EXPECT_NE(r.message.find("declared variables need about"), std::string::npos) << r.message;
}

TEST(Reader, OccurrenceListsDoNotDependOnTheThreadsThatBuildThem) {
    std::mt19937 rng(4);
    std::string text = "p cnf 300 3000\n";
    for (int c = 0; c < 3000; ++c) {
        // Every 50th clause is long (past the pairwise check of repeats),
        // over few variables, so that long clauses repeat and hold v, -v too.
        const bool isLong = c % 50 == 7;
        const int n = isLong ? 20 + static_cast<int>(rng() % 20) : 4;
        const int range = isLong ? 30 + static_cast<int>(rng() % 200) : 300;
        for (int k = 0; k < n; ++k) {
            int l =
                static_cast<int>(rng() % (2 * range)) - range;  // repeats and tautologies included
            text += std::to_string(l == 0 ? 1 : l) + " ";
        }
        text += "0\n";
    }
    text += "%\n";  // the ratios are computed at an end line
    ReadOptions serial, threaded;
    serial.name = threaded.name = "t.cnf";
    serial.parallelLiterals = UINT64_MAX;
    threaded.parallelLiterals = 0;
    ReadResult a = readDimacs(text.data(), text.size(), serial);
    ReadResult b = readDimacs(text.data(), text.size(), threaded);
    ASSERT_TRUE(a.ok && b.ok);
    const OccurrenceLists& x = a.problem->varMap;
    const OccurrenceLists& y = b.problem->varMap;
    ASSERT_EQ(x.offsets.size(), y.offsets.size());
    EXPECT_TRUE(std::equal(x.offsets.begin(), x.offsets.end(), y.offsets.begin()));
    ASSERT_EQ(x.entries.size(), y.entries.size());
    EXPECT_TRUE(std::equal(x.entries.begin(), x.entries.end(), y.entries.begin()));
    // And each list holds its clauses in increasing order.
    for (int v = 1; v <= 300; ++v)
        for (Literal l : {v, -v}) EXPECT_TRUE(std::is_sorted(x.begin(l), x.end(l))) << l;
    // The special clauses, the counts and the ratios alike.
    const Problem& p = *a.problem;
    const Problem& q = *b.problem;
    ASSERT_EQ(p.nbClausesRead(), q.nbClausesRead());
    uint32_t tautologies = 0, repeats = 0;
    for (uint32_t c = 0; c < p.nbClausesRead(); ++c) {
        EXPECT_EQ(p.fTautology.test(c), q.fTautology.test(c)) << c;
        EXPECT_EQ(p.fRepeats.test(c), q.fRepeats.test(c)) << c;
        EXPECT_EQ(p.fSpecial.test(c), q.fSpecial.test(c)) << c;
        tautologies += p.fTautology.test(c);
        repeats += p.fRepeats.test(c);
        const Clause d = p.distinctLiterals(c), e = q.distinctLiterals(c);
        EXPECT_TRUE(std::equal(d.begin(), d.end(), e.begin(), e.end())) << c;
    }
    EXPECT_GT(tautologies, 0u);
    EXPECT_GT(repeats, 0u);
    EXPECT_EQ(p.maxClauseLength, q.maxClauseLength);
    EXPECT_GE(p.maxClauseLength, 20u);
    EXPECT_EQ(p.maxVarOccurrences, q.maxVarOccurrences);
    EXPECT_EQ(p.fStats.nPosLits, q.fStats.nPosLits);
    EXPECT_EQ(p.tPortion, q.tPortion);
    ASSERT_EQ(p.nLit.size(), q.nLit.size());
    EXPECT_TRUE(std::equal(p.nLit.begin(), p.nLit.end(), q.nLit.begin()));
    for (uint32_t v = 1; v < p.nVars; ++v)
        EXPECT_TRUE(p.fPortions[v] == q.fPortions[v] ||
                    (p.fPortions[v] != p.fPortions[v] && q.fPortions[v] != q.fPortions[v]))
            << v;
}

TEST(Reader, CommentTextIsCapped) {
    std::string text = "c" + std::string(3 << 20, 'x') + "\np cnf 1 1\n1 0\n";
    ReadResult r = readText(text);
    ASSERT_TRUE(r.ok);
    EXPECT_LE(r.problem->fComments.size(), size_t{1} << 20);
}

// Lines longer than the reader's window: a comment line longer than the
// comment text kept is skipped as it comes (its line end may fall anywhere,
// a carriage return and its line feed in two blocks), any other line is held
// whole; every reading is the whole text's.
TEST(Reader, LongLinesReadAlikeInBlocks) {
    const std::string longComment = "c" + std::string((3 << 20) + 5, 'x');
    const std::string clauses = "p cnf 3 2\n1 -2 0\n2 3 0\n";
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"BeforeTheProblemLine", longComment + "\n" + clauses},
        {"CarriageReturnAndLineFeed", longComment + "\r\n" + clauses},
        {"CarriageReturnAlone", longComment + "\r" + clauses},
        {"AmongTheClauses", "p cnf 3 2\n1 -2 0\n" + longComment + "\n2 3 0\n"},
        {"WhileTheStreamReads", "p cnf 3 2\n1 -2\n" + longComment + "\n0 2 3 0\n"},
        {"AfterTheEndLine", clauses + "%\n" + longComment + "\n0\n"},
        {"LastLineWithoutLineEnd", clauses + longComment},
        {"ThenANulByte", longComment + "\r\n\r" + clauses + std::string(1, '\0')},
        {"BeforeAnError", longComment + "\n" + "p cnf 3 1\n1 x 0\n"},
        {"ShortComments", std::string(20000, 'c') + "\n" + clauses + "c\rc\n"},
        {"LongClauseLine", "p cnf 3 1\n" + std::string(3 << 20, ' ') + "1 -2 0\n"},
        {"LongExtraLine", clauses + "1" + std::string(3 << 20, ' ') + "2 0\n"},
    };
    ReadOptions options;
    options.name = "t.cnf";
    for (const auto& [name, text] : texts) {
        const ReadResult whole = readDimacs(text.data(), text.size(), options);
        for (size_t block : {size_t{1000}, size_t{65536}, size_t{1} << 20}) {
            const ReadResult r = readDimacsInBlocks(text.data(), text.size(), block, options);
            expectSameReading(r, whole, std::string(name) + ", blocks of " + std::to_string(block));
        }
    }
}

// Generated texts, mostly clause lines of the usual form with odd lines
// among them (comments, lines without their 0 or with several, tokens in
// error, literals above the count, end lines, more or fewer clauses than
// declared, now and then a NUL byte): read in parallel parts, each reads as
// in turn.
TEST(Reader, GeneratedTextsReadAlikeInParallelParts) {
    std::mt19937 rng(11);
    const char* odd[] = {"c note",        "0",    "1 0 2 0", "1 2", "0 0",  "x 0",
                         "-4 0",          "%",    "",        " \t", "1 -1", "p cnf 3 3",
                         "99999999999 0", "+2 0", " 3 0 ",   "c"};
    const char* ends[] = {"\n", "\n", "\n", "\r\n", "\r"};
    ReadOptions options;
    options.name = "g.cnf";
    for (int t = 0; t < 2000; ++t) {
        const int lines = static_cast<int>(rng() % 40);
        const int declared = lines - 2 + static_cast<int>(rng() % 5);
        std::string text = (rng() % 8 == 0 ? "c x\n" : "") + std::string("p cnf 3 ") +
                           std::to_string(std::max(declared, 0)) + "\n";
        for (int i = 0; i < lines; ++i) {
            if (rng() % 6 == 0) {
                text += odd[rng() % (sizeof odd / sizeof *odd)];
            } else {
                for (unsigned k = rng() % 4; k > 0; --k)
                    text += std::to_string(static_cast<int>(rng() % 7) - 3) + " ";
                text += "0";
            }
            text += ends[rng() % (sizeof ends / sizeof *ends)];
            if (rng() % 200 == 0) text += '\0';
        }
        const ReadResult whole = readDimacs(text.data(), text.size(), options);
        ReadOptions parallel = options;
        parallel.parseThreads = 2 + static_cast<unsigned>(rng() % 3);
        parallel.parallelParseBytes = 16 + rng() % 64;
        const ReadResult r = readDimacsInBlocks(text.data(), text.size(), 1 + rng() % 50, parallel);
        expectSameReading(r, whole, text);
        if (HasFailure()) break;
    }
}

// The divert hook through the file entry, which reads as the text comes: it
// is asked from the first line other than comments and blank lines, and
// offered the whole text only when that line looks like its format (comment
// lines too long to keep stand there as "c" lines, so the lines keep their
// numbers); other text reads as DIMACS, as read whole.
TEST(Reader, DivertHookSeesTheWholeTextOfItsFormat) {
    const std::string longComment = "c" + std::string((2 << 20) + 3, 'w');
    struct Case {
        std::string text;
        bool diverted;
        std::string offered;  // what the hook is given, when diverted
    };
    const std::vector<Case> cases = {
        {"c a\n\np wcnf 2 1 9\n9 1 0\n", true, "c a\n\np wcnf 2 1 9\n9 1 0\n"},
        {longComment + "\r\nh 1 0\n", true, "c\nh 1 0\n"},
        {"c b\r\np cnf 2 1\n1 -2 0\n", false, ""},
        {longComment + "\np cnf 2 1\n1 0\nc end\n", false, ""},
        {"c only comments\n" + longComment, false, ""},
    };
    for (const Case& c : cases) {
        for (size_t block : {size_t{1} << 10, size_t{1} << 20}) {
            std::string offered;
            ReadOptions options;
            options.name = "d.cnf";
            options.divertLooks = [](const char* data, size_t size) {
                const std::string first(data, size);
                return first.rfind("p wcnf", 0) == 0 || first[0] == 'h';
            };
            options.divert = [&](const char* data, size_t size) {
                offered.assign(data, size);
                return true;
            };
            const ReadResult r = readDimacsInBlocks(c.text.data(), c.text.size(), block, options);
            ASSERT_TRUE(r.ok) << r.message;
            EXPECT_EQ(r.diverted, c.diverted) << c.text.substr(0, 40);
            if (c.diverted) {
                EXPECT_EQ(offered, c.offered);
                continue;
            }
            EXPECT_TRUE(offered.empty());
            ReadOptions plain;
            plain.name = "d.cnf";
            expectSameReading(r, readDimacs(c.text.data(), c.text.size(), plain), c.text);
        }
    }
}

// ---- The file entry ---------------------------------------------------------

TEST(ReaderFile, MissingFileMessageHasNoLineFeed) {
    ReadOptions options;
    options.name = "/nonexistent/x.cnf";
    ReadResult r = readDimacsFile("/nonexistent/x.cnf", options);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.message, "cannot open '/nonexistent/x.cnf'.");
}

TEST(ReaderFile, DirectoryCannotBeOpened) {
    ReadOptions options;
    options.name = "/tmp";
    ReadResult r = readDimacsFile("/tmp", options);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.message, "cannot open '/tmp'.");
}

TEST(ReaderFile, EndlessNulInputStopsAtOnce) {
    ReadOptions options;
    options.name = "/dev/zero";
    ReadResult r = readDimacsFile("/dev/zero", options);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.message, "/dev/zero:1: NUL byte: not a text file");
}

TEST(ReaderFile, ReadsFromAPipe) {
    std::string dir = testsupport::writeTempFile("", ".d");
    unlink(dir.c_str());
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::string fifo = dir + "/f.cnf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Enough text to need several reads; clauses over two lines force the
    // token stream, which must not reopen the file.
    std::string text = "p cnf 3 20000\n";
    for (int i = 0; i < 20000; ++i) text += "1 -2\n3 0\n";
    std::thread writer([&] {
        int fd = open(fifo.c_str(), O_WRONLY);
        size_t done = 0;
        while (fd >= 0 && done < text.size()) {
            ssize_t w = write(fd, text.data() + done, text.size() - done);
            if (w <= 0) break;
            done += static_cast<size_t>(w);
        }
        if (fd >= 0) close(fd);
    });
    ReadOptions options;
    options.name = fifo;
    ReadResult r = readDimacsFile(fifo.c_str(), options);
    writer.join();
    unlink(fifo.c_str());
    rmdir(dir.c_str());
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.problem->cFormula.size(), 20000u);
    EXPECT_EQ(r.notes, std::vector<std::string>{kStreamNote});
}

// A file cut short while it loads (a writer still at work, an editor saving
// over it): the reader sees fewer bytes than the file held when it was
// opened, and refuses it with a message. The file is cut from the progress
// callback, after the first block, so the cut always falls inside the read.
TEST(ReaderFile, FileTruncatedWhileItLoadsIsRefused) {
    std::string text = "p cnf 3 400000\n";
    for (int i = 0; i < 400000; ++i) text += "1 -2 3 0\n";  // 3.6 MB: several blocks
    std::string path = testsupport::writeTempFile(text);
    ReadOptions options;
    options.name = path;
    int calls = 0;
    options.progress = [&](uint64_t bytes) {
        if (calls++ == 0) {
            ASSERT_LT(bytes, text.size());
            ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(text.size() / 2)), 0);
        }
    };
    ReadResult r = readDimacsFile(path.c_str(), options);
    unlink(path.c_str());
    EXPECT_GE(calls, 2);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.message, path + ": the file changed while it was read");
}

TEST(ReaderFile, ReadsTheStandardInputForADash) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const int savedStdin = dup(STDIN_FILENO);
    ASSERT_EQ(dup2(pipeFds[0], STDIN_FILENO), STDIN_FILENO);
    close(pipeFds[0]);
    const std::string text = "c from a pipe\np cnf 2 2\n1 -2 0\n2 0\n";
    std::thread writer([&] {
        ssize_t w = write(pipeFds[1], text.data(), text.size());
        (void)w;
        close(pipeFds[1]);
    });
    ReadOptions options;
    options.name = "-";
    ReadResult r = readDimacsFile("-", options);
    writer.join();
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.problem->cFormula.size(), 2u);
    EXPECT_EQ(r.problem->fComments, " from a pipe\n");
}

// A file opened on the standard input and read in part before the program
// started (a shell's `read` takes the first line): the rest is the input,
// not a file that changed while it was read.
TEST(ReaderFile, StandardInputFileReadInPartGivesTheRest) {
    const std::string first = "c read by the shell\n";
    const std::string path = testsupport::writeTempFile(first + "p cnf 2 2\n1 -2 0\n2 0\n");
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, static_cast<off_t>(first.size()), SEEK_SET),
              static_cast<off_t>(first.size()));
    const int savedStdin = dup(STDIN_FILENO);
    ASSERT_EQ(dup2(fd, STDIN_FILENO), STDIN_FILENO);
    close(fd);
    ReadOptions options;
    options.name = "-";
    ReadResult r = readDimacsFile("-", options);
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
    unlink(path.c_str());
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.problem->cFormula.size(), 2u);
    EXPECT_EQ(r.problem->fComments, "");
}

TEST(ReaderFile, UnreadableFileCannotBeOpened) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    std::string path = testsupport::writeTempFile("p cnf 1 1\n1 0\n");
    chmod(path.c_str(), 0);
    ReadOptions options;
    options.name = path;
    ReadResult r = readDimacsFile(path.c_str(), options);
    unlink(path.c_str());
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.message, "cannot open '" + path + "'.");
}

TEST(ReaderFile, SatlibFilesOfTheSharedSetLoadClauseForClause) {
    for (const char* name : {"uf20-01.cnf", "uuf50-01.cnf", "ii8a1.cnf"}) {
        std::string path = testsupport::sharedInstance(name);
        SKIP_WITHOUT_SHARED(path);
        int nVars = 0;
        testsupport::ClauseList clauses = testsupport::readCnf(testsupport::readFile(path), &nVars);
        ReadOptions options;
        options.name = path;
        ReadResult r = readDimacsFile(path.c_str(), options);
        ASSERT_TRUE(r.ok) << name << ": " << r.message;
        EXPECT_EQ(r.problem->nVars, static_cast<uint32_t>(nVars) + 1) << name;
        ASSERT_EQ(r.problem->cFormula.size(), clauses.size()) << name;
        ASSERT_EQ(r.problem->nClauses, clauses.size()) << name;
        for (uint32_t i = 0; i < clauses.size(); ++i) {
            Clause c = r.problem->cFormula[i];
            ASSERT_EQ(std::vector<int>(c.begin(), c.end()), clauses[i]) << name << " clause " << i;
        }
    }
}

}  // namespace
