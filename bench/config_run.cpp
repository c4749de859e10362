// gsat-config-run FILE SEED [key=value ...]: one seeded run of one search
// configuration, as one tab-separated row on the standard output
// (--header prints the header row instead):
//   file, configuration, seed, solved, flips, seconds, fewest false clauses
// seconds count simplification and search, not loading; a solution is checked
// against the original clauses before it counts as solved.
// Keys: config=NAME (a row of the configuration table, or auto: the chooser's
// pick for one worker on the problem searched), heuristic=N,
// noise=X (WalkSAT/SKC, below 0 by clause length), lmnoise=X, novnoise=X,
// flips=N (flips per try), frombest=0|1 (tries start from the best
// assignment seen), time=S (seconds, default 10), simplify=0|1,
// compact=0|1 (renumber the reduced problem's variables), cc_threshold=X,
// cc_keep=X, cc_oldest=0|1 (configuration checking's smoothing and walk),
// label=TEXT.
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CFormula.h"
#include "Checker.h"
#include "Configurations.h"
#include "DimacsReader.h"
#include "Simplify.h"

namespace {

struct Settings {
    std::string label;
    Configuration config = *findConfiguration("probsat");
    double timeLimit = 10.0;
    bool simplify = true;
    bool compact = false;
    CheckingParameters checking;
};

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--header") == 0) {
        std::printf("file\tconfiguration\tseed\tsolved\tflips\tseconds\tfewest false clauses\n");
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE SEED [key=value ...] | --header\n", argv[0]);
        return 1;
    }
    const char* file = argv[1];
    const uint32_t seed = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    Settings s;
    bool labelled = false;
    bool autoConfig = false;
    bool checkingGiven = false;
    for (int i = 3; i < argc; ++i) {
        std::string arg = argv[i];
        size_t eq = arg.find('=');
        if (eq == std::string::npos) continue;
        std::string key = arg.substr(0, eq), value = arg.substr(eq + 1);
        double x = std::atof(value.c_str());
        if (key == "config" && value == "auto") {
            autoConfig = true;
        } else if (key == "config") {
            const Configuration* c = findConfiguration(value.c_str());
            if (c == nullptr) {
                std::fprintf(stderr, "unknown configuration '%s'\n", value.c_str());
                return 1;
            }
            s.config = *c;
        } else if (key == "heuristic") {
            s.config.heuristic = static_cast<int>(x);
        } else if (key == "noise") {
            s.config.noise = static_cast<float>(x);
        } else if (key == "flips") {
            s.config.flipsPerTry = static_cast<int>(std::min(x, double(INT_MAX)));
        } else if (key == "frombest") {
            s.config.restartFromBest = x != 0;
        } else if (key == "time") {
            s.timeLimit = x;
        } else if (key == "simplify") {
            s.simplify = x != 0;
        } else if (key == "compact") {
            s.compact = x != 0;
        } else if (key == "cc_threshold") {
            s.checking.threshold = x;
            checkingGiven = true;
        } else if (key == "cc_keep") {
            s.checking.keep = x;
            checkingGiven = true;
        } else if (key == "cc_oldest") {
            s.checking.walkOldest = x != 0;
            checkingGiven = true;
        } else if (key == "label") {
            s.label = value;
            labelled = true;
        }
    }

    ReadOptions options;
    options.name = file;
    ReadResult read = readDimacsFile(file, options);
    if (!read.ok) {
        std::fprintf(stderr, "%s\n", read.message.c_str());
        return 2;
    }
    const Problem& original = *read.problem;
    const double start = now();
    std::shared_ptr<const Problem> searched = read.problem;
    Simplified simplified;
    if (s.simplify) {
        simplified = simplify(read.problem);
        if (simplified.refuted) {
            if (!labelled) s.label = autoConfig ? "auto" : s.config.name;
            std::printf("%s\t%s\t%u\tunsat\t0\t%.6f\t0\n", file, s.label.c_str(), seed,
                        now() - start);
            return 0;
        }
        searched = simplified.problem;
        if (s.compact) {
            // Round trip through text: the same clauses over variables 1..n.
            const std::string text = toDimacs(*searched, true);
            ReadResult again = readDimacs(text.data(), text.size(), options);
            searched = again.problem;
        }
    }
    if (autoConfig) s.config = chooseConfigurations(shapeOf(*searched), 1)[0];
    if (!labelled) s.label = autoConfig ? std::string("auto:") + s.config.name : s.config.name;
    CFormula f(seed);
    f.initFormula(searched);
    if (checkingGiven) s.config.checking = s.checking;
    applyConfiguration(s.config, f);
    double deadline = start + s.timeLimit;
    f.setStopPoll({[](void* d) { return now() >= *static_cast<double*>(d); }, &deadline});
    const bool solved = runConfiguration(s.config, f);
    uint32_t fewest = f.fewestFalse();
    const double seconds = now() - start;
    if (solved) {
        // The final check, against the original clauses.
        PodVector<bool> full(original.nVars);
        if (s.compact) {
            // Map the compact numbering back: the variables that occur, in order.
            uint32_t n = 0;
            for (uint32_t v = 1; v < original.nVars; ++v)
                if (simplified.problem->varMap.countVar(v) != 0) full[v] = f.fVars[++n];
        } else {
            for (uint32_t v = 0; v < original.nVars; ++v) full[v] = f.fVars[v];
        }
        if (s.simplify) simplified.restore(full.data());
        if (!satisfies(original.cFormula, full.data())) {
            std::fprintf(stderr, "internal error: the assignment fails the final check\n");
            return 3;
        }
    }
    std::printf("%s\t%s\t%u\t%s\t%llu\t%.6f\t%u\n", file, s.label.c_str(), seed,
                solved ? "yes" : "no", static_cast<unsigned long long>(f.getNbFlips()), seconds,
                fewest == UINT32_MAX ? 0 : fewest);
    return 0;
}
