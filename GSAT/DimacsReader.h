#ifndef GSAT_DIMACSREADER_H
#define GSAT_DIMACSREADER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Problem.h"

// Reader of DIMACS CNF text: the reading rules are described in
// DimacsRules.h.
//
// Messages are returned, not printed, in the reader's own voice: a failure
// message names the input (and the line) and has no trailing line feed; a
// program that marks its errors (gsat-sequential's "STD Error: ") adds its
// mark when it prints one. Notes and warnings are whole lines without their
// line feed.

// Called while a file is read, with the bytes of text read so far.
using ReadProgress = std::function<void(uint64_t)>;

struct ReadOptions {
    std::string name;          // how messages name the input (normally the file name)
    unsigned nbWorkers = 1;    // solver instances that will search the problem
    uint64_t memoryLimit = 0;  // bytes the problem may need at most; 0: the machine's memory
    // From this many literals on, the occurrence lists are built by several threads.
    uint64_t parallelLiterals = uint64_t{1} << 22;
    ReadProgress progress;  // optional, for the file entry
    // Optional: offered the whole text first; when it returns true it has
    // taken the text (another format), and the result is ok with no problem.
    std::function<bool(const char* data, size_t size)> divert;
};

struct ReadResult {
    bool ok = false;
    std::string message;                     // failure message, when !ok
    std::vector<std::string> notes;          // "c note: ..." and "c warning: ..." lines, when ok
    std::shared_ptr<const Problem> problem;  // null when !ok, or when diverted
    bool diverted = false;                   // the divert hook took the text
};

// Reads DIMACS text held in memory (data need not be NUL-terminated).
ReadResult readDimacs(const char* data, size_t size, const ReadOptions& options);

// Reads a whole file (or pipe, or device; "-" is the standard input) into
// memory once, decompressing gzip, xz or bzip2 input, then parses it. A NUL
// byte ends the reading at once: such input is not text. A regular file that
// changes while it is read is refused.
ReadResult readDimacsFile(const char* filename, const ReadOptions& options);

// Reads a whole file into memory, with the same checks as readDimacsFile.
// Returns false with the failure message set.
bool readWholeFile(const char* filename, PodVector<char>& contents, std::string& message);

// The memory the reader allows a problem by default: the physical memory, or
// the control group's limit when that is lower.
uint64_t availableMemoryBytes();

#endif
