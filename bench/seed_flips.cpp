// seed_flips: the flips and search time of one-worker runs over a range of
// seeds, in one process (the problem is read once).
//
// usage: seed_flips FIRST COUNT SOLVER-OPTIONS...
//   runs, for each seed S of FIRST .. FIRST+COUNT-1, the tries that
//   `gsat-sequential SOLVER-OPTIONS --seed S` runs (a forwarded --seed is
//   overridden), until a try satisfies the formula or --time_limit passes,
//   and prints one line per seed:
//     run<TAB>seed<TAB>solved<TAB>flips<TAB>search seconds<TAB>tries
// Worker k of `gsat-parallel -r S` (and of `gsat-mpi -r S`) runs exactly the
// tries of seed S+k, so these lines give the flips of any portfolio's winner
// and the fastest of t one-worker runs for every first seed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "GSAT.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Deadline {
    Clock::time_point at;
    bool active;
};

bool passed(void* context) {
    const Deadline* d = static_cast<const Deadline*>(context);
    return d->active && Clock::now() >= d->at;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FIRST COUNT SOLVER-OPTIONS...\n", argv[0]);
        return 1;
    }
    const auto first = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const auto count = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    // The solver sees the program name followed by its own options.
    argv[2] = argv[0];
    const int solverArgc = argc - 2;
    char** solverArgv = argv + 2;

    GSAT loader;
    loader.setParameters(solverArgc, solverArgv);
    LoadMessages said;
    if (!loader.initialize(said)) {
        std::printf("%s\n", said.failure.c_str());
        return 2;
    }
    for (uint32_t k = 0; k < count; ++k) {
        GSAT worker;
        Options* options = worker.setParameters(solverArgc, solverArgv);
        options->hasSeed = true;
        options->seed = first + k;
        if (!worker.initialize(loader.formula->problem)) return 2;
        const Clock::time_point start = Clock::now();
        Deadline deadline{start + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(options->timeLimit)),
                          options->timeLimit > 0};
        worker.formula->setStopPoll({&passed, &deadline});
        bool solved = false;
        while (!solved && !passed(&deadline)) {
            solved = worker.start(worker.tryFlips());
            if (worker.formula->wasStopped()) break;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("run\t%u\t%d\t%llu\t%.6f\t%u\n", first + k, solved ? 1 : 0,
                    static_cast<unsigned long long>(worker.formula->getNbFlips()), seconds,
                    worker.getNbIterations());
        std::fflush(stdout);
    }
    return 0;
}
