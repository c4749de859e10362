// gsat-gen3sat VARS CLAUSES SEED [K]: a uniform random K-SAT formula (K = 3
// by default, 2 to 16) on stdout.
#include <cstdio>
#include <cstdlib>

#include "Random3Sat.h"

int main(int argc, char** argv) {
    const unsigned long k = argc == 5 ? std::strtoul(argv[4], nullptr, 10) : 3;
    if ((argc != 4 && argc != 5) || k < 2 || k > 16) {
        std::fprintf(stderr, "usage: %s VARS CLAUSES SEED [K]\n", argv[0]);
        return 1;
    }
    std::string text = randomKSat(static_cast<uint32_t>(k),
                                  static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)),
                                  static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)),
                                  static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)));
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
