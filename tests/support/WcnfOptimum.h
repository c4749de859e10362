#ifndef GSAT_TESTS_WCNF_OPTIMUM_H
#define GSAT_TESTS_WCNF_OPTIMUM_H

#include <cstdint>
#include <vector>

#include "Wcnf.h"

namespace testsupport {

// The least cost among the assignments of variables 1 to n (n small: every
// one is tried) that satisfy the hard clauses of `f`; false when none does.
inline bool enumeratedOptimum(const wcnf::Formula& f, uint32_t n, wcnf::Cost& optimum) {
    bool any = false;
    optimum = 0;
    for (uint32_t bits = 0; bits < (1u << n); ++bits) {
        std::vector<bool> model(n + 1);
        for (uint32_t v = 1; v <= n; ++v) model[v] = (bits >> (v - 1)) & 1;
        uint64_t hardFalse = 0;
        const wcnf::Cost cost = wcnf::costOf(f, model, hardFalse);
        if (hardFalse == 0 && (!any || cost < optimum)) optimum = cost, any = true;
    }
    return any;
}

}  // namespace testsupport

#endif
