#include "ReaderInput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "Decompress.h"
#include "DimacsRules.h"
#include "DimacsText.h"

namespace {

constexpr size_t kBlock = size_t{1} << 20;

std::string cannotOpen(const std::string& name) {
    return "cannot open '" + name + "'.";
}

bool isStandardInput(const char* filename) {
    return std::strcmp(filename, "-") == 0;
}

// Opens the file once (it is never reopened: a named pipe has one reader,
// and its writer would meet none if the reader came and went) and checks it
// is not a directory. Returns the descriptor, or -1 with the message set
// (naming the input `name`, as every message does).
int openInput(const char* filename, const std::string& name, struct stat& st,
              std::string& message) {
    const bool standardInput = isStandardInput(filename);
    int fd = standardInput ? STDIN_FILENO : ::open(filename, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        message = cannotOpen(name);
        return -1;
    }
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        if (!standardInput) ::close(fd);
        message = cannotOpen(name);
        return -1;
    }
    return fd;
}

// What readSome returns when the stop poll ended the reading.
constexpr ssize_t kStopped = -2;

// How long a read from input that may keep the reader waiting (a pipe, a
// terminal, a socket) waits for bytes before it asks the stop poll again.
constexpr int kWaitMilliseconds = 10;

// A read that is retried when a signal interrupts it; -1 on an error. With a
// pacer that polls, the pacer is asked first, and input that is not a regular
// file is waited for in short spells, the pacer asked between them (a stop
// signal also ends the wait at once): kStopped when it says stop.
ssize_t readSome(int fd, void* dst, size_t n, StagePacer* pacer = nullptr, bool waits = false) {
    if (pacer != nullptr && pacer->polls()) {
        if (pacer->spend(n)) return kStopped;
        while (waits) {
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, kWaitMilliseconds);
            if (ready > 0 || (ready < 0 && errno != EINTR)) break;  // the read tells
            if (pacer->now()) return kStopped;
        }
    }
    while (true) {
        const ssize_t got = ::read(fd, dst, n);
        if (got >= 0 || errno != EINTR) return got;
        if (pacer != nullptr && pacer->now()) return kStopped;
    }
}

// The input's descriptor, and how its reads ask the stop poll.
struct Source {
    int fd;
    bool waits;  // not a regular file: a read may wait for its bytes
    StagePoll stop;
};

// The text on its way to the sink, with the progress report. The sink
// parses what it is given: the stop poll is asked after each block, as
// parsing it is the work done meanwhile; a stop ends the reading as a
// refusal does, with stopped() set and no message.
class Delivery {
  public:
    Delivery(TextSink& sink, const ReadProgress& progress, const StagePoll& stop)
        : sink(sink), progress(progress), parsing(stop, Stage::PARSING) {}
    char* room(size_t n) { return sink.room(n); }
    bool commit(size_t n, std::string& message) {
        if (!sink.commit(n, message)) return false;
        bytes += n;
        if (progress) progress(bytes);
        return !parsing.spend(n);
    }
    bool stopped() const { return parsing.stopped(); }

  private:
    TextSink& sink;
    const ReadProgress& progress;
    StagePacer parsing;
    uint64_t bytes = 0;
};

// Reads from the descriptor to its end, straight into the sink; `head`
// bytes already stand in the sink's room. A NUL byte is not text: each block
// is checked as it comes, so that an endless device such as /dev/zero ends
// the reading at once.
bool readPlain(const Source& in, Delivery& out, size_t head, const std::string& name,
               uint64_t& rawBytes, std::string& message, bool& stopped) {
    if (head != 0 && !out.commit(head, message)) return false;
    StagePacer reading(in.stop, Stage::READING);
    while (true) {
        const ssize_t got = readSome(in.fd, out.room(kBlock), kBlock, &reading, in.waits);
        if (got == kStopped) return !(stopped = true);
        if (got < 0) {
            message = cannotOpen(name);
            return false;
        }
        if (got == 0) return true;
        rawBytes += static_cast<uint64_t>(got);
        if (!out.commit(static_cast<size_t>(got), message)) return false;
    }
}

