// gsat-config-run FILE SEED [key=value ...]: one seeded run of one search
// configuration, as one tab-separated row on the standard output
// (--header prints the header row instead):
//   file, configuration, seed, solved, flips, seconds, fewest false clauses
// seconds count simplification and search, not loading; a solution is checked
// against the original clauses before it counts as solved. SEED seeds the
// formula's engine itself.
// Keys: config=NAME (a row of the configuration table, or auto: the chooser's
// pick for one worker on the problem searched), time=S (seconds, default
// 10), compact=0|1 (renumber the reduced problem's variables), label=TEXT;
// every other key is a search knob by gsat's name ('_' for '-'), set over the
// row: heuristic=N, noise=X, try-flips=N, from-best=0|1, simplify=0|1,
// swt-threshold=X, swt-keep=X, oldest-walk=0|1, ...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CFormula.h"
#include "Checker.h"
#include "Configurations.h"
#include "DimacsReader.h"
#include "Knobs.h"
#include "Simplify.h"

namespace {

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
    const Configuration* row = findConfiguration("probsat");
    bool autoConfig = false;
    std::string label;
    double timeLimit = 10.0;
    bool compact = false;
    SearchKnobs given;  // the knobs of the command line, set over the row
    for (int i = 3; i < argc; ++i) {
        std::string arg = argv[i];
        size_t eq = arg.find('=');
        if (eq == std::string::npos) continue;
        std::string key = arg.substr(0, eq), value = arg.substr(eq + 1);
        double x = std::atof(value.c_str());
        if (key == "config" && value == "auto") {
            autoConfig = true;
        } else if (key == "config") {
            row = findConfiguration(value.c_str());
            if (row == nullptr) {
                std::fprintf(stderr, "unknown configuration '%s'\n", value.c_str());
                return 1;
            }
        } else if (key == "time") {
            timeLimit = x;
        } else if (key == "compact") {
            compact = x != 0;
        } else if (key == "label") {
            label = value;
        } else if (const KnobRow* knob = findKnob(key, true)) {
            if (!inRange(*knob, x)) {
                std::fprintf(stderr, "bad value '%s' for %s: expected %s\n", value.c_str(),
                             knob->name, knob->expected);
                return 1;
            }
            given.set(knob->knob, x);
        } else {
            std::fprintf(stderr, "unknown key '%s'\n", key.c_str());
            return 1;
        }
    }
    SearchKnobs knobs = SearchKnobs::engineDefaults();
    knobs.overlay(given);
    const bool simplifyFirst = knobs.on(SIMPLIFY);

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
    if (simplifyFirst) {
        simplified = simplify(read.problem);
        if (simplified.refuted) {
            if (label.empty()) label = autoConfig ? "auto" : row->name;
            std::printf("%s\t%s\t%u\tunsat\t0\t%.6f\t0\n", file, label.c_str(), seed,
                        now() - start);
            return 0;
        }
        searched = simplified.problem;
        if (compact) {
            // Round trip through text: the same clauses over variables 1..n.
            const std::string text = toDimacs(*searched, true);
            ReadResult again = readDimacs(text.data(), text.size(), options);
            searched = again.problem;
        }
    }
    if (autoConfig) row = chooseConfigurations(shapeOf(*searched), 1)[0];
    if (label.empty()) label = autoConfig ? std::string("auto:") + row->name : row->name;
    knobs = SearchKnobs::engineDefaults();
    applyConfiguration(*row, knobs);
    knobs.overlay(given);
    CFormula f(seed);
    f.setUnorderedFalseClauses(true);  // as gsat runs it
    f.initFormula(searched);
    double deadline = start + timeLimit;
    f.setStopPoll({[](void* d) { return now() >= *static_cast<double*>(d); }, &deadline});
    const bool solved = searchWith(knobs, f);
    uint32_t fewest = f.fewestFalse();
    const double seconds = now() - start;
    if (solved) {
        // The final check, against the original clauses.
        PodVector<bool> full(original.nVars);
        if (compact) {
            // Map the compact numbering back: the variables that occur, in order.
            uint32_t n = 0;
            for (uint32_t v = 1; v < original.nVars; ++v)
                if (simplified.problem->varMap.countVar(v) != 0) full[v] = f.fVars[++n];
        } else {
            for (uint32_t v = 0; v < original.nVars; ++v) full[v] = f.fVars[v];
        }
        if (simplifyFirst) simplified.restore(full.data());
        if (!satisfies(original.cFormula, full.data())) {
            std::fprintf(stderr, "internal error: the assignment fails the final check\n");
            return 3;
        }
    }
    std::printf("%s\t%s\t%u\t%s\t%llu\t%.6f\t%u\n", file, label.c_str(), seed,
                solved ? "yes" : "no", static_cast<unsigned long long>(f.getNbFlips()), seconds,
                fewest == UINT32_MAX ? 0 : fewest);
    return 0;
}
