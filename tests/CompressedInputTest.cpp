// Compressed input through the reader's file entry: each format (gzip, xz,
// bzip2, zstd) read as the plain text is, several streams in one file, and the truncated, corrupt
// and non-text cases. The fixtures are compressed here by the libraries.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Compression.h"
#include "DimacsReader.h"
#include "TestSupport.h"

namespace {

using testsupport::bzip2Of;
using testsupport::gzipOf;
using testsupport::xzOf;
using testsupport::zstdOf;

ReadResult readText(const std::string& text) {
    ReadOptions options;
    options.name = "t.cnf";
    return readDimacs(text.data(), text.size(), options);
}

struct CompressedCase {
    const char* name;
    std::string (*compress)(const std::string&);
    const char* format;
    size_t checkAt;          // where the first byte of the data's check stands, from the end
    const char* checkWords;  // what the decoder says of a damaged check
};

class CompressedInput : public ::testing::TestWithParam<CompressedCase> {
  protected:
    // Enough clauses for several blocks of text, a clause over two lines in
    // the middle (the token stream reads it), and a comment.
    static std::string text() {
        std::string t = "c compressed\np cnf 50 30001\n";
        std::mt19937 rng(3);
        for (int i = 0; i < 30000; ++i) {
            for (int k = 0; k < 3; ++k) {
                const int l = static_cast<int>(rng() % 100) - 50;
                t += std::to_string(l == 0 ? 7 : l) + " ";
            }
            t += "0\n";
        }
        return t + "1 -2\n3 0\n";
    }
    static ReadResult readAs(const std::string& bytes, const std::string& suffix,
                             std::string* pathOut = nullptr) {
        std::string path = testsupport::writeTempFile(bytes, suffix);
        ReadOptions options;
        options.name = path;
        ReadResult r = readDimacsFile(path.c_str(), options);
        unlink(path.c_str());
        if (pathOut != nullptr) *pathOut = path;
        return r;
    }
};

TEST_P(CompressedInput, ReadsAsThePlainTextWhateverTheName) {
    const std::string plain = text();
    ReadResult expected = readText(plain);
    ASSERT_TRUE(expected.ok) << expected.message;
    // A name that says nothing of the compression: the first bytes decide.
    ReadResult r = readAs(GetParam().compress(plain), ".cnf");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.notes, expected.notes);
    const Problem& a = *r.problem;
    const Problem& b = *expected.problem;
    EXPECT_EQ(a.fComments, b.fComments);
    ASSERT_EQ(a.cFormula.size(), b.cFormula.size());
    ASSERT_EQ(a.cFormula.nbLiterals(), b.cFormula.nbLiterals());
    EXPECT_TRUE(std::equal(a.cFormula.literals(), a.cFormula.literals() + a.cFormula.nbLiterals(),
                           b.cFormula.literals()));
}

// Decoded text is gathered in parts for several threads, as plain text is:
// the reading is the same whatever the parts, the clause over two lines at
// the end (which the parts leave to the reading in turn) included. The text
// is longer than the first decoded blocks, which hold the problem line and
// are read in turn.
TEST_P(CompressedInput, ReadsInPartsAsThePlainText) {
    std::string plain = "c compressed\np cnf 5000 150001\n";
    std::mt19937 rng(5);
    for (int i = 0; i < 150000; ++i) {
        for (int k = 0; k < 3; ++k) {
            const int l = static_cast<int>(rng() % 10000) - 5000;
            plain += std::to_string(l == 0 ? 7 : l) + " ";
        }
        plain += "0\n";
    }
    plain += "1 -2\n3 0\n";
    ReadResult expected = readText(plain);
    ASSERT_TRUE(expected.ok) << expected.message;
    const std::string path = testsupport::writeTempFile(GetParam().compress(plain), ".cnf");
    for (uint64_t partBytes : {uint64_t{4096}, uint64_t{1} << 16, uint64_t{1} << 20}) {
        ReadOptions options;
        options.name = path;
        options.parseThreads = 3;
        options.parallelParseBytes = partBytes;
        ReadResult r = readDimacsFile(path.c_str(), options);
        ASSERT_TRUE(r.ok) << partBytes << ": " << r.message;
        EXPECT_EQ(r.notes, expected.notes) << partBytes;
        const Formulae& a = r.problem->cFormula;
        const Formulae& b = expected.problem->cFormula;
        ASSERT_EQ(a.size(), b.size()) << partBytes;
        ASSERT_EQ(a.nbLiterals(), b.nbLiterals()) << partBytes;
        EXPECT_TRUE(std::equal(a.literals(), a.literals() + a.nbLiterals(), b.literals()))
            << partBytes;
        EXPECT_TRUE(
            std::equal(a.clauseOffsets(), a.clauseOffsets() + a.size() + 1, b.clauseOffsets()))
            << partBytes;
    }
    unlink(path.c_str());
}

