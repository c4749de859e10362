// gsat-mpi: the thread portfolio of gsat-parallel spread over MPI processes.
//
// Every process runs -t worker threads; thread j of rank r is worker r*t + j,
// numbered and seeded as such, so with -r N worker k runs the tries of
// "gsat-sequential --seed N+k" however the workers are spread. Rank 0 reads
// the file once and broadcasts its bytes; every rank loads its formula from
// them. The first worker anywhere to satisfy the formula wins (see MpiRace.h).
// Only rank 0 prints on the standard output; every rank ends with the same
// status: 0 after a run, 1 for a bad command line, 2 when the formula cannot
// be loaded, 3 for an internal error.
#include <fcntl.h>
#include <mpi.h>
#include <sched.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "Checker.h"
#include "DimacsReader.h"
#include "GSAT.h"
#include "GSATThread.h"
#include "Interrupt.h"
#include "MpiRace.h"
#include "ParallelOptions.h"
#include "PodVector.h"
#include "Witness.h"

namespace {

enum ExitStatus : int { kRan = 0, kUsage = 1, kLoadFailure = 2, kInternalError = 3 };

void pointAtNull(int fd) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    ::dup2(null, fd);
    ::close(null);
}

// Sends the standard error to /dev/null while it lives, when `quiet`: getopt's
// reports, like the usage text, come from rank 0 alone.
class QuietStandardError {
  public:
    explicit QuietStandardError(bool quiet) {
        if (!quiet) return;
        std::fflush(stderr);
        saved = ::dup(STDERR_FILENO);
        if (saved >= 0) pointAtNull(STDERR_FILENO);
    }
    ~QuietStandardError() {
        if (saved < 0) return;
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

  private:
    int saved = -1;
};

// mpirun ends the whole job on SIGINT and SIGTERM, but forwards SIGUSR1 and
// SIGUSR2 to every process: those stop the search as a SIGTERM to every
// process would (a cluster's scheduler signals the processes themselves).
extern "C" void onForwardedStop(int) {
    std::raise(SIGTERM);
}

int finish(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    MPI_Finalize();
    return status;
}

// The CPUs this process may run on, 0 when unknown.
int allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return CPU_COUNT(&set);
}

// The lowest rank for which `ok` is false, or the number of ranks.
int firstFailingRank(bool ok, int rank, int nbRanks) {
    int mine = ok ? nbRanks : rank, first = nbRanks;
    MPI_Request request;
    MPI_Iallreduce(&mine, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD, &request);
    waitWithoutSpinning(request);
    return first;
}

}  // namespace

