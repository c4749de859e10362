// gsat-genksat VARS CLAUSES LENGTH SEED [planted]: a random k-SAT formula on
// stdout, satisfiable by construction with "planted".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "RandomKSat.h"

int main(int argc, char** argv) {
    // A fifth argument other than "planted" leaves this false, and the check below then ends in
    // the usage message.
    const bool planted = argc == 6 && std::strcmp(argv[5], "planted") == 0;
    const uint32_t nVars =
        argc >= 5 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 0;
    const uint32_t k = argc >= 5 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 0;
    // A clause of k distinct variables can't be drawn from fewer than k: the generator would
    // redraw forever. Missing arguments leave k at 0 and stop here, before argv[2] and argv[4] are
    // read.
    if ((argc != 5 && !planted) || k == 0 || k > nVars) {
        std::fprintf(stderr, "usage: %s VARS CLAUSES LENGTH SEED [planted]\n", argv[0]);
        return 1;
    }
    std::string text =
        randomKSat(nVars, static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)), k,
                   static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)), planted);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
