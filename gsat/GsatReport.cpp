#include "GsatReport.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

void GsatOutput::comment(const std::string& text) {
    if (!quiet) line("c " + text);
}

void GsatOutput::line(const std::string& text) {
    raw(text + "\n");
}

void GsatOutput::raw(const std::string& text) {
    if (failed()) return;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        failure = std::string("cannot write the standard output: ") + std::strerror(errno);
}

bool GsatOutput::flush() {
    if (failed()) return false;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        failure = std::string("cannot write the standard output: ") + std::strerror(errno);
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
