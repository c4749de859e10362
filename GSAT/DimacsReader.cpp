// The reader's entry points. The reader is three rooms: the input
// (ReaderInput: open once, read, decompress, the NUL check), the rules
// (DimacsRules: the line rule and the token-stream rule, with their messages)
// and the builder (ProblemBuilder: the special clauses, the occurrence lists
// and the counts). The text lives only until the rules have read it.
#include "DimacsReader.h"

#include <new>

#include "DimacsRules.h"
#include "ProblemBuilder.h"
#include "ReaderInput.h"

namespace {

std::string outOfMemory(const ReadOptions& options) {
    return options.name + ": out of memory while loading the formula";
}

ReadResult failed(std::string message) {
    ReadResult result;
    result.message = std::move(message);
    return result;
}

// Reads the clauses from the text; `release` is called once the text is no
// longer needed, before the problem is built.
template <typename Release>
ReadResult readText(const char* data, size_t size, const ReadOptions& options, Release release) {
    if (options.divert && options.divert(data, size)) {
        release();
        ReadResult result;
        result.ok = result.diverted = true;
        return result;
    }
    auto problem = std::make_shared<Problem>();
    ReadResult result;
    bool ok = false;
    try {
        ok = readDimacsRules(data, size, options, *problem, result.message, result.notes);
    } catch (const std::bad_alloc&) {
        result.message = outOfMemory(options);
    }
    release();
    if (!ok) return failed(std::move(result.message));
    try {
        if (problem->hasProblemLine) buildProblem(*problem, options.parallelLiterals);
    } catch (const std::bad_alloc&) {
        return failed(outOfMemory(options));
    }
    result.ok = true;
    result.problem = std::move(problem);
    return result;
}

}  // namespace

ReadResult readDimacs(const char* data, size_t size, const ReadOptions& options) {
    return readText(data, size, options, [] {});
}

ReadResult readDimacsFile(const char* filename, const ReadOptions& options) {
    PodVector<char> text;
    std::string message;
    if (!readInputText(filename, options.name, options.progress, text, message))
        return failed(std::move(message));
    // The text's memory is given back before the problem is built.
    return readText(text.data(), text.size(), options, [&] { text = PodVector<char>(); });
}
