#ifndef MPI_MPIRACE_H
#define MPI_MPIRACE_H

#include <mpi.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "PodVector.h"
#include "Portfolio.h"

// The race of the thread portfolios of every process of MPI_COMM_WORLD, each
// portfolio already launched. Only the calling (main) thread uses MPI.
//
// Messages, all in MPI_COMM_WORLD:
//   kTagReport     rank r > 0 -> 0, exactly once per rank: sent when every
//                  worker of the rank has returned; won, fault, stopped by a
//                  signal, the local winner's record and its elapsed time
//                  (10 doubles).
//   kTagAssignment r -> 0, right after a report that won: the local winner's
//                  assignment, one byte per variable index.
//   kTagFault      r -> 0, right after a report with a fault: its message.
//   kTagHalt       r -> 0, at most once: a stop signal reached the rank after
//                  its report (which could not say so); the job must stop.
//   kTagStop       0 -> r, exactly once per rank: the race is decided; the
//                  rank stops its workers (its report follows, if not sent).
//   kTagFinal      r -> 0, exactly once per rank, after kTagStop and the
//                  report: whether the rank sent kTagHalt (1 int).
// Rank 0 takes its own portfolio's report the same way, without messages. It
// grants the first report that won which it takes (its own included), or
// decides on the first fault, on a stop signal anywhere (a report stopped by
// one, a halt, or its own), or on "not found" once every rank reported
// without a win. It then sends kTagStop to every other rank, stops its own
// workers and takes the messages still to come, so that none is left
// unmatched when the processes finalize.
//
// With a deadline, rank 0 gives up waiting once it passes (a process that
// does not answer, stopped or lost): the outcome says so, and the caller
// reports what it knows and aborts the job.
enum RaceTag : int {
    kTagReport = 1,
    kTagAssignment = 2,
    kTagFault = 3,
    kTagStop = 4,
    kTagHalt = 5,
    kTagFinal = 6,
    kTagArguments = 7,  // before the race: a rank's refused command line (see Main.cpp)
};

// The race as rank 0 saw it.
struct RaceOutcome {
    bool won = false;
    int winnerRank = -1;
    TryRecord record;            // the winner's, with its global worker number
    double calcTime = 0.0;       // the winner's own elapsed time
    PodVector<bool> assignment;  // the winner's, nVars entries (index 0 unused)
    bool fault = false;          // an internal error somewhere: the first message
    std::string faultMessage;
    bool abandoned = false;  // the deadline passed before every rank answered
};

// Rank 0: arbitrates the race between its own portfolio and every other
// rank's; returns once every portfolio has stopped and reported, or once the
// wall time `deadline` passes (0: none).
RaceOutcome arbitrateRace(Portfolio& portfolio, uint32_t nVars, double deadline);

// Ranks other than 0: reports to rank 0 once the local workers have returned,
// asks for a halt on a stop signal, stops the workers when rank 0 says the
// race is decided.
void competeInRace(Portfolio& portfolio, uint32_t nVars);

// Completes a request, sleeping between tests: the blocking calls of MPI
// libraries such as Open MPI poll at full speed, which would take a core from
// the threads working meanwhile (a rank's loader, its workers).
void waitWithoutSpinning(MPI_Request& request);

// Large byte arrays in messages of at most 2^30 bytes (MPI counts are ints);
// the broadcast waits without spinning.
void broadcastBytes(char* data, size_t size, int root);
void sendBytes(const void* data, size_t size, int dest, int tag);
void receiveBytes(void* data, size_t size, int source, int tag);

#endif
