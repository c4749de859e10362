/*
 * Runs one race over all MPI ranks, with rank 0 as arbiter and the others as competitors. Each
 * competitor sends one report when its workers have returned, followed by its assignment if it won
 * and a message if it failed. Rank 0 polls its own portfolio and these messages until the race is
 * decided, sends every other rank a stop, and still collects the outstanding reports. Each
 * competitor answers the stop with a final word counting the halts it sent, so that rank 0 leaves
 * no message unreceived unless the deadline passes. Waiting is done by polling with short sleeps.
 */
#include "MpiRace.h"

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "Interrupt.h"

namespace {

// nVars serves both as the number of bools and as the byte count of the copies and messages.
static_assert(sizeof(bool) == 1, "assignments travel as one byte per variable");

// MPI counts are ints, and 2^30 stays below their limit of 2^31 - 1. A text of 2.5 GiB travels as
// pieces of 1, 1 and 0.5 GiB.
constexpr size_t kChunk = size_t{1} << 30;

// How long the main thread sleeps when nothing happened: the workers keep
// their cores, and a decision still reaches every rank within milliseconds.
void pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void waitUntilFinished(Portfolio& portfolio) {
    while (!portfolio.allFinished()) pause();
    // Joined before anything is read: reportOf expects workers that are gone.
    portfolio.join();
}

// What a rank tells rank 0 once its workers have returned. Every field is an
// integer below 2^32 or a time, so the whole travels as doubles.
struct Report {
    bool won = false;
    bool fault = false;
    bool signalled = false;  // the rank's workers stopped on a stop signal
    // This and calcTime are filled only for a win; otherwise their initial values travel.
    TryRecord record;
    double calcTime = 0.0;
};

// The length of a report on both sides. A new field needs this count, pack and unpack changed
// together.
constexpr int kReportFields = 10;

void pack(const Report& r, double* out) {
    const TryRecord& g = r.record;
    // Position is the only label a value has, so the order must match the indices in unpack.
    // Doubles hold integers up to 2^53 exactly, so the counters survive the trip. Too many values
    // here fail to compile, but too few would silently leave zeros.
    const double fields[kReportFields] = {r.won ? 1.0 : 0.0,
                                          r.fault ? 1.0 : 0.0,
                                          static_cast<double>(g.threadId),
                                          static_cast<double>(g.nbIteration),
                                          static_cast<double>(g.heuristicFill),
                                          static_cast<double>(g.heuristicSolve),
                                          static_cast<double>(g.nbSatisfiedClausesFill),
                                          static_cast<double>(g.nbSatisfiedClausesSolve),
                                          r.calcTime,
                                          r.signalled ? 1.0 : 0.0};
    std::copy(fields, fields + kReportFields, out);
}

Report unpack(const double* in) {
    Report r;
    r.won = in[0] != 0.0;
    r.fault = in[1] != 0.0;
    r.record.threadId = static_cast<int>(in[2]);
    r.record.nbIteration = static_cast<unsigned>(in[3]);
    r.record.heuristicFill = static_cast<unsigned>(in[4]);
    r.record.heuristicSolve = static_cast<unsigned>(in[5]);
    r.record.nbSatisfiedClausesFill = static_cast<unsigned>(in[6]);
    r.record.nbSatisfiedClausesSolve = static_cast<unsigned>(in[7]);
    r.calcTime = in[8];
    r.signalled = in[9] != 0.0;
    return r;
}

// A rank's fault ends the race: a found assignment that failed the final
// check, or a search refused memory.
std::string faultOf(const Portfolio& portfolio) {
    // An internal error hides a memory failure when both happened; without either the text is
    // empty.
    if (portfolio.hasInternalError()) return portfolio.internalError();
    return portfolio.searchFailed() ? std::string(kSearchOutOfMemory) : std::string();
}

// The report of a portfolio whose workers have all been joined.
Report reportOf(const Portfolio& portfolio) {
    Report r;
    r.fault = portfolio.hasInternalError() || portfolio.searchFailed();
    r.won = portfolio.hasWinner();
    // Read at this moment: a signal that comes later is missing from the report, and competeInRace
    // sends a halt for it.
    r.signalled = stopSignalled();
    if (r.won) {
        r.record = portfolio.getResult();
        r.calcTime = portfolio.getCalcTime();
    }
    return r;
}

void sendReport(const Portfolio& portfolio, uint32_t nVars) {
    const Report r = reportOf(portfolio);
    double fields[kReportFields];
    pack(r, fields);
    // The report goes first because its flags tell takeRemote which messages follow. The
    // assignment and then the fault text must keep the order in which they are received there.
    MPI_Send(fields, kReportFields, MPI_DOUBLE, 0, kTagReport, MPI_COMM_WORLD);
    if (r.won) sendBytes(portfolio.winnerAssignment(), nVars, 0, kTagAssignment);
    if (r.fault) {
        const std::string message = faultOf(portfolio);
        MPI_Send(message.data(), static_cast<int>(message.size()), MPI_CHAR, 0, kTagFault,
                 MPI_COMM_WORLD);
    }
}

// Rank 0's view of the race while it runs.
class Arbiter {
  public:
    Arbiter(int nbRanks, uint32_t nVars) : nbRanks(nbRanks), nVars(nVars) {}

