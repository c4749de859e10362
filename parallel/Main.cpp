// gsat-parallel: a portfolio of solver threads racing on one formula.
#include <cstdio>

#include "Checker.h"
#include "GSATThread.h"
#include "Interrupt.h"
#include "ParallelOptions.h"
#include "Witness.h"

int main(int argc, char** argv) {
    ParallelOptions options;
    std::string message;
    if (parseParallelOptions(argc, argv, options, message) == ParallelParse::USAGE) {
        std::fputs(message.c_str(), stderr);
        std::fputs(usageText(argv[0]).c_str(), stderr);
        return 1;
    }
    // The workers' vector lives until the process exits: their file names point into it.
    static std::vector<char*> workerArgs = workerArguments(argv[0], options);
    PortfolioSettings settings;
    settings.hasSeed = options.hasSeed;
    settings.seed = options.seed;
    settings.timeLimit = options.timeLimit;
    installStopSignals();
    // Never destroyed: the portfolio lives until the process exits.
    GSATThread& portfolio = *new GSATThread(options.nbThread, static_cast<int>(workerArgs.size()),
                                            workerArgs.data(), settings);
    if (!portfolio.isLoaded()) {
        std::printf("\n");
        return 2;
    }
    std::printf("c nbThreads: %d\n", options.nbThread);
    std::printf("c nbVariables: %u\n", portfolio.getNbVariables());
    std::printf("c nbClauses: %u\n", portfolio.getNbClauses());
    const bool won = portfolio.solve(options.maxIteration, options.verbose);
    if (portfolio.startFailed()) {
        std::printf("%s\n", portfolio.startError().c_str());
        return 2;
    }
    if (portfolio.hasInternalError()) {
        std::printf("%s\n", portfolio.internalError().c_str());
        return 3;
    }
    if (!options.verbose) std::printf("s %s\n", won ? "SATISFIABLE" : "NOT FOUND");
    if (won && (options.witness || portfolio.workerOptions(0).witness)) {
        if (options.verbose) std::printf("\n");
        const CFormula& winner = portfolio.workerFormula(portfolio.getResult().threadId);
        printWitness(stdout, winner.fVars.data(), winner.nVars);
    }
    return 0;
}
