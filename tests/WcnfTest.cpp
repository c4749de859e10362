// The WCNF reader (both forms, exact costs, its messages; the same reading
// whole, block by block, from files, compressed or on the standard input,
// and through the CNF file entry) and the weighted
// local search (its kept structures against a recount, and the optimum of
// formulas small enough to enumerate).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Compression.h"
#include "DimacsReader.h"
#include "MaxSatSearch.h"
#include "ReaderInput.h"
#include "TestSupport.h"
#include "Wcnf.h"
#include "WcnfOptimum.h"

namespace {

wcnf::Formula readOk(const std::string& text, std::vector<std::string>* notes = nullptr) {
    wcnf::Formula f;
    const wcnf::ReadResult r = wcnf::read(text.data(), text.size(), "t.wcnf", f);
    EXPECT_TRUE(r.ok) << r.message;
    if (notes != nullptr) *notes = r.notes;
    return f;
}

// "h 1 -2 | 3 2" style: each clause as its weight (h for hard) and literals.
std::string describe(const wcnf::Formula& f) {
    std::string out;
    for (uint64_t c = 0; c < f.clauses(); ++c) {
        if (c != 0) out += " | ";
        out += f.weight[c] == wcnf::kHard ? "h" : std::to_string(f.weight[c]);
        for (uint64_t i = f.start[c]; i < f.start[c + 1]; ++i)
            out += " " + std::to_string(f.literals[i]);
    }
    return out;
}

struct ReadCase {
    const char* text;
    uint32_t vars;
    const char* clauses;
};

const ReadCase kReadCases[] = {
    // With a problem line: weight >= TOP is hard, TOP may be below the soft sum.
    {"p wcnf 3 3 10\n10 1 2 0\n4 -1 0\n12 3 0\n", 3, "h 1 2 | 4 -1 | h 3"},
    {"c top below the sum\np wcnf 2 3 5\n5 1 0\n4 -1 0\n4 -2 0\n", 2, "h 1 | 4 -1 | 4 -2"},
    // Without TOP every clause is soft.
    {"p wcnf 2 2\n7 1 0\n9 -1 2 0\n", 2, "7 1 | 9 -1 2"},
    // Without a problem line: h marks hard clauses, the variables are those that occur.
    {"h 1 -5 0\n3 5 0\nc comment\n2 -1 0\n", 5, "h 1 -5 | 3 5 | 2 -1"},
    // Clauses over several lines, several on one line, empty soft clauses,
    // duplicates and tautologies kept as read.
    {"h 1\n 2 0 4 -1 0\n1 0\n4 -1 0\n1 2 -2 0\n", 2, "h 1 2 | 4 -1 | 1 | 4 -1 | 1 2 -2"},
    {"c only soft\n4294967296 1 0\n", 1, "4294967296 1"},
    {"h 3 0\n%\nanything\n", 3, "h 3"},
    {"\n\nh -2 0\r\n1 2 0\r\n", 2, "h -2 | 1 2"},
};

TEST(WcnfReader, ReadsBothForms) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(wcnf::looksLikeWcnf(c.text, std::strlen(c.text)));
        const wcnf::Formula f = readOk(c.text);
        EXPECT_EQ(f.nVars, c.vars);
        EXPECT_EQ(describe(f), c.clauses);
    }
}

TEST(WcnfReader, TellsWcnfFromCnf) {
    const char* cnf[] = {
        "p cnf 2 1\n1 2 0\n", "c x\np cnf 1 1\n-1 0\n", "", "c only\n", "-1 2 0\n", "hello\n",
        "p wcnfx 1 1\n"};
    for (const char* t : cnf) EXPECT_FALSE(wcnf::looksLikeWcnf(t, std::strlen(t))) << t;
    const char* weighted[] = {"p wcnf 1 1 2\n2 1 0\n", "c\nh 1 0\n", "h\n", "5\t1 0\n"};
    for (const char* t : weighted) EXPECT_TRUE(wcnf::looksLikeWcnf(t, std::strlen(t))) << t;
}

