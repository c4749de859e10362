/*
 * Puts zlib, liblzma, libbz2 and libzstd behind one stepwise interface. The format found by
 * detectCompression goes to Decoder::create, which returns a decoder or null; the caller then
 * gives input with setInput and repeats decode, acting on the Step it returns. Each decoder keeps
 * its place in the caller's input between calls and translates its library's return codes into the
 * same few steps. After CORRUPT, errorText gives words for the error that decode stored.
 */
#include "Decompress.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <cstring>
#include <limits>

namespace {

// The libraries count in unsigned int; feed them at most this much at once.
constexpr size_t kChunk = size_t{1} << 30;

// With 3 GiB left a call sees 1 GiB; decode then reports OUTPUT, so that the caller calls again
// for the rest.
unsigned chunk(size_t n) {
    return static_cast<unsigned>(n < kChunk ? n : kChunk);
}

// The stream structure sees at most a chunk per call, so the true position is held apart in `next`
// and `left`.
class GzipDecoder : public Decoder {
  public:
    GzipDecoder() { ok = inflateInit2(&z, 15 + 16) == Z_OK; }  // 16: a gzip wrapper
    ~GzipDecoder() override { inflateEnd(&z); }
    bool ready() const { return ok; }
    void setInput(const unsigned char* p, size_t n) override {
        next = p;
        left = n;
    }
    size_t inputLeft() const override { return left; }
    const unsigned char* inputNext() const override { return next; }
    Step decode(unsigned char* out, size_t room, size_t& produced, bool inputEnded) override {
        const unsigned in = chunk(left), outRoom = chunk(room);
        // The cast is needed because zlib's field may be declared non-const; inflate only reads
        // the input.
        z.next_in = const_cast<unsigned char*>(next);
        z.avail_in = in;
        z.next_out = out;
        z.avail_out = outRoom;
        const int r = inflate(&z, Z_NO_FLUSH);
        // What zlib left in avail_in was not consumed, so the difference is the advance. Bytes
        // after the end of a stream thus stay available through inputNext.
        next += in - z.avail_in;
        left -= in - z.avail_in;
        produced += outRoom - z.avail_out;
        switch (r) {
            case Z_STREAM_END:
                return Step::END;
            case Z_OK:
            // Z_BUF_ERROR only says that no progress was possible, which is not fatal in zlib, so
            // it is judged like Z_OK by what is left of room and input.
            case Z_BUF_ERROR:
                if (z.avail_out == 0) return Step::OUTPUT;
                if (left != 0) return Step::OUTPUT;  // more than one chunk of input
                return inputEnded ? Step::TRUNCATED : Step::NEED_INPUT;
            case Z_MEM_ERROR:
                return Step::NO_MEMORY;
            default:
                // zlib does not set a message for every failure, hence the fallback text.
                error = z.msg != nullptr ? z.msg : "invalid compressed data";
                return Step::CORRUPT;
        }
    }
    // Keeps the allocated state, and leaves `next` and `left` alone, so a following gzip member is
    // read from where the last one ended.
    bool restart() override { return inflateReset(&z) == Z_OK; }
    std::string errorText() const override { return error; }