    // The race is over on a win, a fault, a halt, a stop signal to rank 0 itself, or when nothing
    // is left to wait for: with 4 ranks, the fourth report ends it even if nobody won.
    bool decided() const {
        return outcome.won || outcome.fault || halted || reports == nbRanks || stopSignalled();
    }
    void halt() { halted = true; }

    // Call once, after the portfolio is joined; it counts as rank 0's report.
    void takeLocal(const Portfolio& portfolio) {
        const Report r = reportOf(portfolio);
        ++reports;
        if (r.signalled) halted = true;
        if (r.fault) noteFault(faultOf(portfolio));
        // The first win taken stays, whatever calcTime a later one carries.
        if (r.won && !outcome.won) {
            grant(0, r);
            outcome.assignment.resize(nVars);
            std::memcpy(outcome.assignment.data(), portfolio.winnerAssignment(), nVars);
        }
    }

    // A report that arrived from `from`; what follows it is received here.
    void takeRemote(int from, const double* fields) {
        const Report r = unpack(fields);
        ++reports;
        if (r.signalled) halted = true;
        if (r.won) {
            // Received even when another rank has already won, since the sender sends it
            // regardless and it would otherwise stay unmatched.
            PodVector<bool> assignment(nVars);
            receiveBytes(assignment.data(), nVars, from, kTagAssignment);
            if (!outcome.won) {
                grant(from, r);
                outcome.assignment = std::move(assignment);
            }
        }
        if (r.fault) {
            MPI_Status status;
            // The text's length is not in the report, so it is asked of the waiting message before
            // room is made.
            MPI_Probe(from, kTagFault, MPI_COMM_WORLD, &status);
            int length = 0;
            MPI_Get_count(&status, MPI_CHAR, &length);
            std::string message(static_cast<size_t>(length), '\0');
            MPI_Recv(&message[0], length, MPI_CHAR, from, kTagFault, MPI_COMM_WORLD,
                     MPI_STATUS_IGNORE);
            noteFault(message);
        }
    }

    RaceOutcome outcome;

  private:
    void grant(int rank, const Report& r) {
        outcome.won = true;
        outcome.winnerRank = rank;
        outcome.record = r.record;
        outcome.calcTime = r.calcTime;
    }
    void noteFault(const std::string& message) {
        // Only the first fault is kept. It does not undo a win: an outcome can carry both.
        if (outcome.fault) return;
        outcome.fault = true;
        outcome.faultMessage = message;
    }

    int nbRanks;
    uint32_t nVars;
    // Counts rank 0's own report too, hence the comparison with nbRanks in decided.
    int reports = 0;
    bool halted = false;
};

}  // namespace

namespace {

bool passed(double deadline) {
    // A deadline of 0 means there is none.
    return deadline > 0 && GSAT::realTime() >= deadline;
}

// Rank 0's receives of the messages every other rank sends it: reports, at
// most one halt each, and one final word each after the stop.
class Inbox {
  public:
    Inbox(int nbRanks, Arbiter& arbiter)
        : nbRanks(nbRanks),
          arbiter(arbiter),
          finals(static_cast<size_t>(nbRanks), -1),
          halts(static_cast<size_t>(nbRanks), 0) {
        // Set before postReport, which posts nothing while this is 0. A lone rank therefore has no
        // receive pending at all.
        remoteLeft = nbRanks - 1;
        postReport();
        if (nbRanks > 1)
            MPI_Irecv(&haltWord, 1, MPI_INT, MPI_ANY_SOURCE, kTagHalt, MPI_COMM_WORLD, &halt);
    }

    int reportsLeft() const { return remoteLeft; }

