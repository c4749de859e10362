// gsat-mpi: the thread portfolio of gsat-parallel spread over MPI processes.
//
// Every process runs -t worker threads; thread j of rank r is worker r*t + j,
// numbered and seeded as such, so with -r N worker k runs the tries of
// "gsat-sequential --seed N+k" however the workers are spread. Rank 0 reads
// the file once and broadcasts its bytes; every rank loads its formula from
// them. The first worker anywhere to satisfy the formula wins (see MpiRace.h).
// Only rank 0 prints on the standard output; every rank ends with the same
// status: 0 after a run, 1 for a bad command line (on any rank, or command
// lines that differ), 2 when the formula cannot be loaded, a forwarded option
// is bad or rank 0's output cannot be written, 3 for an internal error. A
// stop signal to any process stops the whole job.
#include <fcntl.h>
#include <mpi.h>
#include <sched.h>
#include <unistd.h>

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

int rankOfThisProcess() {
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    return rank;
}

// Every rank ends with rank 0's status, which is the write-failure status
// when rank 0 could not write its output. Collective.
int finish(int status) {
    if (rankOfThisProcess() == 0 && !flushStandardOutput())
        status = kPortfolioStatuses.of(Outcome::kWriteFailed);
    std::fflush(stderr);
    // The other ranks wait here while rank 0 checks and prints.
    MPI_Request request;
    MPI_Ibcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD, &request);
    waitWithoutSpinning(request);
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

void sendText(const std::string& text, int dest) {
    MPI_Send(text.data(), static_cast<int>(text.size()), MPI_CHAR, dest, kTagArguments,
             MPI_COMM_WORLD);
}