  private:
    z_stream z{};
    bool ok = false;
    const unsigned char* next = nullptr;
    size_t left = 0;
    std::string error;
};

// liblzma counts in size_t and advances its own pointers, so neither chunks nor a separate
// position are needed. Because of LZMA_CONCATENATED, END comes only after decode has been told
// that the input ended.
class XzDecoder : public Decoder {
  public:
    XzDecoder() { ok = start(); }
    ~XzDecoder() override { lzma_end(&s); }
    bool ready() const { return ok; }
    void setInput(const unsigned char* p, size_t n) override {
        s.next_in = p;
        s.avail_in = n;
    }
    size_t inputLeft() const override { return s.avail_in; }
    const unsigned char* inputNext() const override { return s.next_in; }
    Step decode(unsigned char* out, size_t room, size_t& produced, bool inputEnded) override {
        s.next_out = out;
        s.avail_out = room;
        // Concatenated streams are one: the end is known once the input is.
        const lzma_ret r = lzma_code(&s, inputEnded ? LZMA_FINISH : LZMA_RUN);
        produced += room - s.avail_out;
        switch (r) {
            case LZMA_STREAM_END:
                return Step::END;
            case LZMA_OK:
                // Full room may hide more pending output, and unread input means work remains;
                // either way another call is due before new input.
                if (s.avail_out == 0 || s.avail_in != 0) return Step::OUTPUT;
                return inputEnded ? Step::TRUNCATED : Step::NEED_INPUT;
            // Not fatal in liblzma: decoding can go on once there is more input, so it counts as
            // truncation only when none will come.
            case LZMA_BUF_ERROR:
                return inputEnded ? Step::TRUNCATED : Step::NEED_INPUT;
            case LZMA_MEM_ERROR:
                return Step::NO_MEMORY;
            default:
                // Only the code is kept; errorText chooses the words when asked.
                error = r;
                return Step::CORRUPT;
        }
    }
    std::string errorText() const override {
        // The xz tool's words for each code.
        switch (error) {
            case LZMA_FORMAT_ERROR:
                return "file format not recognized";
            case LZMA_OPTIONS_ERROR:
                return "unsupported options";
            case LZMA_DATA_ERROR:
                return "compressed data is corrupt";
            case LZMA_MEMLIMIT_ERROR:
                return "memory usage limit reached";
            default:
                return "internal error (bug)";
        }
    }
    // Resetting the structure also clears its input pointer and count, so setInput must come
    // before the next decode.
    bool restart() override {
        lzma_end(&s);
        s = LZMA_STREAM_INIT;
        return start();
    }

  private:
    // The largest possible memory limit in effect means no limit; also used by restart, so both
    // set up the same kind of decoder.
    bool start() {
        return lzma_stream_decoder(&s, std::numeric_limits<uint64_t>::max(), LZMA_CONCATENATED) ==
               LZMA_OK;
    }
    lzma_stream s = LZMA_STREAM_INIT;
    bool ok = false;
    lzma_ret error = LZMA_OK;
};

// Like the gzip decoder, holds the position itself because libbz2 counts in unsigned int.
class Bzip2Decoder : public Decoder {
  public:
    Bzip2Decoder() { ok = BZ2_bzDecompressInit(&b, 0, 0) == BZ_OK; }
    ~Bzip2Decoder() override {
        // Only a stream that was set up is torn down; restart keeps `ok` current for this test.
        if (ok) BZ2_bzDecompressEnd(&b);
    }
    bool ready() const { return ok; }
    void setInput(const unsigned char* p, size_t n) override {
        next = p;
        left = n;
    }
    size_t inputLeft() const override { return left; }
    const unsigned char* inputNext() const override { return next; }
    Step decode(unsigned char* out, size_t room, size_t& produced, bool inputEnded) override {
        const unsigned in = chunk(left), outRoom = chunk(room);
        b.next_in = reinterpret_cast<char*>(const_cast<unsigned char*>(next));
        b.avail_in = in;
        b.next_out = reinterpret_cast<char*>(out);
        b.avail_out = outRoom;
        const int r = BZ2_bzDecompress(&b);
        next += in - b.avail_in;
        left -= in - b.avail_in;
        produced += outRoom - b.avail_out;
        switch (r) {
            case BZ_STREAM_END:
                return Step::END;
            case BZ_OK:
                // BZ_OK also covers a call that merely ran out of something: full room or unread
                // input calls for another round, otherwise the input is used up.
                if (b.avail_out == 0 || left != 0) return Step::OUTPUT;
                return inputEnded ? Step::TRUNCATED : Step::NEED_INPUT;
            case BZ_MEM_ERROR:
                return Step::NO_MEMORY;
            default:
                error = r;
                return Step::CORRUPT;
        }
    }
    std::string errorText() const override {
        // The bzip2 tool's words for each code.
        switch (error) {
            case BZ_DATA_ERROR:
                return "data integrity (CRC) error in data";
            case BZ_DATA_ERROR_MAGIC:
                return "bad magic number (file not created by bzip2)";
            default:
                return "internal error (bug)";
        }
    }
    // libbz2 has no reset call, so the stream is ended and set up anew. The input position lives
    // outside `b` and survives, and a failure clears `ok` so that the destructor does not end the
    // stream again.
    bool restart() override {
        if (ok) BZ2_bzDecompressEnd(&b);
        b = bz_stream{};
        ok = BZ2_bzDecompressInit(&b, 0, 0) == BZ_OK;
        return ok;
    }