// ---- Compressed input -------------------------------------------------------

// How the decoding ended.
struct Decoded {
    // ABANDONED: the reading thread wanted no more; STOPPED: the stop poll.
    enum Kind { OK, READ_ERROR, TRUNCATED, CORRUPT, NO_MEMORY, ABANDONED, STOPPED } kind = OK;
    std::string detail;          // the decoder's words, for CORRUPT
    bool trailingZeros = false;  // zero bytes after the last gzip stream, ignored
    uint64_t rawBytes = 0;
};

// Where the decoded text goes: block() gives room for kBlock bytes (null
// when the reading is abandoned), take(n) hands the n bytes written there on.
class DecodedBlocks {
  public:
    virtual ~DecodedBlocks() = default;
    virtual unsigned char* block() = 0;
    virtual void take(size_t n) = 0;
};

// True when the rest of the input, from the decoder's current position on,
// is zero bytes only (what gzip ignores after its last stream).
bool onlyZerosLeft(Decoder& decoder, const Source& in, StagePacer& reading,
                   PodVector<unsigned char>& raw, Decoded& result) {
    auto zeros = [](const unsigned char* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (p[i] != 0) return false;
        return true;
    };
    if (!zeros(decoder.inputNext(), decoder.inputLeft())) return false;
    while (true) {
        const ssize_t got = readSome(in.fd, raw.data(), kBlock, &reading, in.waits);
        if (got < 0) {
            result.kind = got == kStopped ? Decoded::STOPPED : Decoded::READ_ERROR;
            return true;
        }
        if (got == 0) return true;
        result.rawBytes += static_cast<uint64_t>(got);
        if (!zeros(raw.data(), static_cast<size_t>(got))) return false;
    }
}

// Decodes the rest of the input (whose first `head` bytes already stand in
// `raw`) into `out`, stream after stream.
Decoded decodeAll(Compression format, Decoder& decoder, const Source& in,
                  PodVector<unsigned char>& raw, size_t head, uint64_t rawBytes,
                  DecodedBlocks& out) {
    Decoded result;
    result.rawBytes = rawBytes;
    decoder.setInput(raw.data(), head);
    bool ended = false;
    bool stopped = false;
    StagePacer reading(in.stop, Stage::READING);
    StagePacer decoding(in.stop, Stage::DECODING);
    auto refill = [&] {
        const ssize_t got = readSome(in.fd, raw.data(), kBlock, &reading, in.waits);
        if (got == kStopped) return !(stopped = true);
        if (got <= 0) {
            ended = true;
            return got == 0;
        }
        result.rawBytes += static_cast<uint64_t>(got);
        decoder.setInput(raw.data(), static_cast<size_t>(got));
        return true;
    };
    auto fail = [&](Decoded::Kind kind) {
        result.kind = kind;
        return result;
    };
    while (true) {
        if (decoding.spend(kBlock)) return fail(Decoded::STOPPED);
        unsigned char* room = out.block();
        if (room == nullptr) return fail(Decoded::ABANDONED);
        size_t produced = 0;
        const Decoder::Step step = decoder.decode(room, kBlock, produced, ended);
        out.take(produced);
        switch (step) {
            case Decoder::Step::OUTPUT:
                break;
            case Decoder::Step::NEED_INPUT:
                if (!refill()) return fail(stopped ? Decoded::STOPPED : Decoded::READ_ERROR);
                break;
            case Decoder::Step::END:
                // Another stream may follow this one in the same file.
                if (decoder.inputLeft() == 0) {
                    if (!ended && !refill())
                        return fail(stopped ? Decoded::STOPPED : Decoded::READ_ERROR);
                    if (ended) return result;
                }
                // Zero bytes after a gzip stream (a tape block's padding)
                // are ignored, as gzip ignores them.
                if (format == Compression::GZIP && *decoder.inputNext() == 0 &&
                    onlyZerosLeft(decoder, in, reading, raw, result)) {
                    result.trailingZeros = result.kind == Decoded::OK;
                    return result;
                }
                if (!decoder.restart()) return fail(Decoded::NO_MEMORY);
                break;
            case Decoder::Step::TRUNCATED:
                return fail(Decoded::TRUNCATED);
            case Decoder::Step::CORRUPT:
                result.detail = decoder.errorText();
                return fail(Decoded::CORRUPT);
            case Decoder::Step::NO_MEMORY:
                return fail(Decoded::NO_MEMORY);
        }
    }
}

