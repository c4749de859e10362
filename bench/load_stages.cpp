// gsat-load-stages FILE [WORKERS...]: where the time and the memory of a load
// go, stage by stage, one tab-separated row per stage: its wall seconds, the
// resident memory at its end and the peak resident memory during it (kbytes,
// from /proc/self/status; the peak is reset before each stage).
//
// First the stages of the problem, called one by one as the reader and the
// engine call them:
//   read+parse+build  readDimacsFile (the text read, parsed and merged, the
//                     problem built)
//   build alone       buildProblem again on a copy of the clauses read (the
//                     occurrence lists, counts and special clauses), so that
//                     parse = read+parse+build - build alone
//   simplify          simplify() on the problem read
//   worker set-up     one search state (CFormula::initFormula), then its first
//                     try of one flip (the first scoring pass and the flip)
//   free              the search state and the problem given back
// Then, for each WORKERS count above 0 (default 1 and the machine's CPUs), the
// library's road as gsat takes it, in a fresh engine: loadFile, prepare
// (simplification), solve with a one-flip limit (chooser, each worker's
// set-up, the flip, the final check) and the engine's destruction. A
// line "# literal occurrences N" gives the formula's size.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CFormula.h"
#include "DimacsReader.h"
#include "Engine.h"
#include "ProblemBuilder.h"
#include "Simplify.h"

namespace {

using Clock = std::chrono::steady_clock;

long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}

// Starts a stage: the peak resident memory is reset to the current one.
Clock::time_point begin() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return Clock::now();
}

void row(const std::string& stage, Clock::time_point t0) {
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("%s\t%.3f\t%ld\t%ld\n", stage.c_str(), s, statusKb("VmRSS:"), statusKb("VmHWM:"));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gsat-load-stages FILE [WORKERS...]\n");
        return 2;
    }
    const char* file = argv[1];
    std::vector<int> workers;
    for (int i = 2; i < argc; ++i) workers.push_back(std::atoi(argv[i]));
    if (workers.empty()) workers = {1, static_cast<int>(std::thread::hardware_concurrency())};

    {
        ReadOptions options;
        options.name = file;
        std::printf("stage\tseconds\trss_kb\tpeak_kb\n");
        auto t = begin();
        ReadResult r = readDimacsFile(file, options);
        if (!r.ok) {
            std::fprintf(stderr, "%s\n", r.message.c_str());
            return 2;
        }
        std::shared_ptr<const Problem> pb = r.problem;
        std::printf("# literal occurrences %u\n", pb->cFormula.nbLiterals());
        row("read+parse+build", t);
        {
            auto copy = std::make_shared<Problem>();
            copy->nVars = pb->nVars;
            copy->nClauses = pb->nClauses;
            copy->hasProblemLine = true;
            copy->hasEndLine = pb->hasEndLine;
            const Formulae& f = pb->cFormula;
            copy->cFormula.reserve(f.nbLiterals(), f.size());
            for (uint32_t c = 0; c < f.size(); ++c) {
                for (Literal l : f[c]) copy->cFormula.addLiteral(l);
                copy->cFormula.endClause();
            }
            t = begin();
            buildProblem(*copy, options.parallelLiterals);
            row("build alone (on a copy)", t);
        }
        t = begin();
        Simplified s = simplify(pb);
        row("simplify", t);
        {
            t = begin();
            CFormula worker(1u);
            if (!worker.initFormula(s.problem)) return 2;
            row("worker set-up (initFormula)", t);
            t = begin();
            worker.startGSAT(1, 1, -1, 7);
            row("first try of one flip", t);
            t = begin();
        }
        row("free the search state", begin());
        t = begin();
        s = Simplified();
        pb = nullptr;
        r = ReadResult();
        row("free the problem", t);
    }
    for (int n : workers) {
        if (n <= 0) continue;
        auto t = begin();
        auto engine = std::make_unique<gsatlib::Engine>();
        engine->setThreads(n);
        engine->setSeed(0);
        engine->setFlipLimit(1);
        const std::string w = " (" + std::to_string(n) + " workers)";
        if (!engine->loadFile(file, file)) {
            std::fprintf(stderr, "%s\n", engine->lastError().c_str());
            return 2;
        }
        row("engine loadFile" + w, t);
        t = begin();
        engine->prepare();
        row("engine prepare" + w, t);
        t = begin();
        engine->solve();
        row("engine solve, one flip" + w, t);
        t = begin();
        engine.reset();
        row("engine destroyed" + w, t);
    }
    return 0;
}
