// Arbitrary bytes through the reader's in-memory entry; whatever loads is
// searched for a few short tries with every heuristic and fill method, and
// any solution reported must satisfy the clauses as read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "CFormula.h"
#include "Checker.h"
#include "DimacsReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadOptions options;
    options.name = "fuzz.cnf";
    options.memoryLimit = 2u << 20;  // keeps declared sizes, and so each try, small
    ReadResult r = readDimacs(reinterpret_cast<const char*>(data), size, options);
    if (!r.ok) {
        if (r.message.empty()) std::abort();  // a failure always says why
        return 0;
    }
    if (!r.problem->hasProblemLine) return 0;
    CFormula formula(12345);
    if (!formula.initFormula(r.problem)) return 0;
    for (int heuristic = -1; heuristic <= 9; ++heuristic) {
        for (int fill = -1; fill <= 6; fill += 7) {  // drawn, and one that writes nothing
            bool solved = formula.startGSAT(2, 40, fill, heuristic);
            if (solved && !satisfies(formula.problem->cFormula, formula.fVars.data())) std::abort();
        }
    }
    return 0;
}
