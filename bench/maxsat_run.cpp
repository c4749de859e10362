// One seeded run of the weighted local search with its settings given by
// name, for measuring settings against each other (bench/maxsat-bench.sh,
// solver search:KEY=VALUE,...):
//
//   gsat-maxsat-run FILE SEED SECONDS [key=value ...]
//
// keys: sample, smooth, hard-inc, soft-cap, hard-start, soft-unit,
// cap-by-unit, hard-majority, soft-feasible, soft-raise, decimate (1: the
// start by GSAT/Decimation.h), flips. The file is read whole (plain text);
// the output has gsat's form: o COST at each new best cost, then s OPTIMUM
// FOUND / SATISFIABLE / UNSATISFIABLE / UNKNOWN and one v line of 0/1
// characters; c flips: N.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "Decimation.h"
#include "MaxSatSearch.h"
#include "Wcnf.h"

// Exit codes let a script tell the outcomes apart without parsing: 1 for bad arguments or input,
// 20 when unsatisfiable, 30 when the optimum is proved, 10 for a solution without that proof, 0
// when none was found.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FILE SEED SECONDS [key=value ...]\n", argv[0]);
        return 1;
    }
    // The clock starts before the file is read, so reading, propagation and the chosen start all
    // use up part of SECONDS. Only the search is given the stop test, so the earlier steps run to
    // their end even past the deadline.
    const auto begin = std::chrono::steady_clock::now();
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    // Testing the stream after the copy catches a failed open. An empty file leaves this stream
    // good and goes on to the parser as empty text.
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    wcnf::Formula formula;
    const wcnf::ReadResult read = wcnf::read(text.data(), text.size(), argv[1], formula);
    if (!read.ok) {
        std::fprintf(stderr, "%s\n", read.message.c_str());
        return 1;
    }
    maxsat::Settings s;
    bool decimated = false;
    s.seed = std::strtoull(argv[2], nullptr, 10);
    const double seconds = std::strtod(argv[3], nullptr);
    for (int i = 4; i < argc; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        if (eq == nullptr) {
            std::fprintf(stderr, "expected key=value: %s\n", argv[i]);
            return 1;
        }
        // The key ends at the first '=' and the value is all that follows: sample=50 gives
        // "sample" and "50". A value that does not start with a number reads as 0, and a repeated
        // key keeps its last value.
        const std::string key(argv[i], static_cast<size_t>(eq - argv[i]));
        const char* v = eq + 1;
        if (key == "sample")
            s.sample = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
        else if (key == "smooth")
            s.smoothProbability = std::strtod(v, nullptr);
        else if (key == "hard-inc")
            s.hardIncrement = std::strtoull(v, nullptr, 10);
        else if (key == "soft-cap")
            s.softCap = std::strtoull(v, nullptr, 10);
        else if (key == "hard-start")
            s.hardStart = std::strtoull(v, nullptr, 10);
        else if (key == "soft-unit")
            s.softUnit = std::strtoull(v, nullptr, 10);
        else if (key == "cap-by-unit")
            s.capByUnit = std::strtoul(v, nullptr, 10) != 0;
        else if (key == "hard-majority")
            s.hardMajorityStart = std::strtoul(v, nullptr, 10) != 0;
        else if (key == "soft-feasible")
            s.softOnlyFeasible = std::strtoul(v, nullptr, 10) != 0;
        else if (key == "soft-raise")
            s.softRaise = std::strtoull(v, nullptr, 10);
        else if (key == "decimate")
            decimated = std::strtoul(v, nullptr, 10) != 0;
        else if (key == "flips")
            s.flipLimit = std::strtoull(v, nullptr, 10);
        else {
            std::fprintf(stderr, "unknown key %s\n", key.c_str());
            return 1;
        }
    }
    const maxsat::Instance instance(formula);
    const maxsat::Propagation forced = maxsat::propagateHard(instance);
    // Propagating the hard clauses can already settle the formula; the result is then printed
    // without a search, so no flips line appears.
    if (forced.refuted) {
        std::printf("s UNSATISFIABLE\n");
        return 20;
    }
    const auto deadline = begin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(seconds));
    s.start = decimated ? maxsat::decimate(instance, forced.fixed, s.seed) : forced.fixed;
    s.lowerBound = forced.lowerBound;
    // The lambda holds the deadline by reference, so that variable must outlive the search.
    s.stop = [&] { return std::chrono::steady_clock::now() >= deadline; };
    // Each cost is flushed at once, so a reader on a pipe sees it when it is found and keeps it if
    // the run is killed.
    s.improved = [](wcnf::Cost cost) {
        std::printf("o %s\n", wcnf::costText(cost).c_str());
        std::fflush(stdout);
    };
    maxsat::Search search(instance, s);
    search.run();
    std::printf("c flips: %llu\n", static_cast<unsigned long long>(search.flips()));
    if (!search.found()) {
        std::printf("s UNKNOWN\n");
        return 0;
    }
    // No solution costs less than the lower bound, so reaching it proves the optimum. With a bound
    // of 3, a best cost of 3 exits with 30 and a best cost of 5 with 10.
    const bool optimum = search.bestCost() <= forced.lowerBound;
    std::printf("s %s\nv ", optimum ? "OPTIMUM FOUND" : "SATISFIABLE");
    const std::vector<bool>& m = search.best();
    std::string bits;
    // Variables count from 1, so entry 0 is skipped: a vector of 4 entries prints 3 characters.
    for (size_t v = 1; v < m.size(); ++v) bits += m[v] ? '1' : '0';
    std::printf("%s\n", bits.c_str());
    return optimum ? 30 : 10;
}
