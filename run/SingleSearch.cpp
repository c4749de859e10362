/*
 * Restarts one solver until a try succeeds or a stop is due, then checks and prints the result.
 * The same test, `stopNow`, is asked between tries and, through the formula's stop poll, inside
 * them. The report reads the assignment the search left in the formula and times the run from the
 * recorded start, so it comes after the search.
 */
#include "SingleSearch.h"

#include <cstdio>
#include <new>

#include "Interrupt.h"
#include "Witness.h"

namespace {

bool stopNow(void* context) {
    const SingleSearch* search = static_cast<const SingleSearch*>(context);
    return search->stop() || (search->deadline > 0 && GSAT::realTime() >= search->deadline);
}

bool signalled(void*) {
    return stopSignalled();
}

TryRecord recordOf(const GSAT& gsat) {
    // Values are matched by position, so this order must follow the members of TryRecord.
    return {0,
            gsat.getNbIterations(),
            gsat.getHeuristicFill(),
            gsat.getHeuristicSolve(),
            gsat.getNbSatisfiedClausesFill(),
            gsat.getNbSatisfiedClausesSolve()};
}

}  // namespace

bool hasEmptyClause(const CFormula& formula) {
    const Formulae& clauses = formula.problem->cFormula;
    for (uint32_t c = 0; c < clauses.size(); ++c)
        if (clauses[c].size() == 0) return true;
    return false;
}

StopPoll signalStop() {
    return {&signalled, nullptr};
}

SingleResult searchAlone(GSAT& gsat, SingleSearch& search) {
    SingleResult result;
    result.startTime = GSAT::realTime();
    // Start 1000 with limit 30 gives 1030; a limit of 0 or less gives 0, which `stopNow` takes as
    // no deadline.
    search.deadline = search.timeLimit > 0 ? result.startTime + search.timeLimit : 0.0;
    if (hasEmptyClause(*gsat.formula)) return result;
    gsat.formula->setStopPoll({&stopNow, &search});
    try {
        while (!stopNow(&search)) {
            result.solved = gsat.start(gsat.tryFlips());
            if (gsat.formula->wasStopped()) break;  // a try cut short reports nothing
            search.progress(recordOf(gsat), result.solved);
            if (result.solved) break;
        }
    } catch (const std::bad_alloc&) {
        // A try allocates what its heuristic first asks for.
        result.solved = false;
        // `solved` is cleared too, as the progress hook may be what ran out, after a successful
        // try.
        result.outOfMemory = true;
    }
    // Reached after a memory failure as well; the poll points at the caller's `search`, which the
    // formula may outlive.
    gsat.formula->setStopPoll({});
    return result;
}

Outcome reportSingle(const SingleResult& result, const CFormula& formula, bool witness) {
    if (result.outOfMemory) {
        std::printf("%s%s\n", kErrorMark, kSearchOutOfMemory);
        return Outcome::kRefused;
    }
    if (result.solved) {
        const std::string fault = finalCheck(formula.problem->cFormula, formula.fVars.data(), -1);
        if (!fault.empty()) {
            std::printf("%s\n", markedError(fault).c_str());
            return Outcome::kInternalError;
        }
    }
    // The assignment's lines are made before the status line is printed: a
    // refusal then leaves no answer half written.
    std::string lines;
    if (result.solved && witness && !assignmentLines(formula.fVars.data(), formula.nVars, lines))
        return Outcome::kRefused;
    printStatusLine(result.solved);
    // The clock is read here, so the time includes the final check and the making of the lines.
    printTimeLine(GSAT::realTime() - result.startTime);
    std::fputs(lines.c_str(), stdout);
    return result.solved ? Outcome::kSolved : Outcome::kNotFound;
}