  private:
    bz_stream b{};
    bool ok = false;
    const unsigned char* next = nullptr;
    size_t left = 0;
    int error = BZ_OK;
};

// The input buffer's `pos` is advanced by libzstd itself and serves as the position between calls.
class ZstdDecoder : public Decoder {
  public:
    // A failed creation leaves `d` null, which ready() reports; ZSTD_freeDStream accepts null.
    ZstdDecoder() : d(ZSTD_createDStream()) {}
    ~ZstdDecoder() override { ZSTD_freeDStream(d); }
    bool ready() const { return d != nullptr; }
    void setInput(const unsigned char* p, size_t n) override {
        in.src = p;
        in.size = n;
        in.pos = 0;
    }
    size_t inputLeft() const override { return in.size - in.pos; }
    const unsigned char* inputNext() const override {
        return static_cast<const unsigned char*>(in.src) + in.pos;
    }
    Step decode(unsigned char* out, size_t room, size_t& produced, bool inputEnded) override {
        ZSTD_outBuffer o{out, room, 0};
        const size_t r = ZSTD_decompressStream(d, &o, &in);
        produced += o.pos;
        if (ZSTD_isError(r)) {
            // Running out of memory is told apart from bad data, since the file itself may be
            // fine.
            if (ZSTD_getErrorCode(r) == ZSTD_error_memory_allocation) return Step::NO_MEMORY;
            error = ZSTD_getErrorName(r);
            return Step::CORRUPT;
        }
        if (r == 0) return Step::END;  // a frame ended, all its output given
        // A non-zero r is only a hint that the frame goes on. When the room is full the decoder
        // may still hold output, so another call is asked for even if all input is consumed.
        if (o.pos == o.size || in.pos != in.size) return Step::OUTPUT;
        return inputEnded ? Step::TRUNCATED : Step::NEED_INPUT;
    }
    // Drops the frame state but keeps the context and its parameters; `in` is untouched, so the
    // next frame starts at in.pos.
    bool restart() override { return !ZSTD_isError(ZSTD_DCtx_reset(d, ZSTD_reset_session_only)); }
    std::string errorText() const override { return error; }

  private:
    ZSTD_DStream* d;
    ZSTD_inBuffer in{nullptr, 0, 0};
    std::string error;
};

// The constructors record a failed setup instead of throwing; here it becomes a null pointer, and
// the half-built decoder is destroyed on return.
template <typename D>
std::unique_ptr<Decoder> readyOrNull() {
    auto d = std::make_unique<D>();
    if (!d->ready()) return nullptr;
    return d;
}

}  // namespace

// Each length test comes before the bytes are read, so a short or empty buffer gives NONE: "BZh"
// alone is not yet taken for bzip2.
Compression detectCompression(const unsigned char* p, size_t n) {
    if (n >= 2 && p[0] == 0x1f && p[1] == 0x8b) return Compression::GZIP;
    static const unsigned char xz[6] = {0xfd, '7', 'z', 'X', 'Z', 0x00};
    if (n >= 6 && std::memcmp(p, xz, 6) == 0) return Compression::XZ;
    // The fourth byte is the block size digit: "BZh9" matches, "BZh0" does not.
    if (n >= 4 && p[0] == 'B' && p[1] == 'Z' && p[2] == 'h' && p[3] >= '1' && p[3] <= '9')
        return Compression::BZIP2;
    if (n >= 4 && p[0] == 0x28 && p[1] == 0xb5 && p[2] == 0x2f && p[3] == 0xfd)
        return Compression::ZSTD;
    return Compression::NONE;
}

const char* compressionName(Compression format) {
    switch (format) {
        case Compression::GZIP:
            return "gzip";
        case Compression::XZ:
            return "xz";
        case Compression::BZIP2:
            return "bzip2";
        case Compression::ZSTD:
            return "zstd";
        case Compression::NONE:
            break;
    }
    // Reached for NONE, which has no compressed format to name.
    return "plain";
}

// Null stands both for NONE and for a library that could not be set up, so a caller that must tell
// them apart checks the format first.
std::unique_ptr<Decoder> Decoder::create(Compression format) {
    switch (format) {
        case Compression::GZIP:
            return readyOrNull<GzipDecoder>();
        case Compression::XZ:
            return readyOrNull<XzDecoder>();
        case Compression::BZIP2:
            return readyOrNull<Bzip2Decoder>();
        case Compression::ZSTD:
            return readyOrNull<ZstdDecoder>();
        case Compression::NONE:
            break;
    }
    return nullptr;
}
