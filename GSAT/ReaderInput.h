#ifndef GSAT_READERINPUT_H
#define GSAT_READERINPUT_H

// The reader's input: a file, a pipe, a device or the standard input (the
// name "-"), opened once and read whole into memory. Compressed input
// (gzip, xz, bzip2, recognised by its first bytes whatever the name) is
// decompressed as it is read, with no temporary file. A NUL byte in the text ends the reading at
// once: such input is not text. A regular file is not mapped but read, so that a file that shrinks
// while it is read ends with a message instead of a fault.

#include <cstddef>
#include <string>

#include "DimacsReader.h"
#include "PodVector.h"

// Reads all of `filename`; false with `message` set when it cannot be read.
// `name` is how messages name the input; `progress`, when set, is called
// after each block with the bytes of text read so far.
bool readInputText(const char* filename, const std::string& name, const ReadProgress& progress,
                   PodVector<char>& text, std::string& message);

#endif
