#ifndef GSAT_INTERRUPT_H
#define GSAT_INTERRUPT_H

// Stop requests from SIGINT and SIGTERM. The handler only records the request;
// the search notices it at its next poll and the program ends as when its time
// limit passes. A second SIGINT ends the process at once.
void installStopSignals();
bool stopSignalled();

#endif