// Decoding on the reading thread, straight into the sink. Once the sink has
// refused the text, the rest is decoded into a scratch block and dropped.
class DirectBlocks : public DecodedBlocks {
  public:
    DirectBlocks(Delivery& out, std::string& refusal) : out(out), refusal(refusal) {}
    unsigned char* block() override {
        if (out.stopped()) return nullptr;
        if (refused) return scratch.data();
        return reinterpret_cast<unsigned char*>(out.room(kBlock));
    }
    void take(size_t n) override {
        if (refused || n == 0) return;
        if (!out.commit(n, refusal) && !out.stopped()) {
            refused = true;
            scratch.resize(kBlock);
        }
    }
    bool wasRefused() const { return refused; }

  private:
    Delivery& out;
    std::string& refusal;
    bool refused = false;
    PodVector<unsigned char> scratch;
};

// Decoding on a thread of its own, which fills blocks ahead of the reader:
// the text is parsed while the next blocks are decoded. There are blocks
// enough for the decoder to go on while the reader parses the text it
// gathered for its threads (DimacsReader's parts, 32 MB); each is allocated
// when first filled, so a small input takes few.
class ThreadedBlocks : public DecodedBlocks {
  public:
    static constexpr size_t kSlots = 48;

    // The decoding thread's side.
    unsigned char* block() override {
        std::unique_lock<std::mutex> lock(m);
        changed.wait(lock, [&] { return abandoned || filled < kSlots; });
        if (abandoned) return nullptr;
        std::unique_ptr<unsigned char[]>& b = buffers[(first + filled) % kSlots];
        if (b == nullptr) b.reset(new unsigned char[kBlock]);  // written before it is read
        return b.get();
    }
    void take(size_t n) override {
        if (n == 0) return;
        std::lock_guard<std::mutex> lock(m);
        sizes[(first + filled) % kSlots] = n;
        ++filled;
        changed.notify_all();
    }
    void finished(Decoded d) {
        std::lock_guard<std::mutex> lock(m);
        result = std::move(d);
        done = true;
        changed.notify_all();
    }

    // The reading thread's side: the next block, or false at the end.
    bool next(const unsigned char*& p, size_t& n) {
        std::unique_lock<std::mutex> lock(m);
        if (taken) {
            first = (first + 1) % kSlots;
            --filled;
            taken = false;
            changed.notify_all();
        }
        changed.wait(lock, [&] { return filled != 0 || done; });
        if (filled == 0) return false;
        p = buffers[first].get();
        n = sizes[first];
        taken = true;
        return true;
    }
    void abandon() {
        std::lock_guard<std::mutex> lock(m);
        abandoned = true;
        changed.notify_all();
    }
    Decoded outcome() {
        std::lock_guard<std::mutex> lock(m);
        return result;
    }

  private:
    std::mutex m;
    std::condition_variable changed;
    std::unique_ptr<unsigned char[]> buffers[kSlots];
    size_t sizes[kSlots] = {};
    size_t first = 0, filled = 0;
    bool taken = false, done = false, abandoned = false;
    Decoded result;
};

