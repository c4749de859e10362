#ifndef GSAT_INTERRUPT_H
#define GSAT_INTERRUPT_H

// Stop requests from the stop signals: SIGINT, SIGTERM, SIGHUP, SIGUSR1,
// SIGUSR2, SIGXCPU and SIGALRM (a terminal closing, a scheduler's warning, a
// CPU-time limit, a timer). The handler only records the request; the search
// notices it at its next poll and the program ends as when its time limit
// passes. A second SIGINT that comes a second or more after the first ends
// the process at once (one sooner is taken as the same request: one user
// action may deliver two). SIGQUIT keeps its default action. The programs
// install the handlers first thing, so that a signal during loading ends the
// run the same way, once the formula is read.
void installStopSignals();
bool stopSignalled();
// The first stop signal that came (its number), 0 before any.
int stopSignalNumber();

#endif
