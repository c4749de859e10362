#ifndef GSAT_READERINPUT_H
#define GSAT_READERINPUT_H

// The reader's input: a file (or pipe, or device) opened once, its text
// mapped from the page cache when it is a regular file, else read whole into
// memory. A NUL byte ends the reading at once: such input is not text.

#include <cstddef>
#include <string>

#include "PodVector.h"

class InputText {
  public:
    InputText() = default;
    ~InputText() { release(); }
    InputText(const InputText&) = delete;
    InputText& operator=(const InputText&) = delete;

    // Opens and maps or reads `filename`; false with `message` set when it
    // cannot be read. `name` is how messages name the input.
    bool load(const char* filename, const std::string& name, std::string& message);

    const char* data() const { return mapped != nullptr ? mapped : contents.data(); }
    size_t size() const { return mapped != nullptr ? mappedLength : contents.size(); }
    // Gives the text's memory back.
    void release();

  private:
    const char* mapped = nullptr;
    size_t mappedLength = 0;
    PodVector<char> contents;
};

#endif