// Decodes on a second thread; false when none can be started (the caller
// then decodes itself). On return the thread has ended.
bool decodeOnAThread(Compression format, Decoder& decoder, const Source& in,
                     PodVector<unsigned char>& raw, size_t head, uint64_t rawBytes, Delivery& out,
                     std::string& refusal, bool& refused, Decoded& result) {
    ThreadedBlocks blocks;
    std::thread worker;
    try {
        worker = std::thread([&] {
            Decoded d;
            try {
                d = decodeAll(format, decoder, in, raw, head, rawBytes, blocks);
            } catch (...) {
                d.kind = Decoded::NO_MEMORY;
            }
            blocks.finished(std::move(d));
        });
    } catch (const std::system_error&) {
        return false;
    }
    struct Joiner {
        ThreadedBlocks& blocks;
        std::thread& worker;
        ~Joiner() {
            blocks.abandon();
            worker.join();
        }
    } joiner{blocks, worker};
    const unsigned char* p = nullptr;
    size_t n = 0;
    while (blocks.next(p, n)) {
        if (refused) continue;
        std::memcpy(out.room(n), p, n);
        refused = !out.commit(n, refusal);
        if (out.stopped()) {
            // The decoding thread is abandoned (the joiner) at once.
            result.kind = Decoded::STOPPED;
            return true;
        }
    }
    result = blocks.outcome();
    return true;
}

// Decompresses the rest of the input into the sink; the first `head` bytes
// are at `first`.
bool readCompressed(Compression format, const Source& in, const char* first, size_t head,
                    Delivery& out, const std::string& name, uint64_t& rawBytes,
                    std::string& message, std::vector<std::string>& warnings, bool& stopped) {
    const std::string what = std::string(compressionName(format));
    const std::string noMemory = name + ": out of memory while decompressing the " + what + " file";
    std::unique_ptr<Decoder> decoder;
    try {
        decoder = Decoder::create(format);
    } catch (const std::bad_alloc&) {
    }
    if (decoder == nullptr) {
        message = noMemory;
        return false;
    }
    PodVector<unsigned char> raw;
    raw.resize(kBlock);
    std::memcpy(raw.data(), first, head);
    std::string refusal;
    bool refused = false;
    Decoded result;
    if (!decodeOnAThread(format, *decoder, in, raw, head, rawBytes, out, refusal, refused,
                         result)) {
        DirectBlocks direct(out, refusal);
        result = decodeAll(format, *decoder, in, raw, head, rawBytes, direct);
        refused = direct.wasRefused();
    }
    rawBytes = result.rawBytes;
    if (result.kind == Decoded::STOPPED || out.stopped()) return !(stopped = true);
    switch (result.kind) {
        case Decoded::OK:
        case Decoded::ABANDONED:
        case Decoded::STOPPED:
            break;
        case Decoded::READ_ERROR:
            message = cannotOpen(name);
            return false;
        case Decoded::TRUNCATED:
            message = name + ": truncated " + what + " file: the compressed data ends early";
            return false;
        case Decoded::CORRUPT:
            message = name + ": corrupt " + what + " file: the compressed data is not valid (" +
                      result.detail + ")";
            return false;
        case Decoded::NO_MEMORY:
            message = noMemory;
            return false;
    }
    // The data decoded whole and valid: a refusal of its text stands.
    if (refused) {
        message = std::move(refusal);
        return false;
    }
    if (result.trailingZeros)
        warnings.push_back("c warning: " + name +
                           ": decompression OK, trailing zero bytes ignored");
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool readOpenInput(int fd, const struct stat& st, const std::string& name, Delivery& out,
                   TextSink& sink, std::string& message, std::vector<std::string>& warnings,
                   const StagePoll& stop, bool& stopped) {
    const bool regular = S_ISREG(st.st_mode);
    const Source in{fd, !regular, stop};
    StagePacer reading(stop, Stage::READING);
    // A file given as the standard input may have been read in part already
    // (a shell's `read` before the program started): its input is the rest.
    uint64_t expected = 0;
    if (regular) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        const off_t start = at > 0 ? at : 0;
        expected = st.st_size > start ? static_cast<uint64_t>(st.st_size - start) : 0;
    }
    // The first bytes tell whether the input is compressed: they are read
    // into a block of their own, then handed on as text or to the decoder.
    char first[kSignatureBytes];
    size_t head = 0;
    while (head < kSignatureBytes) {
        const ssize_t got = readSome(fd, first + head, kSignatureBytes - head, &reading, in.waits);
        if (got == kStopped) return !(stopped = true);
        if (got < 0) {
            message = cannotOpen(name);
            return false;
        }
        if (got == 0) break;
        head += static_cast<size_t>(got);
    }
    uint64_t rawBytes = head;
    const Compression format =
        detectCompression(reinterpret_cast<const unsigned char*>(first), head);
    bool read = false;
    if (format == Compression::NONE) {
        sink.expect(expected, false);
        if (head != 0) std::memcpy(out.room(head), first, head);
        read = readPlain(in, out, head, name, rawBytes, message, stopped);
    } else {
        sink.expect(0, true);
        read = readCompressed(format, in, first, head, out, name, rawBytes, message, warnings,
                              stopped);
    }
    if (out.stopped()) stopped = true;
    if (!read || stopped) return false;
    // A regular file read whole gave what it held when it was opened;
    // otherwise it changed while it was read (a writer still at work, an
    // editor saving over it) and the text may be part old, part new.
    struct stat after {};
    if (regular && (::fstat(fd, &after) != 0 || !sameFile(st, after) || rawBytes != expected)) {
        message = name + ": the file changed while it was read";
        return false;
    }
    return true;
}