std::string receiveText(int source) {
    MPI_Status status;
    MPI_Probe(source, kTagArguments, MPI_COMM_WORLD, &status);
    int length = 0;
    MPI_Get_count(&status, MPI_CHAR, &length);
    std::string text(static_cast<size_t>(length), '\0');
    MPI_Recv(&text[0], length, MPI_CHAR, source, kTagArguments, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    return text;
}

// The arguments after the program's name, as one number.
uint64_t fingerprint(int argc, char** argv) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (int k = 1; k < argc; ++k)
        for (const char* c = argv[k];; ++c) {
            h = (h ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
            if (*c == '\0') break;
        }
    return h;
}

// Every rank parses its own command line, and the ranks agree before going on:
// the lowest rank whose command line fails decides for all (rank 0 prints its
// messages), and valid command lines that differ are refused as a bad one.
// True when the run goes on; else `outcome` is how it ends.
bool agreeOnArguments(const SettingsResult& parsed, int argc, char** argv, int nbRanks,
                      Outcome& outcome) {
    const int rank = rankOfThisProcess();
    const int failing = firstFailingRank(parsed.run, rank, nbRanks);
    if (failing < nbRanks) {
        outcome = parsed.outcome;
        std::string usage = parsed.usage, output = parsed.output;
        if (failing != 0 && rank == failing) {
            int word = static_cast<int>(parsed.outcome);
            MPI_Send(&word, 1, MPI_INT, 0, kTagArguments, MPI_COMM_WORLD);
            sendText(usage, 0);
            sendText(output, 0);
        } else if (failing != 0 && rank == 0) {
            int word = 0;
            MPI_Recv(&word, 1, MPI_INT, failing, kTagArguments, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
            outcome = static_cast<Outcome>(word);
            usage = receiveText(failing);
            output = receiveText(failing);
        }
        if (rank == 0) {
            std::fputs(usage.c_str(), stderr);
            std::fputs(output.c_str(), stdout);
        }
        return false;
    }
    unsigned long long mine = fingerprint(argc, argv), low = 0, high = 0;
    MPI_Allreduce(&mine, &low, 1, MPI_UNSIGNED_LONG_LONG, MPI_MIN, MPI_COMM_WORLD);
    MPI_Allreduce(&mine, &high, 1, MPI_UNSIGNED_LONG_LONG, MPI_MAX, MPI_COMM_WORLD);
    if (low == high) return true;
    if (rank == 0)
        std::fprintf(stderr, "the processes were started with different arguments\n%s",
                     usageText(argv[0]).c_str());
    outcome = Outcome::kUsage;
    return false;
}

// The run's settings; they live until the process exits (the workers' file
// names point into them).
RunSettings& settings() {
    static RunSettings s;
    return s;
}

// How long after the time limit rank 0 waits for a process that does not answer.
constexpr double kAnswerGrace = 0.25;

// Rank 0 reads the file; its bytes, or a failure, reach every rank. False when
// some rank cannot hold them (rank 0 then printed why).
bool shareText(const char* file, int rank, int nbRanks, PodVector<char>& text) {
    std::string message;
    int64_t textSize = -1;
    if (rank == 0) {
        try {
            if (readWholeFile(file, text, message)) textSize = static_cast<int64_t>(text.size());
        } catch (const std::bad_alloc&) {
            message = std::string("out of memory for the text of '") + file + "'";
        }
    }
    {
        // The other ranks wait here while rank 0 reads the file.
        MPI_Request request;
        MPI_Ibcast(&textSize, 1, MPI_INT64_T, 0, MPI_COMM_WORLD, &request);
        waitWithoutSpinning(request);
    }
    if (textSize < 0) {
        if (rank == 0) std::printf("%s\n", markedError(message).c_str());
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
            std::printf("%sout of memory in process %d for the text of '%s'\n", kErrorMark, failing,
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

// Every rank loads the formula from the bytes rank 0 read; false (after
// rank 0 printed why) when some rank could not.
bool loadEverywhere(Portfolio& portfolio, const PodVector<char>& text, int nbRanks) {
    const int rank = rankOfThisProcess();
    LoadMessages said;
    const bool loaded = portfolio.load(text.empty() ? "" : text.data(), text.size(), said);
    // Every rank would say the same; the others' standard output goes nowhere.
    if (rank == 0) printLoadMessages(said);
    // Every rank parses the same bytes; only the memory the reader allows may differ.
    const int failing = firstFailingRank(loaded, rank, nbRanks);
    if (failing == nbRanks) return true;
    if (rank == 0) {
        if (loaded)
            std::printf("%sprocess %d could not load '%s'", kErrorMark, failing, settings().file);
        std::printf("\n");
    }
    return false;
}

// The race, and rank 0's report; the outcome as rank 0 knows it. When a rank
// does not answer by a second after the time limit, rank 0 reports what it
// knows and ends the whole job.
Outcome race(Portfolio& portfolio, uint32_t nVars) {
    const RunSettings& s = settings();
    portfolio.launch();
    // A process the system refuses threads takes no part (its workers count
    // as stopped); say so where it can be seen.
    if (portfolio.startFailed())
        std::fprintf(stderr, "%s (process %d)\n", markedError(portfolio.startError()).c_str(),
                     rankOfThisProcess());
    if (rankOfThisProcess() != 0) {
        competeInRace(portfolio, nVars);
        return Outcome::kNotFound;
    }
    const double deadline =
        s.timeLimit > 0 ? portfolio.startTime() + s.timeLimit + kAnswerGrace : 0.0;
    RaceOutcome outcome = arbitrateRace(portfolio, nVars, deadline);
    Outcome end = reportRace(rankZeroReport(portfolio, outcome, nVars), s.verbose, s.witness);
    if (outcome.abandoned) {
        std::fprintf(stderr, "c warning: a process did not answer in time: the job is aborted\n");
        MPI_Abort(MPI_COMM_WORLD, endStatus(kPortfolioStatuses, end));
    }
    return end;
}

int run(int argc, char** argv, int provided) {
    const ExitStatuses& status = kPortfolioStatuses;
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

    SettingsResult parsed;
    {
        QuietStandardError quiet(rank != 0);
        parsed = portfolioSettings(argc, argv, settings());
    }
    Outcome refused = Outcome::kUsage;
    if (!agreeOnArguments(parsed, argc, argv, nbRanks, refused)) return finish(status.of(refused));
    warnAboutBinding(rank, settings().workers);

    PodVector<char> text;
    if (!shareText(settings().file, rank, nbRanks, text))
        return finish(status.of(Outcome::kRefused));
    const uint32_t firstWorker =
        static_cast<uint32_t>(rank) * static_cast<uint32_t>(settings().workers);
    // Never destroyed: the portfolio lives until the process exits.
    Portfolio& portfolio = *new Portfolio(raceSettings(settings(), signalStop(), firstWorker));
    if (!loadEverywhere(portfolio, text, nbRanks)) return finish(status.of(Outcome::kRefused));
    const uint32_t nVars = portfolio.workerFormula(0).nVars;
    if (rank == 0) {
        printCounts(nbRanks, nbRanks * settings().workers, portfolio.getNbVariables(),
                    portfolio.getNbClauses());
        std::fflush(stdout);
    }
    return finish(status.of(race(portfolio, nVars)));
}

}  // namespace

int main(int argc, char** argv) {
    int provided = MPI_THREAD_SINGLE;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    // First thing: a stop signal from here on ends the run as one without solution.
    installStopSignals();
    guardStandardOutput();
    try {
        return run(argc, argv, provided);
    } catch (const std::bad_alloc&) {
        // Loading and the search say where memory ran out; anything else ends
        // the whole job here, as the other processes cannot be told.
        std::fflush(stdout);
        std::fprintf(stderr, "%sout of memory in process %d\n", kErrorMark, rankOfThisProcess());
        std::fflush(stderr);
        MPI_Abort(MPI_COMM_WORLD, kPortfolioStatuses.of(Outcome::kRefused));
        return kPortfolioStatuses.of(Outcome::kRefused);
    }
}