TEST_P(CompressedInput, SeveralStreamsInOneFileAreOneText) {
    const std::string first = "p cnf 3 2\n1 -2 0\n", second = "2 3 0\n";
    ReadResult r = readAs(GetParam().compress(first) + GetParam().compress(second), ".cnf");
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(r.problem->cFormula.size(), 2u);
    EXPECT_EQ(std::vector<int>(r.problem->cFormula[1].begin(), r.problem->cFormula[1].end()),
              (std::vector<int>{2, 3}));
}

TEST_P(CompressedInput, TruncatedFileIsAnError) {
    const std::string packed = GetParam().compress(text());
    std::string path;
    ReadResult r = readAs(packed.substr(0, packed.size() * 2 / 3), ".gz", &path);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.message,
              path + ": truncated " + GetParam().format + " file: the compressed data ends early");
}

TEST_P(CompressedInput, CorruptFileIsAnError) {
    std::string packed = GetParam().compress(text());
    for (size_t i = packed.size() / 2; i < packed.size() / 2 + 16; ++i) packed[i] ^= 0x5a;
    std::string path;
    ReadResult r = readAs(packed, ".xz", &path);
    ASSERT_FALSE(r.ok);
    // What is wrong, in the decoder's words, follows in parentheses.
    const std::string prefix =
        path + ": corrupt " + GetParam().format + " file: the compressed data is not valid (";
    EXPECT_EQ(r.message.substr(0, prefix.size()), prefix) << r.message;
    EXPECT_GT(r.message.size(), prefix.size() + 1) << r.message;
    EXPECT_EQ(r.message.back(), ')') << r.message;
}

// The data decode whole, but its check is damaged: the text (here with a NUL
// byte, which would be refused on its own) is not trusted, and the damage is
// told in the decoder's words.
TEST_P(CompressedInput, DamagedCheckIsToldBeforeTheText) {
    for (const std::string& plain : {std::string("p cnf 1 1\n1 \0 0\n", 15), text()}) {
        std::string packed = GetParam().compress(plain);
        packed[packed.size() - GetParam().checkAt] ^= 0x01;
        std::string path;
        ReadResult r = readAs(packed, ".cnf", &path);
        ASSERT_FALSE(r.ok);
        EXPECT_EQ(r.message, path + ": corrupt " + GetParam().format +
                                 " file: the compressed data is not valid (" +
                                 GetParam().checkWords + ")");
    }
}

TEST_P(CompressedInput, NulByteInTheTextIsStillRefused) {
    std::string path;
    ReadResult r =
        readAs(GetParam().compress(std::string("p cnf 1 1\n\n1 \0 0\n", 17)), ".cnf", &path);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.message, path + ":3: NUL byte: not a text file");
}

// Zero bytes after gzip data (a tape's padding) are ignored, as gzip -d
// ignores them, with a warning; anything else after them is still refused.
struct TrailingCase {
    const char* name;
    std::string trailer;
    bool ok;
    const char* words;  // when refused, what zlib says
};

class GzipTrailer : public ::testing::TestWithParam<TrailingCase> {};

TEST_P(GzipTrailer, ZerosAreIgnoredWithAWarning) {
    const std::string plain = "p cnf 3 2\n1 -2 0\n2 3 0\n";
    const std::string path = testsupport::writeTempFile(gzipOf(plain) + GetParam().trailer, ".gz");
    ReadOptions options;
    options.name = path;
    ReadResult r = readDimacsFile(path.c_str(), options);
    unlink(path.c_str());
    ASSERT_EQ(r.ok, GetParam().ok) << r.message;
    if (!r.ok) {
        EXPECT_EQ(r.message, path + ": corrupt gzip file: the compressed data is not valid (" +
                                 GetParam().words + ")");
        return;
    }
    EXPECT_EQ(r.problem->cFormula.size(), 2u);
    EXPECT_EQ(r.notes, std::vector<std::string>{"c warning: " + path +
                                                ": decompression OK, trailing zero bytes ignored"});
}

