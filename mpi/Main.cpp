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

#include "DimacsReader.h"
#include "Interrupt.h"
#include "MpiRace.h"
#include "PodVector.h"
#include "Portfolio.h"
#include "RunSettings.h"
#include "SingleSearch.h"

namespace {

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
    MPI_Allreduce(&mine, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    return first;
}

// Launchers often bind each process to one core, where its threads would
// take turns.
void warnAboutBinding(int rank, int workers) {
    const int cpus = allowedCpus();
    if (cpus > 0 && cpus < workers)
        std::fprintf(stderr,
                     "c warning: process %d may run on %d CPU%s for its %d worker threads "
                     "(with mpirun: --bind-to none, or --map-by slot:PE=%d)\n",
                     rank, cpus, cpus == 1 ? "" : "s", workers, workers);
}

// Rank 0 reads the file; its bytes, or a failure, reach every rank. False when
// some rank cannot hold them (rank 0 then printed why).
bool shareText(const char* file, int rank, int nbRanks, PodVector<char>& text) {
    std::string message;
    int64_t textSize = -1;
    if (rank == 0) {
        try {
            if (readWholeFile(file, text, message)) textSize = static_cast<int64_t>(text.size());
        } catch (const std::bad_alloc&) {
            message = std::string("STD Error: out of memory for the text of '") + file + "'";
        }
    }
    MPI_Bcast(&textSize, 1, MPI_INT64_T, 0, MPI_COMM_WORLD);
    if (textSize < 0) {
        if (rank == 0) std::printf("%s\n", message.c_str());
        return false;
    }
    bool room = true;
    if (rank != 0) {
        try {
            text.resize(static_cast<size_t>(textSize));
        } catch (const std::bad_alloc&) {
            room = false;
        }
    }
    const int failing = firstFailingRank(room, rank, nbRanks);
    if (failing < nbRanks) {
        if (rank == 0)
            std::printf("STD Error: out of memory in process %d for the text of '%s'\n", failing,
                        file);
        return false;
    }
    broadcastBytes(text.data(), text.size(), 0);
    return true;
}

// Rank 0's view of the race, for the report: the winner's assignment passes the
// final check here, whichever process found it.
RaceReport rankZeroReport(const Portfolio& portfolio, RaceOutcome& race, uint32_t nVars) {
    RaceReport report;
    report.fault = race.fault ? race.faultMessage : std::string();
    if (!race.fault && race.won)
        report.fault = finalCheck(portfolio.workerFormula(0).problem->cFormula,
                                  race.assignment.data(), race.record.threadId);
    report.won = race.won;
    report.winner = race.record;
    report.seconds = race.won ? race.calcTime : portfolio.elapsed();
    report.assignment = race.assignment.data();
    report.nVars = nVars;
    return report;
}

}  // namespace

int main(int argc, char** argv) {
    const ExitStatuses& status = kPortfolioStatuses;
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

    // Lives until the process exits: the workers' file names point into it.
    static RunSettings settings;
    SettingsResult parsed;
    {
        QuietStandardError quiet(rank != 0);
        parsed = portfolioSettings(argc, argv, settings);
    }
    if (!parsed.run) {
        if (rank == 0) {
            std::fputs(parsed.usage.c_str(), stderr);
            std::fputs(parsed.output.c_str(), stdout);
        }
        return finish(status.of(parsed.outcome));
    }
    warnAboutBinding(rank, settings.workers);

    PodVector<char> text;
    if (!shareText(settings.file, rank, nbRanks, text)) return finish(status.of(Outcome::kRefused));

    installStopSignals();
    std::signal(SIGUSR1, onForwardedStop);
    std::signal(SIGUSR2, onForwardedStop);
    const uint32_t firstWorker =
        static_cast<uint32_t>(rank) * static_cast<uint32_t>(settings.workers);
    // Never destroyed: the portfolio lives until the process exits.
    Portfolio& portfolio = *new Portfolio(raceSettings(settings, signalStop(), firstWorker));
    const bool loaded = portfolio.load(text.empty() ? "" : text.data(), text.size());
    // Every rank parses the same bytes; only the memory the reader allows may differ.
    const int failing = firstFailingRank(loaded, rank, nbRanks);
    if (failing < nbRanks) {
        if (rank == 0) {
            if (loaded)
                std::printf("STD Error: process %d could not load '%s'", failing, settings.file);
            std::printf("\n");
        }
        return finish(status.of(Outcome::kRefused));
    }
    const uint32_t nVars = portfolio.workerFormula(0).nVars;
    if (rank == 0) {
        printCounts(nbRanks, nbRanks * settings.workers, portfolio.getNbVariables(),
                    portfolio.getNbClauses());
        std::fflush(stdout);
    }

    portfolio.launch();
    // A process the system refuses threads takes no part (its workers count
    // as stopped); say so where it can be seen.
    if (portfolio.startFailed())
        std::fprintf(stderr, "%s (process %d)\n", portfolio.startError().c_str(), rank);
    int code = status.of(Outcome::kNotFound);
    if (rank != 0) {
        competeInRace(portfolio, nVars);
    } else {
        RaceOutcome race = arbitrateRace(portfolio, nVars);
        code = status.of(
            reportRace(rankZeroReport(portfolio, race, nVars), settings.verbose, settings.witness));
    }
    MPI_Bcast(&code, 1, MPI_INT, 0, MPI_COMM_WORLD);
    return finish(code);
}
