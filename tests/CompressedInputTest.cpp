// Compressed input through the reader's file entry: each format read as the
// plain text is, several streams in one file, and the truncated, corrupt and
// non-text cases. The fixtures are compressed here by the libraries.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

ReadResult readText(const std::string& text) {
    ReadOptions options;
    options.name = "t.cnf";
    return readDimacs(text.data(), text.size(), options);
}

struct CompressedCase {
    const char* name;
    std::string (*compress)(const std::string&);
    const char* format;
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
    EXPECT_EQ(r.message,
              path + ": corrupt " + GetParam().format + " file: the compressed data is not valid");
}

TEST_P(CompressedInput, NulByteInTheTextIsStillRefused) {
    std::string path;
    ReadResult r =
        readAs(GetParam().compress(std::string("p cnf 1 1\n\n1 \0 0\n", 17)), ".cnf", &path);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.message, path + ":3: NUL byte: not a text file");
}

INSTANTIATE_TEST_SUITE_P(Formats, CompressedInput,
                         ::testing::Values(CompressedCase{"Gzip", gzipOf, "gzip"},
                                           CompressedCase{"Xz", xzOf, "xz"},
                                           CompressedCase{"Bzip2", bzip2Of, "bzip2"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Bounded memory ----------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the sanitizers reserve more address space than any cap
#else
constexpr bool kSanitized = false;
#endif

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
        std::thread writer([&] {
            auto put = [&](const std::string& bytes) {
                for (size_t done = 0; done < bytes.size();) {
                    const ssize_t w = write(fds[1], bytes.data() + done, bytes.size() - done);
                    if (w <= 0) return false;
                    done += static_cast<size_t>(w);
                }
                return true;
            };
            bool ok = put(parts[0]);
            for (int i = 0; ok && i < kPieces; ++i) ok = put(parts[1]);
            if (ok) put(parts[2]);
            close(fds[1]);
        });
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

INSTANTIATE_TEST_SUITE_P(Inputs, LongComment,
                         ::testing::Values(LongCommentCase{"Plain", false},
                                           LongCommentCase{"Gzip", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