TEST(WcnfReader, WarnsAsTheCnfReaderDoes) {
    std::vector<std::string> notes;
    readOk("p wcnf 2 3 9\n9 1 0\n1 2 0\n", &notes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "c warning: 2 clauses for 3 declared clauses");
    readOk("h 1 2 0\n3 -1", &notes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "c warning: the last clause does not end with 0 (line 2)");
}

// Refused texts and their messages; a text whose message names a NUL byte
// ends with one.
const std::pair<const char*, const char*> kRefusals[] = {
    {"p wcnf 2 1 5\n5 3 0\n", "t.wcnf:2: literal '3' exceeds the declared variable count 2"},
    {"p wcnf 2 1 5\n5 1 0\n5 2 0\n", "t.wcnf:3: more clauses than the 1 declared clause: '5 2 0'"},
    {"p wcnf 2 1 5\nh 1 0\n", "t.wcnf:2: bad weight 'h': expected a positive decimal integer"},
    {"0 1 0\n", "t.wcnf:1: bad weight '0': expected 'h' or a positive decimal integer"},
    {"h 1 0\n-3 1 0\n", "t.wcnf:2: bad weight '-3': expected 'h' or a positive decimal integer"},
    {"9223372036854775808 1 0\n",
     "t.wcnf:1: bad weight '9223372036854775808': out of range (at most 9223372036854775807)"},
    {"h 1 x 0\n", "t.wcnf:1: bad literal 'x': expected a decimal integer"},
    {"h 2147483647 0\n", "t.wcnf:1: literal '2147483647' is out of range"},
    {"h 1 0\np wcnf 1 1 2\n", "t.wcnf:2: problem line after clauses: 'p wcnf 1 1 2'"},
    {"p wcnf 1 1 2\np wcnf 1 1 2\n", "t.wcnf:2: second problem line: 'p wcnf 1 1 2'"},
    {"p wcnf 1\n", "t.wcnf:1: expected 'p wcnf VARIABLES CLAUSES [TOP]', found 'p wcnf 1'"},
    {"p wcnf x 1 2\n",
     "t.wcnf:1: bad variable count in the problem line 'p wcnf x 1 2': expected a decimal "
     "integer"},
    {"p wcnf 1 1 0\n",
     "t.wcnf:1: bad top weight in the problem line 'p wcnf 1 1 0': expected a decimal integer"},
    {"h 1 0\n\0", "t.wcnf:2: NUL byte: not a text file"},
};

std::string refusedText(const char* text, const char* message) {
    return std::string(text, text + std::strlen(text) + (std::strstr(message, "NUL") ? 1 : 0));
}

TEST(WcnfReader, RefusesWithFileLineAndText) {
    for (const auto& [text, message] : kRefusals) {
        const std::string s = refusedText(text, message);
        wcnf::Formula f;
        const wcnf::ReadResult r = wcnf::read(s.data(), s.size(), "t.wcnf", f);
        EXPECT_FALSE(r.ok) << text;
        EXPECT_EQ(r.message, message);
    }
}

// Two readings of the same text agree: the outcome, the message or the
// notes, and the formula.
void expectSameReading(const wcnf::ReadResult& r, const wcnf::Formula& f,
                       const wcnf::ReadResult& whole, const wcnf::Formula& g,
                       const std::string& what) {
    EXPECT_EQ(r.ok, whole.ok) << what;
    EXPECT_EQ(r.message, whole.message) << what;
    EXPECT_EQ(r.notes, whole.notes) << what;
    if (!r.ok || !whole.ok) return;
    EXPECT_EQ(f.nVars, g.nVars) << what;
    EXPECT_EQ(f.problemLine, g.problemLine) << what;
    EXPECT_EQ(f.top, g.top) << what;
    EXPECT_EQ(describe(f), describe(g)) << what;
}

