#ifndef GSAT_DECOMPRESS_H
#define GSAT_DECOMPRESS_H

// Stream decoders of the compressed formats the reader accepts: gzip (zlib),
// xz (liblzma), bzip2 (libbz2) and zstd (libzstd), recognised by their first
// bytes.

#include <cstddef>
#include <memory>
#include <string>

enum class Compression { NONE, GZIP, XZ, BZIP2, ZSTD };

// The longest signature looked for.
constexpr size_t kSignatureBytes = 6;

// The format whose signature begins the n bytes at p (NONE for text, and
// when n is too short to tell).
Compression detectCompression(const unsigned char* p, size_t n);

// "gzip", "xz", "bzip2", "zstd".
const char* compressionName(Compression format);

class Decoder {
  public:
    enum class Step {
        NEED_INPUT,  // all input consumed: give more (or say there is none)
        OUTPUT,      // the output room is full: call again with more room
        END,         // the compressed stream ended
        TRUNCATED,   // the input ended inside the compressed stream
        CORRUPT,     // the compressed data is not valid
        NO_MEMORY,
    };

    // A decoder of `format` (not NONE); null when it cannot be set up.
    static std::unique_ptr<Decoder> create(Compression format);
    virtual ~Decoder() = default;

    // The next input, which must stay valid until the decoder asks for more.
    virtual void setInput(const unsigned char* p, size_t n) = 0;
    virtual size_t inputLeft() const = 0;
    // The input not yet consumed (inputLeft() bytes).
    virtual const unsigned char* inputNext() const = 0;
    // Decodes into out[0, room), adding the bytes written to `produced`;
    // `inputEnded` tells that no input follows the current one.
    virtual Step decode(unsigned char* out, size_t room, size_t& produced, bool inputEnded) = 0;
    // Starts a new stream (a file may hold several, one after the other).
    virtual bool restart() = 0;
    // After CORRUPT: what is wrong, in the library's words ("incorrect data
    // check", "data integrity (CRC) error in data"...).
    virtual std::string errorText() const = 0;
};

#endif
