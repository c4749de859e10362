// gsat-sequential: one solver instance, restarting until the formula is
// satisfied (or until the time limit or a stop signal), one progress line per try.
#include <cstdio>

#include "Checker.h"
#include "GSAT.h"
#include "Interrupt.h"
#include "Witness.h"

namespace {

struct StopWhen {
    double deadline;  // 0 for no time limit
};

bool stopNow(void* context) {
    const StopWhen* when = static_cast<const StopWhen*>(context);
    return stopSignalled() || (when->deadline > 0 && GSAT::realTime() >= when->deadline);
}

}  // namespace

int main(int argc, char** argv) {
    GSAT gsat;
    const Options* options = gsat.setParameters(argc, argv);
    if (!gsat.initialize()) {
        std::printf("\n");
        return 2;
    }
    installStopSignals();
    std::printf("c nbVariables: %u\n", gsat.getNbVariables());
    std::printf("c nbClauses: %u\n", gsat.getNbClauses());

    const double startTime = GSAT::realTime();
    StopWhen when{options->timeLimit > 0 ? startTime + options->timeLimit : 0.0};
    gsat.formula->setStopPoll({&stopNow, &when});
    bool solved = false;
    while (!stopNow(&when)) {
        solved = gsat.start(options->rndMethod, options->hMethod);
        if (gsat.formula->wasStopped()) break;  // a try cut short reports nothing
        std::printf(
            "c [iteration:%10u][file:%u][heuristic:%u]Satisfied clauses (begin: %u)(end:%u)\n",
            gsat.getNbIterations(), gsat.getHeuristicFill(), gsat.getHeuristicSolve(),
            gsat.getNbSatisfiedClausesFill(), gsat.getNbSatisfiedClausesSolve());
        if (solved) break;
    }
    const CFormula& formula = *gsat.formula;
    if (solved) {
        int64_t bad = firstFalseClause(formula.problem->cFormula, formula.fVars.data());
        if (bad >= 0) {
            std::printf(
                "STD Error: internal error: the assignment found leaves clause %lld false\n",
                static_cast<long long>(bad));
            return 3;
        }
    }
    std::printf("s %s\n", solved ? "SATISFIABLE" : "NOT FOUND");
    std::printf("c real time : %.4f seconds\n", GSAT::realTime() - startTime);
    if (solved && options->witness) printWitness(stdout, formula.fVars.data(), formula.nVars);
    return solved ? 1 : 0;
}