// Every text of the tables above, and some whose reading ends in the middle
// of the text (the end line, an error before a NUL byte, a line end split
// between a carriage return and its line feed).
std::vector<std::string> tableTexts() {
    std::vector<std::string> texts;
    for (const ReadCase& c : kReadCases) texts.push_back(c.text);
    for (const auto& [text, message] : kRefusals) texts.push_back(refusedText(text, message));
    const char* more[] = {
        "p wcnf 2 3 9\n9 1 0\n1 2 0\n",
        "h 1 2 0\n3 -1",
        "h 1 2\r\r\n0 3 -1 0\r",
        "h 1 x 0\nh 2 0\n",
        "%\nh 1 0\n",
        "p wcnf 2 1 3\n3 1 0\nc\n 2 1 0\n",
        "c a\n  \t\nh 1 0 2 -1 0 3 0\n%\n",
        "+5 +1 -0",
        "h 1 0\n c indented\n",
        "p  wcnf\t3 2 4\n4 1 -3 0\r\n1 2 0",
    };
    for (const char* t : more) texts.push_back(t);
    // Input past the end of the reading still holds its NUL byte.
    texts.push_back(std::string("h 1 x 0\nh 2 0\n\0", 15));
    texts.push_back(std::string("h 1 0\n%\r\nh 2\r\0", 15));
    return texts;
}

// The file entry's reader takes the text block by block: wherever the blocks
// end (inside a token, between a carriage return and its line feed, before a
// NUL byte), the reading is the whole text's.
TEST(WcnfReader, ReadsAlikeWhereverTheBlocksEnd) {
    for (const std::string& text : tableTexts()) {
        wcnf::Formula g;
        const wcnf::ReadResult whole = wcnf::read(text.data(), text.size(), "t.wcnf", g);
        for (size_t block : {1, 2, 3, 5, 8, 13, 4096}) {
            wcnf::Formula f;
            const wcnf::ReadResult r =
                wcnf::readInBlocks(text.data(), text.size(), block, "t.wcnf", f);
            expectSameReading(r, f, whole, g, text + " in blocks of " + std::to_string(block));
        }
    }
}

// The variables a file may make the search allocate are bounded alike.
TEST(WcnfReader, MemoryLimitsReadAlikeInBlocks) {
    const std::pair<const char*, const char*> cases[] = {
        {"p wcnf 100000 1 2\n2 1 0\n",
         "t.wcnf:1: the 100000 variables need about 4 MiB, more than the 1 MiB available: "
         "'p wcnf 100000 1 2'"},
        {"h 1 0\n3 -2 100000 0\n",
         "t.wcnf:2: the 100000 variables need about 4 MiB, more than the 1 MiB available: "
         "'3 -2 100000 0'"},
        {"h 1 0\n3 -2 20000 0\n", ""},
    };
    for (const auto& [text, message] : cases) {
        wcnf::Formula g;
        const wcnf::ReadResult whole =
            wcnf::read(text, std::strlen(text), "t.wcnf", g, uint64_t{1} << 20);
        EXPECT_EQ(whole.message, message);
        for (size_t block : {1, 7, 4096}) {
            wcnf::Formula f;
            const wcnf::ReadResult r =
                wcnf::readInBlocks(text, std::strlen(text), block, "t.wcnf", f, uint64_t{1} << 20);
            expectSameReading(r, f, whole, g, text);
        }
    }
}

// Lines longer than the reader's window: a comment line longer than the
// comment text kept is skipped as it comes (its line end may fall anywhere,
// a carriage return and its line feed in two blocks), any other line is held
// whole; every reading is the whole text's.
std::vector<std::pair<std::string, std::string>> longLineTexts() {
    const std::string longComment = "c" + std::string((3 << 20) + 5, 'x');
    const std::string clauses = "p wcnf 3 2 9\n9 1 -2 0\n4 2 3 0\n";
    return {
        {"BeforeTheProblemLine", longComment + "\n" + clauses},
        {"CarriageReturnAndLineFeed", longComment + "\r\n" + clauses},
        {"CarriageReturnAlone", longComment + "\r" + clauses},
        {"WithoutProblemLine", longComment + "\nh 1 -2 0\n" + longComment + "\n5 2 0\n"},
        {"AmongTheClauses", "p wcnf 3 2\n1 1 -2 0\n" + longComment + "\n2 2 3 0\n"},
        {"InsideAClause", "p wcnf 3 2\n1 1 -2\n" + longComment + "\n0 2 2 3 0\n"},
        {"AfterTheEndLine", clauses + "%\n" + longComment + "\n0\n"},
        {"LastLineWithoutLineEnd", clauses + longComment},
        {"ThenANulByte", longComment + "\r\n\r" + clauses + std::string(1, '\0')},
        {"BeforeAnError", longComment + "\n" + "p wcnf 3 1\n1 1 x 0\n"},
        {"AfterAnError", "h 1 x 0\n" + longComment + "\r\n" + std::string(1, '\0')},
        {"LongClauseLine", "p wcnf 3 1\n" + std::string(3 << 20, ' ') + "1 1 -2 0\n"},
        {"LongWeight", "h 1 0\n" + std::string(3 << 20, '7') + " 1 0\n"},
    };
}

