#include "ReaderInput.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>

#include "DimacsReader.h"

namespace {

std::string cannotOpen(const char* filename) {
    return std::string("STD Error: cannot open '") + filename + "'.";
}

// Opens the file once (it is never reopened: a named pipe has one reader,
// and its writer would meet none if the reader came and went) and checks it
// is not a directory. Returns the descriptor, or -1 with the message set.
int openInput(const char* filename, struct stat& st, std::string& message) {
    int fd = ::open(filename, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        message = cannotOpen(filename);
        return -1;
    }
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        message = cannotOpen(filename);
        return -1;
    }
    return fd;
}

// Reads everything from an open descriptor, in large blocks.
bool readAll(int fd, const struct stat& st, const char* filename, PodVector<char>& contents,
             std::string& message) {
    contents.clear();
    if (S_ISREG(st.st_mode) && st.st_size > 0)
        contents.reserve(static_cast<size_t>(st.st_size) + 1);
    uint32_t lines = 0;
    constexpr size_t kBlock = size_t{1} << 20;
    while (true) {
        if (contents.capacity() - contents.size() < kBlock)
            contents.reserve(contents.size() + std::max(kBlock, contents.size() / 2));
        char* dst = contents.data() + contents.size();
        ssize_t got = ::read(fd, dst, kBlock);
        if (got < 0) {
            if (errno == EINTR) continue;
            message = cannotOpen(filename);
            return false;
        }
        if (got == 0) return true;
        // A NUL byte is not text: stop here, so that an endless device such as
        // /dev/zero cannot fill the memory.
        const char* nul =
            static_cast<const char*>(std::memchr(dst, '\0', static_cast<size_t>(got)));
        if (nul != nullptr) {
            lines += static_cast<uint32_t>(std::count(static_cast<const char*>(dst), nul, '\n'));
            message = "STD Error: " + std::string(filename) + ":" + std::to_string(lines + 1) +
                      ": NUL byte: not a text file";
            return false;
        }
        lines += static_cast<uint32_t>(std::count(dst, dst + got, '\n'));
        contents.setSize(contents.size() + static_cast<size_t>(got));
    }
}

}  // namespace

bool InputText::load(const char* filename, const std::string& name, std::string& message) {
    release();
    struct stat st {};
    int fd = openInput(filename, st, message);
    if (fd < 0) return false;
    // A regular file's text is mapped straight from the page cache: no copy,
    // and no fresh memory to fault in. Other files, and one that cannot be
    // mapped, are read.
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        const size_t length = static_cast<size_t>(st.st_size);
        void* p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            ::close(fd);
            ::madvise(p, length, MADV_SEQUENTIAL);
            mapped = static_cast<const char*>(p);
            mappedLength = length;
            return true;
        }
    }
    bool read = false;
    try {
        read = readAll(fd, st, filename, contents, message);
    } catch (const std::bad_alloc&) {
        message = "STD Error: " + name + ": out of memory while reading the file";
    }
    ::close(fd);
    return read;
}

void InputText::release() {
    if (mapped != nullptr) ::munmap(const_cast<char*>(mapped), mappedLength);
    mapped = nullptr;
    mappedLength = 0;
    contents = PodVector<char>();
}

bool readWholeFile(const char* filename, PodVector<char>& contents, std::string& message) {
    struct stat st {};
    int fd = openInput(filename, st, message);
    if (fd < 0) return false;
    const bool ok = readAll(fd, st, filename, contents, message);
    ::close(fd);
    return ok;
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
