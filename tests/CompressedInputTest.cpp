// Compressed input through the reader's file entry: each format read as the
// plain text is, several streams in one file, and the truncated, corrupt and
// non-text cases. The fixtures are compressed here by the libraries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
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

}  // namespace