    // Takes what arrived; false when nothing did.
    bool poll() {
        bool took = false;
        int arrived = 0;
        MPI_Status status;
        if (remoteLeft > 0) {
            MPI_Test(&report, &arrived, &status);
            if (arrived) {
                // Lowered before postReport, so that no receive is posted after the last report.
                --remoteLeft;
                // Must be done with fields before postReport hands the same buffer back to MPI.
                arbiter.takeRemote(status.MPI_SOURCE, fields);
                postReport();
                took = true;
            }
        }
        if (halt != MPI_REQUEST_NULL) {
            MPI_Test(&halt, &arrived, &status);
            if (arrived) {
                // Only the sender matters, not the word received; drain compares this count with
                // the sender's final word.
                ++halts[static_cast<size_t>(status.MPI_SOURCE)];
                arbiter.halt();
                MPI_Irecv(&haltWord, 1, MPI_INT, MPI_ANY_SOURCE, kTagHalt, MPI_COMM_WORLD, &halt);
                took = true;
            }
        }
        return took;
    }

    // After the stops: every final word, and every halt it announces. False
    // when the deadline passed first.
    bool drain(double deadline) {
        // Slot 0 stays a null request, which MPI_Testall takes as complete, so ranks index the
        // vector directly.
        std::vector<MPI_Request> requests(static_cast<size_t>(nbRanks), MPI_REQUEST_NULL);
        for (int r = 1; r < nbRanks; ++r)
            MPI_Irecv(&finals[static_cast<size_t>(r)], 1, MPI_INT, r, kTagFinal, MPI_COMM_WORLD,
                      &requests[static_cast<size_t>(r)]);
        while (true) {
            int all = 0;
            MPI_Testall(nbRanks, requests.data(), &all, MPI_STATUSES_IGNORE);
            bool haltsIn = true;
            // A final word can be seen before the halt sent ahead of it, as they are separate
            // receives. If rank 2 announces 1 halt and halts[2] is still 0, polling goes on.
            for (int r = 1; r < nbRanks; ++r)
                if (finals[static_cast<size_t>(r)] > halts[static_cast<size_t>(r)]) haltsIn = false;
            if (all && haltsIn) break;
            if (passed(deadline)) return false;
            if (!poll()) pause();
        }
        if (halt != MPI_REQUEST_NULL) {
            // The halt receive is always reposted, so one is left that nothing will match. It is
            // cancelled and then completed by the wait before its buffer goes away.
            MPI_Cancel(&halt);
            MPI_Wait(&halt, MPI_STATUS_IGNORE);
        }
        return true;
    }

  private:
    void postReport() {
        // One receive at a time, from any rank, because there is a single buffer.
        if (remoteLeft > 0)
            MPI_Irecv(fields, kReportFields, MPI_DOUBLE, MPI_ANY_SOURCE, kTagReport, MPI_COMM_WORLD,
                      &report);
    }

    int nbRanks;
    Arbiter& arbiter;
    int remoteLeft = 0;
    double fields[kReportFields] = {};
    MPI_Request report = MPI_REQUEST_NULL;
    int haltWord = 0;
    MPI_Request halt = MPI_REQUEST_NULL;
    // By rank: the halts each one says it sent, -1 until its final word is in; below, the halts
    // received.
    std::vector<int> finals;
    std::vector<int> halts;
};

}  // namespace

// Three stages: poll until decided, stop all ranks and gather the remaining reports, then drain
// the final words. A passed deadline ends any of them through giveUp.
RaceOutcome arbitrateRace(Portfolio& portfolio, uint32_t nVars, double deadline) {
    int nbRanks = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &nbRanks);
    Arbiter arbiter(nbRanks, nVars);
    Inbox inbox(nbRanks, arbiter);
    bool localTaken = false;
    // Takes what is there to take; false when nothing was.
    auto poll = [&] {
        bool took = false;
        if (!localTaken && portfolio.allFinished()) {
            portfolio.join();
            arbiter.takeLocal(portfolio);
            localTaken = true;
            took = true;
        }
        // The inbox is polled first in this expression, so it gets its turn even when the local
        // result was just taken.
        return inbox.poll() || took;
    };
    // Leaves without waiting for workers or messages; the caller sees abandoned and aborts the
    // job.
    auto giveUp = [&] {
        arbiter.outcome.abandoned = true;
        portfolio.requestStop();
        return std::move(arbiter.outcome);
    };

    while (!arbiter.decided()) {
        if (passed(deadline)) return giveUp();
        if (!poll()) pause();
    }
    // Static because giveUp may return while the sends below are still reading it.
    static int stopWord = 1;
    std::vector<MPI_Request> stops(static_cast<size_t>(nbRanks - 1), MPI_REQUEST_NULL);
    // Sent without blocking, so a slow rank does not delay the stop of the others. Rank r uses
    // slot r - 1.
    for (int r = 1; r < nbRanks; ++r)
        MPI_Isend(&stopWord, 1, MPI_INT, r, kTagStop, MPI_COMM_WORLD,
                  &stops[static_cast<size_t>(r - 1)]);
    portfolio.requestStop();
    // Every rank reports even after the decision, and these reports still count: a race ended by a
    // halt is won if a late report brings an assignment.
    while (!localTaken || inbox.reportsLeft() > 0) {
        if (passed(deadline)) return giveUp();
        if (!poll()) pause();
    }
    if (!inbox.drain(deadline)) return giveUp();
    // Each final word was sent after its rank received the stop, so these sends have been matched
    // by now.
    MPI_Waitall(static_cast<int>(stops.size()), stops.data(), MPI_STATUSES_IGNORE);
    return std::move(arbiter.outcome);
}

