#include "SingleSearch.h"

#include <cstdio>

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
    search.deadline = search.timeLimit > 0 ? result.startTime + search.timeLimit : 0.0;
    if (hasEmptyClause(*gsat.formula)) return result;
    gsat.formula->setStopPoll({&stopNow, &search});
    while (!stopNow(&search)) {
        result.solved = gsat.start(gsat.tryFlips());
        if (gsat.formula->wasStopped()) break;  // a try cut short reports nothing
        search.progress(recordOf(gsat), result.solved);
        if (result.solved) break;
    }
    gsat.formula->setStopPoll({});
    return result;
}

Outcome reportSingle(const SingleResult& result, const CFormula& formula, bool witness) {
    if (result.solved) {
        const std::string fault = finalCheck(formula.problem->cFormula, formula.fVars.data(), -1);
        if (!fault.empty()) {
            std::printf("%s\n", markedError(fault).c_str());
            return Outcome::kInternalError;
        }
    }
    printStatusLine(result.solved);
    printTimeLine(GSAT::realTime() - result.startTime);
    if (result.solved && witness) printWitness(stdout, formula.fVars.data(), formula.nVars);
    return result.solved ? Outcome::kSolved : Outcome::kNotFound;
}
