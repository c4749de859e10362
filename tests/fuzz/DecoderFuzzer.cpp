// Arbitrary bytes as compressed input: through each decoder directly (the
// first byte picks gzip, xz, bzip2 or zstd, the rest is the stream), and as
// a file the reader opens (recognised by its own first bytes, decoded on the
// reader's thread as it parses, by the CNF reader and by the WCNF reader).
// None may crash, hang or grow beyond the caps; a failure always says why,
// and whatever loads is a problem or a formula.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Decompress.h"
#include "DimacsReader.h"
#include "Wcnf.h"

namespace {

constexpr size_t kMaxOutput = size_t{8} << 20;

void decodeDirectly(Compression format, const unsigned char* p, size_t n) {
    std::unique_ptr<Decoder> decoder = Decoder::create(format);
    if (decoder == nullptr) return;
    decoder->setInput(p, n);
    std::vector<unsigned char> out(1 << 16);
    size_t total = 0;
    for (int steps = 0; steps < 100000; ++steps) {
        size_t produced = 0;
        const Decoder::Step step = decoder->decode(out.data(), out.size(), produced, true);
        total += produced;
        if (produced > out.size() || total > kMaxOutput) return;
        switch (step) {
            case Decoder::Step::OUTPUT:
                continue;
            case Decoder::Step::END:
                if (decoder->inputLeft() == 0 || !decoder->restart()) return;
                continue;
            case Decoder::Step::CORRUPT:
                if (decoder->errorText().empty()) std::abort();  // says why
                return;
            default:
                return;
        }
    }
    std::abort();  // a decoder that never ends
}

void readAsFile(const uint8_t* data, size_t size) {
    const int fd = memfd_create("fuzz", 0);
    if (fd < 0) return;
    size_t done = 0;
    while (done < size) {
        const ssize_t w = write(fd, data + done, size - done);
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
    if (done == size) {
        ReadOptions options;
        options.name = "fuzz.cnf";
        options.memoryLimit = 2u << 20;
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        const ReadResult r = readDimacsFile(path.c_str(), options);
        if (!r.ok && r.message.empty()) std::abort();
        if (r.ok && r.problem == nullptr && !r.diverted) std::abort();
        // The WCNF reader over the same file, decoded as it reads.
        wcnf::Formula f;
        const wcnf::ReadResult w = wcnf::readFile(path.c_str(), "fuzz.wcnf", f, 2u << 20);
        if (!w.ok && w.message.empty()) std::abort();
        if (w.ok && (f.start.size() != f.clauses() + 1 || f.start.back() != f.literals.size()))
            std::abort();
    }
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const Compression formats[] = {Compression::GZIP, Compression::XZ, Compression::BZIP2,
                                          Compression::ZSTD};
    decodeDirectly(formats[data[0] % 4], data + 1, size - 1);
    readAsFile(data + 1, size - 1);
    return 0;
}
