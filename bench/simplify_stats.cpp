// gsat-simplify-stats FILE...: what simplification removes from each file, one
// tab-separated row per file: variables and clauses before and after, the
// variables fixed by units and as pure literals, the clauses and literals
// removed, whether it refuted the formula, and the milliseconds it took.
#include <chrono>
#include <cstdio>

#include "DimacsReader.h"
#include "Simplify.h"

int main(int argc, char** argv) {
    std::printf(
        "file\tvariables\tclauses\tvariables left\tclauses left\tunit\tpure\tclauses "
        "removed\tliterals removed\trefuted\tms\n");
    for (int i = 1; i < argc; ++i) {
        ReadOptions options;
        options.name = argv[i];
        ReadResult r = readDimacsFile(argv[i], options);
        if (!r.ok) {
            std::fprintf(stderr, "%s\n", r.message.c_str());
            return 2;
        }
        const Problem& pb = *r.problem;
        const auto start = std::chrono::steady_clock::now();
        Simplified s = simplify(pb);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        uint32_t left = 0;
        if (!s.refuted)
            for (uint32_t v = 1; v < pb.nVars; ++v) left += s.problem->varMap.countVar(v) != 0;
        std::printf("%s\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%s\t%.3f\n", argv[i], pb.nVars - 1,
                    pb.nbClausesRead(), left, s.refuted ? 0 : s.problem->nbClausesRead(),
                    s.stats.unitVariables, s.stats.pureVariables, s.stats.clausesRemoved,
                    s.stats.literalsRemoved, s.refuted ? "yes" : "no", ms);
    }
    return 0;
}
