/*
 * Turns a portfolio program's command line into ParallelOptions, then builds the argument vector
 * that its workers parse. parseParallelOptions() cuts the line where separatorIndex() says, lets
 * getopt read the first part and keeps the rest for workerArguments(). The first bad value ends
 * the parse. Since getopt works on global state, only one thread at a time may parse.
 */
#include "ParallelOptions.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "GSAT.h"

namespace {

// A colon after a letter means that the option takes a value. Both getopt and separatorIndex()
// read this string, so they agree on which arguments are values.
const char kOptionString[] = "si:t:m:r:wT:";

std::string threadsMessage() {
    return "the number of threads (-t) must be from 1 to " + std::to_string(kMaxThreads) + "\n";
}

// Where the forwarded options start: the first "--" that getopt itself would
// meet as an argument, not as the value of an option (as in "-i --").
int separatorIndex(int argc, char** argv) {
    // In "prog -i -- -- -x", the i at k = 1 takes index 2 as its value, so the "--" at index 3 is
    // returned. With no separator the result is argc, and nothing is forwarded.
    for (int k = 1; k < argc; ++k) {
        const char* a = argv[k];
        if (std::strcmp(a, "--") == 0) return k;
        if (a[0] != '-' || a[1] == '\0') continue;
        for (const char* c = a + 1; *c != '\0'; ++c) {
            const char* known = std::strchr(kOptionString, *c);
            if (known != nullptr && *c != ':' && known[1] == ':') {
                // In -t8 the value is the rest of the argument, in -st 8 the next one; either way
                // no more letters follow.
                if (c[1] == '\0') ++k;  // the value is the next argument
                break;
            }
        }
    }
    return argc;
}

// A whole decimal integer (an optional sign, then digits only) from lo to hi.
bool wholeInt(const char* text, long long lo, long long hi, int& value) {
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    if (*p == '\0') return false;
    long long v = 0;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        // Tested after each digit, so v is at most 2^40 before the next multiplication, which
        // therefore cannot overflow.
        if (v > (1LL << 40)) return false;  // beyond any int: no need to read on
    }
    if (negative) v = -v;
    // The range is tested with the sign applied, so -2147483648 passes although its digits alone
    // exceed an int. The caller's value changes only on success.
    if (v < lo || v > hi) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

ParallelParse parseParallelOptions(int argc, char** argv, ParallelOptions& options,
                                   std::string& message) {
    options = ParallelOptions();
    message.clear();
    const int split = separatorIndex(argc, argv);
    // getopt permutes its vector: give it a copy that ends before "--".
    std::vector<char*> args(argv, argv + split);
    args.push_back(nullptr);
    for (int k = split + 1; k < argc; ++k) options.forwarded.push_back(argv[k]);

    bool seenFile = false;
    opterr = 1;
    optind = 0;  // full reinitialisation, so the parser can run more than once
    int opt;
    while ((opt = getopt(split, args.data(), kOptionString)) != -1) {
        switch (opt) {
            case 's':
                options.verbose = false;
                break;
            case 'i':
                // optarg points into argv's own string, not into the local vector, so the pointer
                // outlives this call.
                options.file = optarg;
                seenFile = true;
                break;
            case 't':
                if (!wholeInt(optarg, 1, kMaxThreads, options.nbThread)) {
                    message = threadsMessage();
                    return ParallelParse::USAGE;
                }
                break;
            case 'm':
                if (!wholeInt(optarg, INT32_MIN, INT32_MAX, options.maxIteration)) {
                    message = std::string("bad value '") + optarg +
                              "' for -m: expected a decimal integer from -2147483648 to "
                              "2147483647\n";
                    return ParallelParse::USAGE;
                }
                break;
            case 'r':
                if (!parseSeedValue(optarg, options.seed)) {
                    message = std::string("bad value '") + optarg +
                              "' for -r: expected a decimal number from 0 to 4294967295\n";
                    return ParallelParse::USAGE;
                }
                // Seed 0 is a valid choice, so the seed's value alone could not tell whether -r
                // was given.
                options.hasSeed = true;
                break;
            case 'w':
                options.witness = true;
                break;
            case 'T':
                if (!parseSecondsValue(optarg, options.timeLimit)) {
                    message = std::string("bad value '") + optarg +
                              "' for -T: expected a decimal number of seconds above 0\n";
                    return ParallelParse::USAGE;
                }
                break;
            default:
                // getopt has already reported the unknown option or missing value itself, so the
                // message stays empty.
                return ParallelParse::USAGE;
        }
    }
    if (!seenFile) return ParallelParse::USAGE;
    return ParallelParse::RUN;
}

std::string usageText(const char* program) {
    return std::string("usage: ") + program +
           " -i file.cnf [-t int] [-s] [-m int]\n"
           "\t-i CNF file to solve\n"
           "\t-t Number of threads to use\n"
           "\t-s Silent mode\n"
           "\t-m Max iteration number\n"
           "\t-r Random seed: worker i seeds its engines with seed + i\n"
           "\t-w Print the satisfying assignment\n"
           "\t-T Time limit in seconds\n"
           "\t-- Pass the arguments that follow to every worker's solver (see gsat-sequential)\n";
}

std::vector<char*> workerArguments(char* program, const ParallelOptions& options) {
    // The vector holds char*, hence a writable array, static so that it outlives the call. No null
    // ends the vector: its length has to come from size().
    static char dashI[] = "-i";
    std::vector<char*> args{program, dashI, const_cast<char*>(options.file)};
    args.insert(args.end(), options.forwarded.begin(), options.forwarded.end());
    return args;
}
