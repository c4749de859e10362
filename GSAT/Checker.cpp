#include "Checker.h"

int64_t firstFalseClause(const Formulae& clauses, const bool* assignment) {
    for (uint32_t c = 0; c < clauses.size(); ++c) {
        bool sat = false;
        for (Literal l : clauses[c]) {
            if (l > 0 ? assignment[l] : !assignment[-l]) {
                sat = true;
                break;
            }
        }
        if (!sat) return c;
    }
    return -1;
}