TEST(WcnfReader, LongLinesReadAlikeInBlocks) {
    for (const auto& [name, text] : longLineTexts()) {
        wcnf::Formula g;
        const wcnf::ReadResult whole = wcnf::read(text.data(), text.size(), "t.wcnf", g);
        for (size_t block : {size_t{1000}, size_t{65536}, size_t{1} << 20}) {
            wcnf::Formula f;
            const wcnf::ReadResult r =
                wcnf::readInBlocks(text.data(), text.size(), block, "t.wcnf", f);
            expectSameReading(r, f, whole, g, name + " in blocks of " + std::to_string(block));
        }
    }
}

// A comment line costs no memory whatever its length; any other line is held
// within the memory allowed, beyond which the reading fails with a message.
TEST(WcnfReader, LongLinesWithinTheMemoryAllowed) {
    const uint64_t limit = uint64_t{8} << 20;
    const std::string huge(size_t{24} << 20, ' ');
    const std::string comment = "h 1 0\nc" + huge + "\n3 -1 0\n";
    wcnf::Formula f;
    wcnf::ReadResult r =
        wcnf::readInBlocks(comment.data(), comment.size(), 1 << 16, "t.wcnf", f, limit);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(describe(f), "h 1 | 3 -1");
    const std::string clause = "h 1 0\n3" + huge + "-1 0\n";
    r = wcnf::readInBlocks(clause.data(), clause.size(), 1 << 16, "t.wcnf", f, limit);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "t.wcnf: out of memory while reading the file");
}

// The CNF file entry hands a text that looks like WCNF on to the WCNF reader
// as it comes, from its first line (the comment lines before the first clause
// or problem line included, a long one standing as a "c" line): the reading
// is the whole text's, wherever the blocks end.
TEST(WcnfReader, TheCnfFileEntryHandsWeightedTextOn) {
    std::vector<std::string> texts = tableTexts();
    for (const auto& [name, text] : longLineTexts()) texts.push_back(text);
    for (const std::string& text : texts) {
        if (!wcnf::looksLikeWcnf(text.data(), text.size())) continue;
        wcnf::Formula g;
        const wcnf::ReadResult whole = wcnf::read(text.data(), text.size(), "t.wcnf", g);
        for (size_t block : {size_t{1}, size_t{5}, size_t{4096}, size_t{1} << 20}) {
            if (block < 4096 && text.size() > 4096) continue;
            wcnf::Formula f;
            std::unique_ptr<wcnf::TextFeeder> feeder;
            ReadOptions options;
            options.name = "t.wcnf";
            options.divertLooks = wcnf::looksLikeWcnf;
            options.divertStream = [&]() -> TextSink* {
                feeder = std::make_unique<wcnf::TextFeeder>("t.wcnf", f, 0);
                return feeder.get();
            };
            const ReadResult cnf = readDimacsInBlocks(text.data(), text.size(), block, options);
            const std::string what = text.substr(0, 40) + " in blocks of " + std::to_string(block);
            if (!cnf.ok) {
                // The input itself is refused (a NUL byte, perhaps before the
                // first line has ended): the WCNF reader's message is the same.
                EXPECT_EQ(cnf.message, whole.message) << what;
                continue;
            }
            ASSERT_NE(feeder, nullptr) << what;
            EXPECT_TRUE(cnf.diverted) << what;
            expectSameReading(feeder->finish(), f, whole, g, what);
        }
    }
}

