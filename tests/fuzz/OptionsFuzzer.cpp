// Arbitrary argument vectors (NUL-separated words) through both command-line
// parsers, with their process-ending paths reported instead of taken.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "GSAT.h"
#include "HeuristicMethod.h"
#include "ParallelOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first entry fills the program-name slot, so the bytes "-a", NUL, "b" become gsat, -a, b.
    std::vector<std::string> words(1, "gsat");
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    // The last word has no NUL after it; pushed even when empty, so zero bytes of input still give
    // argc 2.
    words.push_back(current);
    std::vector<char*> argv;
    // These pointers reach into the strings' own buffers, so words must not grow or change while
    // argv is in use.
    for (std::string& w : words) argv.push_back(&w[0]);
    // Counted before the terminating null pointer is appended, which argc must not include.
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);

    Options options;
    std::string output;
    ParseOutcome outcome = parseParameters(argc, argv.data(), options, output);
    if (outcome == ParseOutcome::RUN && options.filename == nullptr) std::abort();
    if (outcome != ParseOutcome::RUN && output.empty()) std::abort();
    const int heuristic = options.knobs.heuristic();
    if (outcome == ParseOutcome::RUN && (heuristic < -1 || heuristic > kLastHeuristic))
        std::abort();

    ParallelOptions parallel;
    std::string message;
    if (parseParallelOptions(argc, argv.data(), parallel, message) == ParallelParse::RUN) {
        if (parallel.file == nullptr || parallel.nbThread <= 0) std::abort();
        std::vector<char*> worker = workerArguments(argv[0], parallel);
        // Two forwarded words, for example, must give a vector of exactly five entries.
        if (worker.size() != 3 + parallel.forwarded.size()) std::abort();
    }
    return 0;
}
