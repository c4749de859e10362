/*
 * Turns a command line into the settings of a run, and those settings into the race of a
 * portfolio. Both command line functions start from fresh settings and set `run` only at the end,
 * so an early return leaves the caller an outcome and a text to print. The portfolio one parses
 * twice: its own options first, then the arguments built for the solver, and merges the two.
 */
#include "RunSettings.h"

SettingsResult sequentialSettings(int argc, char** argv, RunSettings& settings) {
    settings = RunSettings();
    SettingsResult result;
    const ParseOutcome parse = parseParameters(argc, argv, settings.solver, result.output);
    if (parse != ParseOutcome::RUN) {
        result.outcome = parse == ParseOutcome::HELP_EXIT ? Outcome::kHelp : Outcome::kRefused;
        return result;
    }
    const Options& o = settings.solver;
    settings.file = o.filename;
    settings.hasSeed = o.hasSeed;
    settings.seed = o.seed;
    settings.timeLimit = o.timeLimit;
    settings.witness = o.witness;
    result.run = true;
    return result;
}

SettingsResult portfolioSettings(int argc, char** argv, RunSettings& settings) {
    settings = RunSettings();
    SettingsResult result;
    ParallelOptions options;
    if (parseParallelOptions(argc, argv, options, result.usage) == ParallelParse::USAGE) {
        // Appended, so what the parser already wrote to `usage` stays in front.
        result.usage += usageText(argv[0]);
        result.outcome = Outcome::kUsage;
        return result;
    }
    settings.file = options.file;
    settings.workers = options.nbThread;
    settings.verbose = options.verbose;
    settings.maxTries = options.maxIteration;
    // The forwarded options are the solver's own: no input file among them.
    static char separator[] = "--";
    // The leading separator also keeps the range from being empty when nothing was forwarded.
    std::vector<char*> solverPart{separator};
    solverPart.insert(solverPart.end(), options.forwarded.begin(), options.forwarded.end());
    if (const char* stray =
            strayArgument(solverPart.data(), solverPart.data() + solverPart.size(), false)) {
        result.output = strayMessage(stray);
        result.outcome = Outcome::kRefused;
        return result;
    }
    settings.solverArgs = workerArguments(argv[0], options);
    const ParseOutcome parse =
        parseParameters(static_cast<int>(settings.solverArgs.size()), settings.solverArgs.data(),
                        settings.solver, result.output);
    if (parse != ParseOutcome::RUN) {
        result.outcome = parse == ParseOutcome::HELP_EXIT ? Outcome::kHelp : Outcome::kRefused;
        return result;
    }
    const Options& forwarded = settings.solver;
    // A flag decides for the seed and the value for the limit: seed 0 with `hasSeed` set beats a
    // forwarded 9, while a limit of 0 leaves a forwarded 30 in force.
    settings.hasSeed = options.hasSeed || forwarded.hasSeed;
    settings.seed = options.hasSeed ? options.seed : forwarded.seed;
    settings.timeLimit = options.timeLimit > 0 ? options.timeLimit : forwarded.timeLimit;
    settings.witness = options.witness || forwarded.witness;
    result.run = true;
    return result;
}

RaceSettings raceSettings(const RunSettings& settings, StopPoll stop, uint32_t firstWorker) {
    RaceSettings race;
    race.workers = settings.workers;
    race.firstWorker = firstWorker;
    race.hasSeed = settings.hasSeed;
    race.seed = settings.seed;
    race.timeLimit = settings.timeLimit;
    race.maxTries = settings.maxTries;
    race.stop = stop;
    // A single entry: the workers differ by seed, not by options.
    race.workerOptions.assign(1, settings.solver);
    if (settings.verbose) race.progress = portfolioProgress();
    return race;
}
