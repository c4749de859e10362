#include "GsatReport.h"

#include <pthread.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// The reader of the standard output went away (`gsat f.cnf | head -1`): the
// process ends quietly, as a filter does, by the SIGPIPE the write was spared
// (the program ignores it, and may have inherited it blocked), so that the
// shell sees 128 + SIGPIPE. Any other failed write is reported.
void endOnBrokenPipe(int error) {
    if (error != EPIPE) return;
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipeSignal, nullptr);
    std::raise(SIGPIPE);
}

std::string writeFailure(int error) {
    endOnBrokenPipe(error);
    // Not ended (it cannot happen): the failure is reported as any other.
    return std::string("cannot write the standard output: ") + std::strerror(error);
}

}  // namespace

void GsatOutput::comment(const std::string& text) {
    if (!quiet) line("c " + text);
}

void GsatOutput::line(const std::string& text) {
    raw(text + "\n");
}

void GsatOutput::raw(const std::string& text) {
    if (failed()) return;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        failure = writeFailure(errno);
}

bool GsatOutput::flush() {
    if (failed()) return false;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) failure = writeFailure(errno);
    return !failed();
}

void printError(const std::string& message) {
    std::fprintf(stderr, "gsat: error: %s\n", message.c_str());
    std::fflush(stderr);
}

std::string escapedName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (u < 0x20 || u == 0x7f) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string fixed(double v, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    return buffer;
}

double peakMemoryMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}
