// Arbitrary bytes through the reader's in-memory entry, and as the file
// entry reads them (block by block, clause lines in parallel parts), which
// must give the same result. Whatever loads must
// hold exactly the clauses of the standard DIMACS reading (computed here
// without the reader's code), and an empty clause must be reported; the
// formula is then searched for a few short tries with every heuristic and
// fill method, and any solution reported must satisfy the clauses as read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CFormula.h"
#include "Checker.h"
#include "DimacsReader.h"

namespace {

using Clauses = std::vector<std::vector<long>>;

// The standard reading of an accepted text: lines end at CR or LF; comment
// lines and the problem line are skipped; reading stops at a line that
// starts with %; every 0 ends a clause, and a last clause may lack it.
Clauses standardReading(const char* p, const char* e) {
    Clauses clauses;
    std::vector<long> open;
    bool started = false;
    while (p < e) {
        const char* le = p;
        while (le < e && *le != '\n' && *le != '\r') ++le;
        const char first = p < le ? *p : ' ';
        if (first == '%') break;
        if (first == 'p') started = true;
        if (started && first != 'c' && first != 'p') {
            std::string line(p, le);
            const char* q = line.c_str();
            char* end = nullptr;
            for (long v = std::strtol(q, &end, 10); end != q; v = std::strtol(q, &end, 10)) {
                q = end;
                if (v == 0) {
                    clauses.push_back(open);
                    open.clear();
                } else {
                    open.push_back(v);
                }
            }
        }
        p = le + 1;
    }
    if (!open.empty()) clauses.push_back(open);
    return clauses;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadOptions options;
    options.name = "fuzz.cnf";
    options.memoryLimit = 2u << 20;  // keeps declared sizes, and so each try, small
    const char* text = reinterpret_cast<const char*>(data);
    ReadResult r = readDimacs(text, size, options);
    ReadOptions parts = options;
    parts.parseThreads = 2;
    parts.parallelParseBytes = 1 + size % 31;
    const ReadResult b = readDimacsInBlocks(text, size, 1 + size % 13, parts);
    if (b.ok != r.ok || b.message != r.message || b.notes != r.notes) std::abort();
    if (b.ok) {
        const Formulae& x = r.problem->cFormula;
        const Formulae& y = b.problem->cFormula;
        if (x.size() != y.size() || x.nbLiterals() != y.nbLiterals() ||
            !std::equal(x.literals(), x.literals() + x.nbLiterals(), y.literals()) ||
            !std::equal(x.clauseOffsets(), x.clauseOffsets() + x.size() + 1, y.clauseOffsets()) ||
            r.problem->fComments != b.problem->fComments ||
            r.problem->hasEndLine != b.problem->hasEndLine)
            std::abort();
    }
    if (!r.ok) {
        if (r.message.empty()) std::abort();  // a failure always says why
        return 0;
    }
    if (!r.problem->hasProblemLine) return 0;
    const Problem& p = *r.problem;
    const Clauses standard = standardReading(text, text + size);
    if (standard.size() != p.cFormula.size()) std::abort();
    bool empty = false;
    for (uint32_t c = 0; c < p.cFormula.size(); ++c) {
        const Clause cl = p.cFormula[c];
        if (std::vector<long>(cl.begin(), cl.end()) != standard[c]) std::abort();
        empty |= cl.empty();
    }
    if (empty != p.hasEmptyClause()) std::abort();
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
