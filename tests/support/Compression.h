/*
 * Each helper compresses a whole string in one go into a buffer sized beforehand for the worst
 * case, then trims the buffer to the bytes really written. Library results are checked with EXPECT
 * macros, which mark the running test as failed but do not leave the helper, so a string comes
 * back even then. The helpers share no state and can be called in any order.
 */
#ifndef TESTS_SUPPORT_COMPRESSION_H
#define TESTS_SUPPORT_COMPRESSION_H

// Text compressed by the libraries themselves, as the gzip, xz, bzip2 and
// zstd tools write it: the fixtures of the compressed-input tests.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <string>

namespace testsupport {

inline std::string gzipOf(const std::string& text) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // wrapper.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, text.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::string xzOf(const std::string& text) {
    std::string out(lzma_stream_buffer_bound(text.size()), '\0');
    size_t n = 0;
    EXPECT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                                      reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                      reinterpret_cast<uint8_t*>(&out[0]), &n, out.size()),
              LZMA_OK);
    out.resize(n);
    return out;
}

inline std::string bzip2Of(const std::string& text) {
    // The bzip2 manual asks for the input size plus 1% plus 600 bytes: 1000 bytes of text get a
    // buffer of 1610.
    std::string out(text.size() + text.size() / 100 + 600, '\0');
    // Goes in as the room available and comes back as the compressed length.
    unsigned n = static_cast<unsigned>(out.size());
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(&out[0], &n, const_cast<char*>(text.data()),
                                       static_cast<unsigned>(text.size()), 9, 0, 0),
              BZ_OK);
    out.resize(n);
    return out;
}

// With the content checksum the zstd tool writes by default.
inline std::string zstdOf(const std::string& text) {
    ZSTD_CCtx* c = ZSTD_createCCtx();
    EXPECT_NE(c, nullptr);
    EXPECT_FALSE(ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, 3)));
    EXPECT_FALSE(ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1)));
    std::string out(ZSTD_compressBound(text.size()), '\0');
    const size_t n = ZSTD_compress2(c, &out[0], out.size(), text.data(), text.size());
    EXPECT_FALSE(ZSTD_isError(n));
    // On failure n is an error code, a huge number when read as a size, so the result becomes
    // empty instead.
    out.resize(ZSTD_isError(n) ? 0 : n);
    ZSTD_freeCCtx(c);
    return out;
}

}  // namespace testsupport

#endif
