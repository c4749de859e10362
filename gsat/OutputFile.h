#ifndef GSAT_PROGRAM_OUTPUTFILE_H
#define GSAT_PROGRAM_OUTPUTFILE_H

// A file gsat writes besides its standard output (the run table of --runs).
// It is never a file the program reads or prints to, and it never holds half
// a text where a whole one was: a regular file (or a new one) is written to a
// temporary file beside it and renamed over it once complete; through
// symbolic links the links stay and the file they lead to is replaced (or
// made). A pipe or a device is written straight.

#include <sys/types.h>

#include <cstdio>
#include <string>

class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Checks `path` before any work, with `input` the file read ("-" for the
    // standard input). False, with `message` set (the names escaped), when it
    // is the input or the standard output's or error's file (same device and
    // inode, links followed; /dev/null excepted), a directory, a file the
    // user may not write, or a place where no file can be made.
    bool prepare(const std::string& path, const std::string& input, std::string& message);
    // The file to write the text to (the temporary one, or the pipe or device
    // itself); null with `message` set when it cannot be made.
    std::FILE* open(std::string& message);
    // After the stream was written and closed without error: puts the text in
    // place. False with `message` set when it cannot.
    bool commit(std::string& message);
    // The name messages give the file: the path as given, escaped.
    const std::string& shownName() const { return shown; }

  private:
    std::string shown;      // the path as given, escaped
    std::string target;     // where the text goes: the path, or a link's target
    std::string temporary;  // the temporary file while it exists
    bool direct = false;    // a pipe or a device: written straight, no temporary
    std::FILE* straight = nullptr;
    mode_t mode = 0644;  // of the file written: the replaced file's, else 0666 less the umask
};

#endif