INSTANTIATE_TEST_SUITE_P(
    Trailers, GzipTrailer,
    ::testing::Values(TrailingCase{"OneZero", std::string(1, '\0'), true, ""},
                      TrailingCase{"ATapeBlock", std::string(10240, '\0'), true, ""},
                      TrailingCase{"SeveralReads", std::string(3 << 20, '\0'), true, ""},
                      TrailingCase{"ZerosThenText", std::string(8, '\0') + "c\n", false,
                                   "incorrect header check"},
                      TrailingCase{"Text", "c\n", false, "incorrect header check"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Formats, CompressedInput,
    ::testing::Values(
        CompressedCase{"Gzip", gzipOf, "gzip", 8, "incorrect data check"},
        CompressedCase{"Xz", xzOf, "xz", 12, "compressed data is corrupt"},
        CompressedCase{"Bzip2", bzip2Of, "bzip2", 4, "data integrity (CRC) error in data"},
        CompressedCase{"Zstd", zstdOf, "zstd", 4, "Restored data doesn't match checksum"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Bounded memory ----------------------------------------------------------

using testsupport::kSanitized;

// A comment line far longer than the address space the reader is allowed,
// written into a pipe as plain text or as gzip streams one after the other:
// it is read as it comes, never held, and the formula after it loads. The
// reading runs in a child process under an address-space limit.
struct LongCommentCase {
    const char* name;
    bool gzip;
};

class LongComment : public ::testing::TestWithParam<LongCommentCase> {};

TEST_P(LongComment, ReadsWithinAnAddressSpaceCap) {
    if (kSanitized) GTEST_SKIP() << "no address-space cap under the sanitizers";
    constexpr size_t kPiece = size_t{16} << 20;
    constexpr int kPieces = 64;                 // 1 GiB of comment
    constexpr rlim_t kCap = rlim_t{512} << 20;  // half of it
    const std::string tail = "\np cnf 3 2\n1 -2 0\n2 3 0\n";
    std::vector<std::string> parts;  // written in turn, the middle one kPieces times
    if (GetParam().gzip) {
        parts = {gzipOf("c"), gzipOf(std::string(kPiece, 'x')), gzipOf(tail)};
    } else {
        parts = {"c", std::string(kPiece, 'x'), tail};
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fds[2];
        if (pipe(fds) != 0) _exit(3);
        std::thread writer([&] { testsupport::writeRepeatedMiddle(fds[1], parts, kPieces); });
        const rlimit cap{kCap, kCap};
        if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(4);
        const std::string path = "/dev/fd/" + std::to_string(fds[0]);
        ReadOptions options;
        options.name = "long.cnf";
        const ReadResult r = readDimacsFile(path.c_str(), options);
        writer.join();
        if (!r.ok) {
            fprintf(stderr, "%s\n", r.message.c_str());
            _exit(1);
        }
        _exit(r.problem->cFormula.size() == 2 && r.problem->fComments.empty() ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The reading under address-space caps from what the process already uses
// to well past what it needs: every allocation that fails on the way (the
// window, the decoder's state and blocks, its thread, the clauses) ends the
// reading with a message, never an abort.
TEST(CompressedInputMemory, AllocationFailuresEndWithAMessage) {
    if (kSanitized) GTEST_SKIP() << "no address-space cap under the sanitizers";
    std::string plain = "c " + std::string(3 << 20, 'y') + "\np cnf 50 30000\n";
    for (int i = 0; i < 30000; ++i)
        plain += std::to_string(i % 50 + 1) + " -" + std::to_string((i * 7) % 50 + 1) + " 0\n";
    std::vector<std::string> paths;
    for (const std::string& bytes : {plain, gzipOf(plain), xzOf(plain), bzip2Of(plain)})
        paths.push_back(testsupport::writeTempFile(bytes, ".cnf"));
    // Each reading in a process of its own, which starts from the same heap.
    int loaded = 0, refused = 0;
    for (const std::string& path : paths) {
        for (rlim_t extra = 0; extra <= rlim_t{48} << 20; extra += rlim_t{2} << 20) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                std::ifstream status("/proc/self/status");
                std::string line;
                rlim_t used = 0;
                while (std::getline(status, line))
                    if (line.rfind("VmSize:", 0) == 0) used = std::stoull(line.substr(7)) << 10;
                const rlimit cap{used + extra, used + extra};
                if (used == 0 || setrlimit(RLIMIT_AS, &cap) != 0) _exit(4);
                ReadOptions options;
                options.name = path;
                const ReadResult r = readDimacsFile(path.c_str(), options);
                if (r.ok) _exit(r.problem->cFormula.size() == 30000 ? 0 : 2);
                if (r.message.find(": out of memory while ") != std::string::npos) _exit(10);
                fprintf(stderr, "%s\n", r.message.c_str());
                _exit(1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status))
                << path << " under " << (extra >> 20) << " MiB more: signal "
                << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
            ASSERT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 10)
                << path << " under " << (extra >> 20) << " MiB more: " << WEXITSTATUS(status);
            (WEXITSTATUS(status) == 0 ? loaded : refused) += 1;
        }
    }
    for (const std::string& path : paths) unlink(path.c_str());
    // Both ends were reached: caps too tight to read, and caps enough.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, LongComment,
                         ::testing::Values(LongCommentCase{"Plain", false},
                                           LongCommentCase{"Gzip", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
