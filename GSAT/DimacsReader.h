#ifndef GSAT_DIMACSREADER_H
#define GSAT_DIMACSREADER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Problem.h"
#include "StopPoll.h"

// Reader of DIMACS CNF text: the reading rules are described in
// DimacsRules.h.
//
// Messages are returned, not printed, in the reader's own voice: a failure
// message names the input (and the line) and has no trailing line feed; a
// program that marks its errors (gsat-sequential's "STD Error: ") adds its
// mark when it prints one. Notes and warnings are whole lines without their
// line feed.

class TextSink;

// Called while a file is read, with the bytes of text read so far.
using ReadProgress = std::function<void(uint64_t)>;

struct ReadOptions {
    std::string name;          // how messages name the input (normally the file name)
    unsigned nbWorkers = 1;    // solver instances that will search the problem
    uint64_t memoryLimit = 0;  // bytes the problem may need at most; 0: the machine's memory
    // From this many literals on, the occurrence lists are built by several threads.
    uint64_t parallelLiterals = uint64_t{1} << 22;
    ReadProgress progress;  // optional, for the file entry
    // The file entry parses plain text in parts of this many bytes on up to
    // this many threads (0: as many as the machine has, at most 8), where
    // the text is clause lines of the one-clause-per-line form; other text
    // is read in turn. Either way the reading is the same.
    unsigned parseThreads = 0;
    uint64_t parallelParseBytes = uint64_t{32} << 20;
    // Optional: offered the whole text first; when it returns true it has
    // taken the text (another format), and the result is ok with no problem.
    // The file entry offers it the text once its first line other than
    // comments and blank lines has come (comment lines longer than the
    // comment text kept stand there as a "c" line), and then all of it only
    // when the hook's `looks` says the text is its format.
    std::function<bool(const char* data, size_t size)> divert;
    // Optional, for the file entry, in place of gathering the text for
    // `divert`: once `divertLooks` says the text is the hook's format,
    // the text from its start goes to the sink this returns, as it comes
    // (comment lines too long to be kept stand there as "c" lines, so that
    // the lines keep their numbers), and the result is ok and diverted: the
    // sink's owner then reads the end of the text.
    std::function<TextSink*()> divertStream;
    std::function<bool(const char* data, size_t size)> divertLooks;
    // Optional, for the file entry: asked as the input is read, decoded and
    // parsed, and as the problem is built; when it says stop the result is
    // not ok and `stopped` (no message, no problem).
    StagePoll stop;
};

struct ReadResult {
    bool ok = false;
    std::string message;                     // failure message, when !ok
    std::vector<std::string> notes;          // "c note: ..." and "c warning: ..." lines, when ok
    std::shared_ptr<const Problem> problem;  // null when !ok, or when diverted
    bool diverted = false;                   // the divert hook took the text
    bool stopped = false;                    // the stop poll ended the reading
};

// Reads DIMACS text held in memory (data need not be NUL-terminated).
ReadResult readDimacs(const char* data, size_t size, const ReadOptions& options);

// Reads a file (or pipe, or device; "-" is the standard input) to its end,
// decompressing gzip, xz, bzip2 or zstd input, and parses the text as it
// comes: only the line being read is held, and a comment line too long to be
// kept is not held at all. A NUL byte ends the reading at once: such input is
// not text. A regular file that changes while it is read is refused.
ReadResult readDimacsFile(const char* filename, const ReadOptions& options);

// Reads text held in memory as readDimacsFile reads a file: handed on in
// blocks of `block` bytes, whole lines parsed as they come. The result is
// readDimacs's, whatever the block size.
ReadResult readDimacsInBlocks(const char* data, size_t size, size_t block,
                              const ReadOptions& options);

// Reads a whole file into memory, with the same checks as readDimacsFile.
// Returns false with the failure message set.
bool readWholeFile(const char* filename, PodVector<char>& contents, std::string& message);

// The memory the reader allows a problem by default: the physical memory, or
// the control group's limit when that is lower.
uint64_t availableMemoryBytes();

#endif
