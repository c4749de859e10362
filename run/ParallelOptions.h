#ifndef RUN_PARALLELOPTIONS_H
#define RUN_PARALLELOPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "Knobs.h"

// The command line of the portfolio programs:
//   -i file  -t workers  -s  -m tries  -r seed  -w  -T seconds  [-- solver options]
// parsed with getopt (its own reports left on, on the standard error); -t and
// -m must be whole decimal integers, -t from 1 to kMaxThreads. Everything
// after a "--" argument is handed to every worker's solver instance.
struct ParallelOptions {
    const char* file = nullptr;
    int nbThread = 4;
    int maxIteration = 0;  // tries per worker, 0 for no limit, negative for none
    bool verbose = true;
    bool hasSeed = false;  // -r: worker k seeds its engines with seed + k
    uint32_t seed = 0;
    bool witness = false;
    double timeLimit = 0.0;
    std::vector<char*> forwarded;
};

// The worker threads a process may have, as on every front end.
constexpr int kMaxThreads = static_cast<int>(kMaxWorkers);

enum class ParallelParse {
    RUN,
    USAGE,  // print `message` (if any) and the usage text on the standard error, status 1
};

ParallelParse parseParallelOptions(int argc, char** argv, ParallelOptions& options,
                                   std::string& message);

std::string usageText(const char* program);

// The vector every worker's solver instance parses: {program, "-i", file,
// forwarded options...}. Its strings point into argv and options.
std::vector<char*> workerArguments(char* program, const ParallelOptions& options);

#endif
