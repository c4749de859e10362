// gsat-gen3sat VARS CLAUSES SEED: a uniform random 3-SAT formula on stdout.
#include <cstdio>
#include <cstdlib>

#include "Random3Sat.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s VARS CLAUSES SEED\n", argv[0]);
        return 1;
    }
    std::string text = random3Sat(static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)),
                                  static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)),
                                  static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)));
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