// Files, compressed files and the standard input read as the text in memory.
TEST(WcnfReader, ReadsFilesCompressedOrOnTheStandardInput) {
    std::string text = "c both forms\n";
    std::mt19937 rng(5);
    for (int i = 0; i < 40000; ++i) {
        text += rng() % 4 == 0 ? std::string("h") : std::to_string(1 + rng() % 1000);
        for (unsigned k = 1 + rng() % 3; k > 0; --k)
            text += " " + std::to_string(static_cast<int>(1 + rng() % 500) * (rng() % 2 ? 1 : -1));
        text += i % 100 == 7 ? "\n0\n" : " 0\n";
    }
    wcnf::Formula g;
    const wcnf::ReadResult whole = wcnf::read(text.data(), text.size(), "w.wcnf", g);
    ASSERT_TRUE(whole.ok) << whole.message;
    const std::pair<const char*, std::string> files[] = {
        {"plain", text},
        {"gzip", testsupport::gzipOf(text)},
        {"xz", testsupport::xzOf(text)},
        {"gzip, then zero bytes", testsupport::gzipOf(text) + std::string(512, '\0')},
    };
    for (const auto& [what, bytes] : files) {
        const std::string path = testsupport::writeTempFile(bytes, ".wcnf");
        wcnf::Formula f;
        wcnf::ReadResult r = wcnf::readFile(path.c_str(), "w.wcnf", f);
        if (std::strstr(what, "zero") != nullptr) {
            ASSERT_FALSE(r.notes.empty()) << what;
            EXPECT_EQ(r.notes[0],
                      "c warning: w.wcnf: decompression OK, trailing zero bytes ignored");
            r.notes.erase(r.notes.begin());
        }
        expectSameReading(r, f, whole, g, what);
        // The same file on the standard input.
        const int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        const int savedStdin = dup(STDIN_FILENO);
        ASSERT_EQ(dup2(fd, STDIN_FILENO), STDIN_FILENO);
        close(fd);
        wcnf::Formula h;
        wcnf::ReadResult s = wcnf::readFile("-", "w.wcnf", h);
        dup2(savedStdin, STDIN_FILENO);
        close(savedStdin);
        unlink(path.c_str());
        s.notes = r.notes;  // the warning checked above
        expectSameReading(s, h, whole, g, std::string(what) + " on the standard input");
    }
    // Damaged compressed data is told as such, not by the text it decodes to.
    std::string damaged = testsupport::gzipOf(text);
    damaged.resize(damaged.size() / 2);
    const std::string path = testsupport::writeTempFile(damaged, ".wcnf.gz");
    wcnf::Formula f;
    const wcnf::ReadResult r = wcnf::readFile(path.c_str(), "w.wcnf", f);
    unlink(path.c_str());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "w.wcnf: truncated gzip file: the compressed data ends early");
}

// A comment line far longer than the address space the reader is allowed,
// among the clauses of a WCNF text written into a pipe, as plain text or as
// gzip streams one after the other: the CNF file entry hands the text on to
// the WCNF reader, which skips the line as it comes, and the formula loads.
// The reading runs in a child process under an address-space limit.
struct HugeCommentCase {
    const char* name;
    bool gzip;
    const char* before;  // the text before the comment line
    const char* after;   // and after it
    const char* clauses;
};

class HugeComment : public ::testing::TestWithParam<HugeCommentCase> {};

