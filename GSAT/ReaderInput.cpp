#include "ReaderInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>

#include "Decompress.h"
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

// The text as it arrives, block by block: checked for NUL bytes and
// appended.
class TextSink {
  public:
    TextSink(PodVector<char>& text, const std::string& name, const ReadProgress& progress)
        : text(text), name(name), progress(progress) {}

    // Room for at least n more bytes at the end of the text.
    char* room(size_t n) {
        if (text.capacity() - text.size() < n)
            text.reserve(text.size() + std::max(n, text.size() / 2));
        return text.data() + text.size();
    }
    // Takes n bytes written at room(); false (message set) on a NUL byte.
    bool commit(size_t n, std::string& message) {
        const char* b = text.data() + text.size();
        const char* nul = static_cast<const char*>(std::memchr(b, '\0', n));
        if (nul != nullptr) {
            const uint32_t lines = dimacs::countLineEnds(text.data(), nul);
            message = name + ":" + std::to_string(lines + 1) + ": NUL byte: not a text file";
            return false;
        }
        text.setSize(text.size() + n);
        if (progress) progress(text.size());
        return true;
    }

  private:
    PodVector<char>& text;
    const std::string& name;
    const ReadProgress& progress;
};

// A read that is retried when a signal interrupts it; -1 on an error.
ssize_t readSome(int fd, void* dst, size_t n) {
    while (true) {
        const ssize_t got = ::read(fd, dst, n);
        if (got >= 0 || errno != EINTR) return got;
    }
}

// Reads from the descriptor to its end, straight into the text; `head`
// bytes already stand in the text's room. False on an error (message set).
bool readPlain(int fd, TextSink& sink, size_t head, const std::string& name, uint64_t& rawBytes,
               std::string& message) {
    // A NUL byte is not text: each block is checked as it comes, so that an
    // endless device such as /dev/zero cannot fill the memory.
    if (head != 0 && !sink.commit(head, message)) return false;
    while (true) {
        const ssize_t got = readSome(fd, sink.room(kBlock), kBlock);
        if (got < 0) {
            message = cannotOpen(name);
            return false;
        }
        if (got == 0) return true;
        rawBytes += static_cast<uint64_t>(got);
        if (!sink.commit(static_cast<size_t>(got), message)) return false;
    }
}

// Decompresses the rest of the input into the text; the first `head` bytes
// are at `first`.
bool readCompressed(Compression format, int fd, const char* first, size_t head, TextSink& sink,
                    const std::string& name, uint64_t& rawBytes, std::string& message) {
    std::unique_ptr<Decoder> decoder = Decoder::create(format);
    const std::string what = std::string(compressionName(format));
    if (decoder == nullptr) {
        message = name + ": out of memory while decompressing the " + what + " file";
        return false;
    }
    PodVector<unsigned char> raw;
    raw.resize(kBlock);
    std::memcpy(raw.data(), first, head);
    decoder->setInput(raw.data(), head);
    bool ended = false;
    auto refill = [&] {
        const ssize_t got = readSome(fd, raw.data(), kBlock);
        if (got <= 0) {
            ended = true;
            return got == 0;
        }
        rawBytes += static_cast<uint64_t>(got);
        decoder->setInput(raw.data(), static_cast<size_t>(got));
        return true;
    };
    while (true) {
        size_t produced = 0;
        auto* out = reinterpret_cast<unsigned char*>(sink.room(kBlock));
        const Decoder::Step step = decoder->decode(out, kBlock, produced, ended);
        if (produced != 0 && !sink.commit(produced, message)) return false;
        switch (step) {
            case Decoder::Step::OUTPUT:
                break;
            case Decoder::Step::NEED_INPUT:
                if (!refill()) {
                    message = cannotOpen(name);
                    return false;
                }
                break;
            case Decoder::Step::END:
                // Another stream may follow this one in the same file.
                if (decoder->inputLeft() == 0) {
                    if (!ended && !refill()) {
                        message = cannotOpen(name);
                        return false;
                    }
                    if (ended) return true;
                }
                if (!decoder->restart()) {
                    message = name + ": out of memory while decompressing the " + what + " file";
                    return false;
                }
                break;
            case Decoder::Step::TRUNCATED:
                message = name + ": truncated " + what + " file: the compressed data ends early";
                return false;
            case Decoder::Step::CORRUPT:
                message = name + ": corrupt " + what + " file: the compressed data is not valid";
                return false;
            case Decoder::Step::NO_MEMORY:
                message = name + ": out of memory while decompressing the " + what + " file";
                return false;
        }
    }
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool readOpenInput(int fd, const struct stat& st, const std::string& name,
                   const ReadProgress& progress, PodVector<char>& text, std::string& message) {
    text.clear();
    const bool regular = S_ISREG(st.st_mode);
    // A file given as the standard input may have been read in part already
    // (a shell's `read` before the program started): its input is the rest.
    uint64_t expected = 0;
    if (regular) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        const off_t start = at > 0 ? at : 0;
        expected = st.st_size > start ? static_cast<uint64_t>(st.st_size - start) : 0;
    }
    if (expected > 0) text.reserve(static_cast<size_t>(expected) + 1);
    TextSink sink(text, name, progress);
    // The first bytes tell whether the input is compressed: they are read
    // into the text's room, where plain text stays.
    size_t head = 0;
    uint64_t rawBytes = 0;
    char* const first = sink.room(kBlock);
    while (head < kSignatureBytes) {
        const ssize_t got = readSome(fd, first + head, kBlock - head);
        if (got < 0) {
            message = cannotOpen(name);
            return false;
        }
        if (got == 0) break;
        head += static_cast<size_t>(got);
    }
    rawBytes = head;
    const Compression format =
        detectCompression(reinterpret_cast<const unsigned char*>(first), head);
    const bool read = format == Compression::NONE
                          ? readPlain(fd, sink, head, name, rawBytes, message)
                          : readCompressed(format, fd, first, head, sink, name, rawBytes, message);
    if (!read) return false;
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
               PodVector<char>& text, std::string& message) {
    struct stat st {};
    int fd = openInput(filename, name, st, message);
    if (fd < 0) return false;
    struct Closer {
        int fd;
        ~Closer() {
            if (fd != STDIN_FILENO) ::close(fd);
        }
    } closer{fd};
    return readOpenInput(fd, st, name, progress, text, message);
}

}  // namespace

bool readInputText(const char* filename, const std::string& name, const ReadProgress& progress,
                   PodVector<char>& text, std::string& message) {
    try {
        return readInput(filename, name, progress, text, message);
    } catch (const std::bad_alloc&) {
        message = name + ": out of memory while reading the file";
        return false;
    }
}

bool readWholeFile(const char* filename, PodVector<char>& contents, std::string& message) {
    return readInput(filename, filename, ReadProgress(), contents, message);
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