// Reads the whole input; std::bad_alloc goes to the caller.
bool readInput(const char* filename, const std::string& name, const ReadProgress& progress,
               TextSink& sink, std::string& message, std::vector<std::string>& warnings,
               const StagePoll& stop, bool& stopped) {
    struct stat st {};
    int fd = openInput(filename, name, st, message);
    if (fd < 0) return false;
    struct Closer {
        int fd;
        ~Closer() {
            if (fd != STDIN_FILENO) ::close(fd);
        }
    } closer{fd};
    Delivery out(sink, progress, stop);
    return readOpenInput(fd, st, name, out, sink, message, warnings, stop, stopped);
}

// The whole text in memory, checked for NUL bytes block by block.
class WholeText : public TextSink {
  public:
    WholeText(PodVector<char>& text, const char* filename) : text(text), filename(filename) {
        text.clear();
    }
    void expect(uint64_t bytes, bool) override {
        if (bytes > 0) text.reserve(static_cast<size_t>(bytes) + 1);
    }
    char* room(size_t n) override {
        if (text.capacity() - text.size() < n)
            text.reserve(text.size() + std::max(n, text.size() / 2));
        return text.data() + text.size();
    }
    bool commit(size_t n, std::string& message) override {
        const char* b = text.data() + text.size();
        const char* nul = static_cast<const char*>(std::memchr(b, '\0', n));
        if (nul != nullptr) {
            message =
                nulByteMessage(filename, 1 + uint64_t{dimacs::countLineEnds(text.data(), nul)});
            return false;
        }
        text.setSize(text.size() + n);
        return true;
    }

  private:
    PodVector<char>& text;
    const char* filename;
};

}  // namespace

bool readInputText(const char* filename, const std::string& name, const ReadProgress& progress,
                   TextSink& sink, std::string& message, std::vector<std::string>& warnings,
                   const StagePoll& stop, bool* stopped) {
    bool seen = false;
    struct Tell {
        bool& seen;
        bool* stopped;
        ~Tell() {
            if (stopped != nullptr) *stopped = seen;
        }
    } tell{seen, stopped};
    try {
        return readInput(filename, name, progress, sink, message, warnings, stop, seen);
    } catch (const std::bad_alloc&) {
        message = name + ": out of memory while reading the file";
        return false;
    }
}

bool readWholeFile(const char* filename, PodVector<char>& contents, std::string& message) {
    WholeText sink(contents, filename);
    std::vector<std::string> warnings;
    bool stopped = false;
    return readInput(filename, filename, ReadProgress(), sink, message, warnings, StagePoll(),
                     stopped);
}

uint64_t availableMemoryBytes() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    uint64_t bytes = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : UINT64_MAX;
    std::ifstream limit("/sys/fs/cgroup/memory.max");
    unsigned long long cgroup = 0;
    if (limit >> cgroup && cgroup > 0 && cgroup < bytes) bytes = cgroup;
    return bytes;
}