TEST_P(HugeComment, ReadsWithinAnAddressSpaceCap) {
    if (testsupport::kSanitized) GTEST_SKIP() << "no address-space cap under the sanitizers";
    const HugeCommentCase& c = GetParam();
    constexpr size_t kPiece = size_t{16} << 20;
    constexpr int kPieces = 64;                 // 1 GiB of comment
    constexpr rlim_t kCap = rlim_t{512} << 20;  // half of it
    std::vector<std::string> parts;             // written in turn, the middle one kPieces times
    const std::string head = std::string(c.before) + "c";
    if (c.gzip)
        parts = {testsupport::gzipOf(head), testsupport::gzipOf(std::string(kPiece, 'x')),
                 testsupport::gzipOf(c.after)};
    else
        parts = {head, std::string(kPiece, 'x'), c.after};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fds[2];
        if (pipe(fds) != 0) _exit(3);
        std::thread writer([&] { testsupport::writeRepeatedMiddle(fds[1], parts, kPieces); });
        const rlimit cap{kCap, kCap};
        if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(4);
        const std::string path = "/dev/fd/" + std::to_string(fds[0]);
        wcnf::Formula f;
        std::unique_ptr<wcnf::TextFeeder> feeder;
        ReadOptions options;
        options.name = "long.wcnf";
        options.divertLooks = wcnf::looksLikeWcnf;
        options.divertStream = [&]() -> TextSink* {
            feeder = std::make_unique<wcnf::TextFeeder>("long.wcnf", f, 0);
            return feeder.get();
        };
        const ReadResult r = readDimacsFile(path.c_str(), options);
        writer.join();
        if (!r.ok || feeder == nullptr) {
            fprintf(stderr, "%s\n", r.message.c_str());
            _exit(1);
        }
        const wcnf::ReadResult w = feeder->finish();
        if (!w.ok) {
            fprintf(stderr, "%s\n", w.message.c_str());
            _exit(1);
        }
        _exit(describe(f) == c.clauses ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

const HugeCommentCase kHugeComments[] = {
    {"Plain", false, "h 1 -2 0\n", "\n5 2 0\n", "h 1 -2 | 5 2"},
    {"Gzip", true, "h 1 -2 0\n", "\n5 2 0\n", "h 1 -2 | 5 2"},
    {"InsideAClause", false, "p wcnf 3 2 9\n9 1\n", "\r\n-2 0 4 3 0\n", "h 1 -2 | 4 3"},
    {"InsideAClauseGzip", true, "p wcnf 3 2 9\n9 1\n", "\r\n-2 0 4 3 0\n", "h 1 -2 | 4 3"},
};
INSTANTIATE_TEST_SUITE_P(Inputs, HugeComment, ::testing::ValuesIn(kHugeComments),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WcnfReader, CostsAreExactBeyond64Bits) {
    const wcnf::Formula f = readOk(
        "9223372036854775807 1 0\n9223372036854775807 1 0\n9223372036854775807 0\nh -1 2 0\n");
    uint64_t hardFalse = 0;
    EXPECT_EQ(wcnf::costText(wcnf::costOf(f, {false, false, true}, hardFalse)),
              "27670116110564327421");
    EXPECT_EQ(hardFalse, 0u);
    EXPECT_EQ(wcnf::costText(wcnf::costOf(f, {false, true, false}, hardFalse)),
              "9223372036854775807");
    EXPECT_EQ(hardFalse, 1u);
    const maxsat::Instance in(f);
    EXPECT_EQ(wcnf::costText(in.softTotal), "27670116110564327421");
    EXPECT_EQ(wcnf::costText(in.constantCost), "9223372036854775807");
}

// A random weighted partial formula over n variables: hard and soft clauses
// of 1 to 4 literals, repeats and tautologies included.
wcnf::Formula randomFormula(uint32_t n, uint32_t m, uint64_t maxWeight, std::mt19937& rng) {
    wcnf::Formula f;
    f.nVars = n;
    std::uniform_int_distribution<uint32_t> var(1, n), len(1, 4), kind(0, 3);
    std::uniform_int_distribution<uint64_t> weight(1, maxWeight);
    for (uint32_t c = 0; c < m; ++c) {
        std::vector<int32_t> lits;
        for (uint32_t k = len(rng); k > 0; --k) {
            const int32_t v = static_cast<int32_t>(var(rng));
            lits.push_back(rng() % 2 ? v : -v);
        }
        f.addClause(kind(rng) == 0 ? wcnf::kHard : weight(rng), lits.data(), lits.size());
    }
    return f;
}

TEST(MaxSatSearch, KeptStructuresMatchARecount) {
    // The default weights, the unit ones from a drawn start, soft clauses
    // capped and raised in absolute steps, a cap below the start (no soft
    // clause raised), and soft weights up to 2^62 (their sum beyond 64 bits).
    struct Weights {
        uint64_t hardStart, hardIncrement, softUnit, softCap, softRaise;
        bool capByUnit, hardMajorityStart;
        uint64_t maxWeight;  // 0: 1 and 1000 in turn
    };
    const Weights table[] = {
        {maxsat::Settings().hardStart, maxsat::Settings().hardIncrement,
         maxsat::Settings().softUnit, maxsat::Settings().softCap, 0, false, true, 0},
        {1, 1, 1, 1000, 0, false, false, 0},
        {10, 3, 10, 5, 2, true, true, 0},
        {10, 10, 10, 1, 0, true, true, 0},
        {maxsat::Settings().hardStart, maxsat::Settings().hardIncrement,
         maxsat::Settings().softUnit, maxsat::Settings().softCap, 0, false, true,
         uint64_t{1} << 62},
    };
    for (const Weights& w : table) {
        std::mt19937 rng(7);
        for (int round = 0; round < 6; ++round) {
            const uint64_t maxWeight = w.maxWeight != 0 ? w.maxWeight : round % 2 ? 1 : 1000;
            const wcnf::Formula f = randomFormula(30, 120, maxWeight, rng);
            const maxsat::Instance in(f);
            for (uint64_t flips : {0, 1, 7, 100, 2000}) {
                maxsat::Settings s;
                s.seed = static_cast<uint64_t>(round) + 1;
                s.flipLimit = flips;
                if (flips == 0) s.stop = [] { return true; };  // the state as first built
                s.smoothProbability = 0.3;  // smooth often, so that lowering is checked too
                s.hardStart = w.hardStart;
                s.hardIncrement = w.hardIncrement;
                s.softUnit = w.softUnit;
                s.softCap = w.softCap;
                s.softRaise = w.softRaise;
                s.capByUnit = w.capByUnit;
                s.hardMajorityStart = w.hardMajorityStart;
                maxsat::Search search(in, s);
                search.run();
                EXPECT_TRUE(search.consistent())
                    << "hard start " << w.hardStart << ", cap " << w.softCap << ", weights to "
                    << maxWeight << ", round " << round << ", flips " << flips;
            }
        }
    }
}

TEST(MaxSatSearch, AVariableInThousandsOfClausesKeepsTheRecount) {
    // Variable 1 in every clause: one flip turns and rescores thousands.
    std::mt19937 rng(5);
    std::uniform_int_distribution<uint32_t> var(2, 40), len(1, 3), kind(0, 3);
    std::uniform_int_distribution<uint64_t> weight(1, 100);
    wcnf::Formula f;
    f.nVars = 40;
    for (uint32_t c = 0; c < 3000; ++c) {
        std::vector<int32_t> lits{rng() % 2 ? 1 : -1};
        for (uint32_t k = len(rng); k > 0; --k) {
            const int32_t v = static_cast<int32_t>(var(rng));
            lits.push_back(rng() % 2 ? v : -v);
        }
        f.addClause(kind(rng) == 0 ? wcnf::kHard : weight(rng), lits.data(), lits.size());
    }
    const maxsat::Instance in(f);
    for (uint64_t flips : {1, 7, 100, 2000}) {
        maxsat::Settings s;
        s.seed = flips;
        s.flipLimit = flips;
        s.smoothProbability = 0.3;
        maxsat::Search search(in, s);
        search.run();
        EXPECT_TRUE(search.consistent()) << "flips " << flips;
    }
}

TEST(MaxSatSearch, FindsTheOptimumOfSmallFormulas) {
    std::mt19937 rng(11);
    int withModel = 0;
    for (int round = 0; round < 20; ++round) {
        const uint32_t n = 10;
        const wcnf::Formula f = randomFormula(n, 40, round % 2 ? 1 : 50, rng);
        // Every assignment: the cheapest of those that satisfy the hard clauses.
        wcnf::Cost optimum = 0;
        const bool any = testsupport::enumeratedOptimum(f, n, optimum);
        const maxsat::Instance in(f);
        maxsat::Settings s;
        s.seed = static_cast<uint64_t>(round) + 1;
        s.flipLimit = 20000;
        maxsat::Search search(in, s);
        search.run();
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(search.found(), any);
        if (!any) continue;
        ++withModel;
        EXPECT_EQ(wcnf::costText(search.bestCost()), wcnf::costText(optimum));
        uint64_t hardFalse = 0;
        EXPECT_EQ(wcnf::costText(wcnf::costOf(f, search.best(), hardFalse)),
                  wcnf::costText(search.bestCost()));
        EXPECT_EQ(hardFalse, 0u);
    }
    EXPECT_GE(withModel, 5);  // the draw holds formulas with models
}

}  // namespace
