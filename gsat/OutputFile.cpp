#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "GsatReport.h"

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A fresh file beside `target`, named after it (".NAME.XXXXXX"); its
// descriptor, or -1 with errno set.
int makeTemporary(const std::string& target, std::string& made) {
    // Room for the dot and the suffix within a name of 255 bytes.
    std::string name = directoryOf(target) + "/." + baseOf(target).substr(0, 200) + ".XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd >= 0) made = buffer.data();
    return fd;
}

// The path that `path` leads to through its symbolic links, the last one
// possibly missing; false with errno set on a loop or an unreadable link.
bool followLinks(const std::string& path, std::string& end) {
    end = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(end.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t got = ::readlink(end.c_str(), buffer.data(), buffer.size());
        if (got < 0) return false;
        if (static_cast<size_t>(got) >= buffer.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string link(buffer.data(), static_cast<size_t>(got));
        end = link.empty() || link[0] == '/' ? link : directoryOf(end) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

}  // namespace

OutputFile::~OutputFile() {
    if (straight != nullptr) std::fclose(straight);
    if (!temporary.empty()) ::unlink(temporary.c_str());
}

bool OutputFile::prepare(const std::string& path, const std::string& input, std::string& message) {
    shown = escapedName(path);
    auto refuse = [&](const std::string& why) {
        message = "cannot write '" + shown + "': " + why;
        return false;
    };
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return refuse(std::strerror(errno));
    // Through symbolic links the links stay: the file they lead to is
    // written (made when it is missing, as an open for writing would).
    if (!followLinks(path, target)) return refuse(std::strerror(errno));
    if (exists) {
        if (S_ISDIR(st.st_mode)) return refuse(std::strerror(EISDIR));
        struct stat other {};
        const bool null =
            S_ISCHR(st.st_mode) && ::stat("/dev/null", &other) == 0 && sameFile(st, other);
        if (!null) {
            const bool standardInput = input == "-";
            if ((standardInput ? ::fstat(STDIN_FILENO, &other) : ::stat(input.c_str(), &other)) ==
                    0 &&
                sameFile(st, other))
                return refuse(standardInput ? "it is the input file (the standard input)"
                                            : "it is the input file");
            if (::fstat(STDOUT_FILENO, &other) == 0 && sameFile(st, other))
                return refuse("it is the standard output");
            if (::fstat(STDERR_FILENO, &other) == 0 && sameFile(st, other))
                return refuse("it is the standard error");
        }
        if (!S_ISREG(st.st_mode)) {
            // A pipe or a device: nothing to replace, written as it comes.
            direct = true;
            straight = std::fopen(path.c_str(), "w");
            if (straight == nullptr) return refuse(std::strerror(errno));
            return true;
        }
        // A file the user keeps from writes stays as it is (a rename would
        // not ask).
        if (::access(path.c_str(), W_OK) != 0) return refuse(std::strerror(errno));
    }
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // A file can be made beside it: refused now rather than after the work.
    const int fd = makeTemporary(target, temporary);
    if (fd < 0) return refuse(std::strerror(errno));
    ::close(fd);
    ::unlink(temporary.c_str());
    temporary.clear();
    return true;
}

std::FILE* OutputFile::open(std::string& message) {
    if (direct) {
        std::FILE* f = straight;
        straight = nullptr;
        return f;
    }
    const int fd = makeTemporary(target, temporary);
    std::FILE* f = nullptr;
    if (fd >= 0 && ::fchmod(fd, mode) == 0) f = ::fdopen(fd, "w");
    if (f == nullptr) {
        message = "cannot write '" + shown + "': " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
    }
    return f;
}

bool OutputFile::commit(std::string& message) {
    if (direct) return true;
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        message = "cannot write '" + shown + "': " + std::strerror(errno);
        return false;
    }
    temporary.clear();
    return true;
}
