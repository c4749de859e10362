#ifndef RUN_SINGLESEARCH_H
#define RUN_SINGLESEARCH_H

// One solver instance restarting until the formula is satisfied, the time
// limit passes or the stop poll says so (gsat-sequential's search).

#include "GSAT.h"
#include "Report.h"

struct SingleSearch {
    double timeLimit = 0.0;  // seconds from the start of the search, 0 for none
    StopPoll stop;           // besides the time limit: signals, a terminate request
    ProgressHook progress;   // after every try that ran to its end
    double deadline = 0.0;   // set by the search: wall time of the limit, 0 for none
};

struct SingleResult {
    bool solved = false;
    bool outOfMemory = false;  // a try was refused memory: no result
    double startTime = 0.0;    // wall time at the start of the search
};

// Searches with `gsat`, loaded; its formula holds the assignment afterwards.
// A formula with an empty clause ends the search at once, without a try.
SingleResult searchAlone(GSAT& gsat, SingleSearch& search);

// An empty clause: no assignment satisfies the formula, so nothing is searched.
bool hasEmptyClause(const CFormula& formula);

// The stop poll of the programs: a stop signal was received.
StopPoll signalStop();

// gsat-sequential's end of output after the search: the final check, then the
// status and time lines and the assignment when asked for; and the outcome.
Outcome reportSingle(const SingleResult& result, const CFormula& formula, bool witness);

#endif