// A rank's part: report when its workers are done, stay until the stop comes, then send the final
// word. It must not leave right after reporting, because the stop and a possible halt are still to
// be handled.
void competeInRace(Portfolio& portfolio, uint32_t nVars) {
    int stopWord = 0;
    MPI_Request stop;
    MPI_Irecv(&stopWord, 1, MPI_INT, 0, kTagStop, MPI_COMM_WORLD, &stop);
    bool reported = false, reportSaidStop = false;
    int haltSent = 0;
    while (true) {
        if (!reported && portfolio.allFinished()) {
            portfolio.join();
            // Read before sendReport reads it again. A signal in between is then told twice, in
            // the report and as a halt; in the other order it could be told in neither.
            reportSaidStop = stopSignalled();
            sendReport(portfolio, nVars);
            reported = true;
        }
        // Tells of a signal that came after the report, at most once.
        if (reported && !reportSaidStop && haltSent == 0 && stopSignalled()) {
            static int haltWord = 1;
            MPI_Send(&haltWord, 1, MPI_INT, 0, kTagHalt, MPI_COMM_WORLD);
            haltSent = 1;
        }
        int stopped = 0;
        MPI_Test(&stop, &stopped, MPI_STATUS_IGNORE);
        if (stopped) break;
        pause();
    }
    // The stop came while workers were still running. Rank 0 waits for this rank's report all the
    // same, so the workers are stopped and their result sent.
    if (!reported) {
        portfolio.requestStop();
        waitUntilFinished(portfolio);
        sendReport(portfolio, nVars);
    }
    // Last message of the rank: 0 or 1 halts for drain to expect.
    MPI_Send(&haltSent, 1, MPI_INT, 0, kTagFinal, MPI_COMM_WORLD);
}

// Tests before the first sleep, so a finished request costs no delay. Used in place of MPI_Wait,
// which commonly keeps a core busy while it waits.
void waitWithoutSpinning(MPI_Request& request) {
    int done = 0;
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    while (!done) {
        pause();
        MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    }
}

// Collective: all ranks must pass the same size and root, or their numbers of broadcasts differ. A
// size of 0 sends nothing.
void broadcastBytes(char* data, size_t size, int root) {
    for (size_t done = 0; done < size; done += kChunk) {
        const int n = static_cast<int>(std::min(kChunk, size - done));
        MPI_Request request;
        MPI_Ibcast(data + done, n, MPI_BYTE, root, MPI_COMM_WORLD, &request);
        waitWithoutSpinning(request);
    }
}

// The receiver must call receiveBytes with the same size, so that both cut the data alike. MPI
// keeps messages of one sender and tag in order, so the pieces need no numbers.
void sendBytes(const void* data, size_t size, int dest, int tag) {
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < size; done += kChunk) {
        const int n = static_cast<int>(std::min(kChunk, size - done));
        MPI_Send(bytes + done, n, MPI_BYTE, dest, tag, MPI_COMM_WORLD);
    }
}

void receiveBytes(void* data, size_t size, int source, int tag) {
    char* bytes = static_cast<char*>(data);
    for (size_t done = 0; done < size; done += kChunk) {
        // Same cut as in sendBytes; with size 0 neither side exchanges a message.
        const int n = static_cast<int>(std::min(kChunk, size - done));
        MPI_Recv(bytes + done, n, MPI_BYTE, source, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    }
}