int main(int argc, char** argv) {
    int provided = MPI_THREAD_SINGLE;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    int rank = 0, nbRanks = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &nbRanks);
    // Output is rank 0's alone; the others keep their standard error for real errors.
    if (rank != 0) {
        std::fflush(stdout);
        pointAtNull(STDOUT_FILENO);
    }
    if (rank == 0 && provided < MPI_THREAD_FUNNELED)
        std::fprintf(stderr,
                     "c warning: the MPI library does not promise MPI_THREAD_FUNNELED; "
                     "only the main thread calls it\n");

    ParallelOptions options;
    std::string message;
    ParallelParse parse;
    {
        QuietStandardError quiet(rank != 0);
        parse = parseParallelOptions(argc, argv, options, message);
    }
    if (parse == ParallelParse::USAGE) {
        if (rank == 0) {
            std::fputs(message.c_str(), stderr);
            std::fputs(usageText(argv[0]).c_str(), stderr);
        }
        return finish(kUsage);
    }
    // Launchers often bind each process to one core, where its threads would
    // take turns.
    const int cpus = allowedCpus();
    if (cpus > 0 && cpus < options.nbThread)
        std::fprintf(stderr,
                     "c warning: process %d may run on %d CPU%s for its %d worker threads "
                     "(with mpirun: --bind-to none, or --map-by slot:PE=%d)\n",
                     rank, cpus, cpus == 1 ? "" : "s", options.nbThread, options.nbThread);
    // The workers' vector lives until the process exits: their file names point into it.
    static std::vector<char*> workerArgs = workerArguments(argv[0], options);
    {
        // The portfolio would end the process on a help request or a bad
        // solver option; checked here, every rank still finalizes.
        Options checked;
        std::string output;
        const ParseOutcome outcome = parseParameters(static_cast<int>(workerArgs.size()),
                                                     workerArgs.data(), checked, output);
        if (outcome != ParseOutcome::RUN) {
            if (rank == 0) std::fputs(output.c_str(), stdout);
            return finish(outcome == ParseOutcome::HELP_EXIT ? kRan : kLoadFailure);
        }
    }

    // Rank 0 reads the file; its bytes, or -1 when it could not, go to every rank.
    PodVector<char> text;
    int64_t textSize = -1;
    if (rank == 0) {
        try {
            if (readWholeFile(options.file, text, message))
                textSize = static_cast<int64_t>(text.size());
        } catch (const std::bad_alloc&) {
            message =
                std::string("STD Error: out of memory for the text of '") + options.file + "'";
        }
    }
    {
        // The other ranks wait here while rank 0 reads the file.
        MPI_Request request;
        MPI_Ibcast(&textSize, 1, MPI_INT64_T, 0, MPI_COMM_WORLD, &request);
        waitWithoutSpinning(request);
    }
    if (textSize < 0) {
        if (rank == 0) std::printf("%s\n", message.c_str());
        return finish(kLoadFailure);
    }
    bool room = true;
    if (rank != 0) {
        try {
            text.resize(static_cast<size_t>(textSize));
        } catch (const std::bad_alloc&) {
            room = false;
        }
    }
    int failing = firstFailingRank(room, rank, nbRanks);
    if (failing < nbRanks) {
        if (rank == 0)
            std::printf("STD Error: out of memory in process %d for the text of '%s'\n", failing,
                        options.file);
        return finish(kLoadFailure);
    }
    broadcastBytes(text.data(), text.size(), 0);

    PortfolioSettings settings;
    settings.firstWorker = static_cast<uint32_t>(rank) * static_cast<uint32_t>(options.nbThread);
    settings.hasSeed = options.hasSeed;
    settings.seed = options.seed;
    settings.timeLimit = options.timeLimit;
    settings.text = text.empty() ? "" : text.data();
    settings.textSize = text.size();
    installStopSignals();
    std::signal(SIGUSR1, onForwardedStop);
    std::signal(SIGUSR2, onForwardedStop);
    // Never destroyed: the portfolio lives until the process exits.
    GSATThread& portfolio = *new GSATThread(options.nbThread, static_cast<int>(workerArgs.size()),
                                            workerArgs.data(), settings);
    // Every rank parses the same bytes; only the memory the reader allows may differ.
    failing = firstFailingRank(portfolio.isLoaded(), rank, nbRanks);
    if (failing < nbRanks) {
        if (rank == 0) {
            if (portfolio.isLoaded())
                std::printf("STD Error: process %d could not load '%s'", failing, options.file);
            std::printf("\n");
        }
        return finish(kLoadFailure);
    }
    const uint32_t nVars = portfolio.workerFormula(0).nVars;
    if (rank == 0) {
        std::printf("c nbProcesses: %d\n", nbRanks);
        std::printf("c nbThreads: %d\n", nbRanks * options.nbThread);
        std::printf("c nbVariables: %u\n", portfolio.getNbVariables());
        std::printf("c nbClauses: %u\n", portfolio.getNbClauses());
        std::fflush(stdout);
    }

    portfolio.launch(options.maxIteration, options.verbose);
    // A process the system refuses threads takes no part (its workers count
    // as stopped); say so where it can be seen.
    if (portfolio.startFailed())
        std::fprintf(stderr, "%s (process %d)\n", portfolio.startError().c_str(), rank);
    int status = kRan;
    if (rank != 0) {
        competeInRace(portfolio, settings.firstWorker, nVars);
    } else {
        RaceOutcome race = arbitrateRace(portfolio, settings.firstWorker, nVars);
        if (!race.fault && race.won) {
            const int64_t bad = firstFalseClause(portfolio.workerFormula(0).problem->cFormula,
                                                 race.assignment.data());
            if (bad >= 0) {
                race.fault = true;
                race.faultMessage = "STD Error: internal error: worker " +
                                    std::to_string(race.record.threadId) +
                                    "'s assignment leaves clause " + std::to_string(bad) + " false";
            }
        }
        if (race.fault) {
            std::printf("%s\n", race.faultMessage.c_str());
            status = kInternalError;
        } else {
            if (options.verbose) {
                std::printf(
                    "------------------------------------------------------------------------------"
                    "-----------\n");
                const double shown =
                    race.won ? race.calcTime : GSAT::realTime() - portfolio.startTime();
                GSATThread::printResultBlock(race.won, race.record, shown);
            } else {
                std::printf("s %s\n", race.won ? "SATISFIABLE" : "NOT FOUND");
            }
            if (race.won && (options.witness || portfolio.workerOptions(0).witness)) {
                if (options.verbose) std::printf("\n");
                printWitness(stdout, race.assignment.data(), nVars);
            }
        }
    }
    {
        // The other ranks wait here while rank 0 checks and prints the result.
        MPI_Request request;
        MPI_Ibcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD, &request);
        waitWithoutSpinning(request);
    }
    return finish(status);
}
