// Loads one file the way gsat does (the engine's file entry: CNF or WCNF told
// by content, compressed or plain, "-" the standard input) and says what it
// took, for the load benchmarks (wcnf-load-bench.sh):
//
//   gsat-load-file FILE
//
// prints one line: seconds (the load alone), kind (cnf or wcnf), variables,
// clauses, and the process's peak resident memory in KB (VmHWM).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "Engine.h"

namespace {

long peakKB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> value;
            return value;
        }
        std::getline(status, key);
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    gsatlib::Engine engine;
    gsatlib::LoadReport report;
    const auto begin = std::chrono::steady_clock::now();
    if (!engine.loadFile(argv[1], "", &report)) {
        std::fprintf(stderr, "%s\n", engine.lastErrorText());
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("%.3f %s %u %llu %ld\n", seconds, report.weighted ? "wcnf" : "cnf",
                report.variables, static_cast<unsigned long long>(report.clauses), peakKB());
    return 0;
}
