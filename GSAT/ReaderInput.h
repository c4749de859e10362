#ifndef GSAT_READERINPUT_H
#define GSAT_READERINPUT_H

// The reader's input: a file, a pipe, a device or the standard input (the
// name "-"), opened once and read to its end, its text handed on block by
// block as it comes. Compressed input (gzip, xz, bzip2, zstd, recognised by
// its first bytes whatever the name) is decompressed as it is read, with no
// temporary file, on a thread of its own when one can be had. A regular file
// is not mapped but read, so that a file that shrinks while it is read ends
// with a message instead of a fault.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DimacsReader.h"
#include "PodVector.h"
#include "StopPoll.h"

// Where the text goes, block by block.
class TextSink {
  public:
    virtual ~TextSink() = default;
    // Told once, before the first block: the bytes of text the input holds
    // when that is known (plain text in a regular file), else 0, and whether
    // the text is decoded from compressed input (on a thread of its own).
    virtual void expect(uint64_t bytes, bool decoded) {
        (void)bytes;
        (void)decoded;
    }
    // Room for n more bytes of text. Throws std::bad_alloc.
    virtual char* room(size_t n) = 0;
    // Takes the n bytes written at room(). False, with `message` set, when
    // the text is refused (a NUL byte): the reading stops. For compressed
    // input the decoding still goes on to the end, so that damaged data is
    // reported as such rather than by the garbage it decodes to.
    virtual bool commit(size_t n, std::string& message) = 0;
};

// Reads all of `filename` into `sink`; false with `message` set when it
// cannot be read. `name` is how messages name the input; `progress`, when
// set, is called after each block with the bytes of text read so far;
// `warnings` receives whole "c warning: ..." lines about the input. `stop`,
// when set, is asked as the input is read (Stage::READING; a read that waits
// for a pipe's bytes asks it every few milliseconds), decoded
// (Stage::DECODING, on the decoding thread) and handed to the sink
// (Stage::PARSING, after each block): when it says stop, the reading ends
// with false, no message and `*stopped` set.
bool readInputText(const char* filename, const std::string& name, const ReadProgress& progress,
                   TextSink& sink, std::string& message, std::vector<std::string>& warnings,
                   const StagePoll& stop = StagePoll(), bool* stopped = nullptr);

#endif
