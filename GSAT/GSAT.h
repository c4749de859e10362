#ifndef GSAT_GSAT_H
#define GSAT_GSAT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CFormula.h"
#include "DimacsReader.h"

// The options of one solver instance: gsat-sequential's command line, which
// parseParameters reads with the table in GSAT.cpp (its program options, and
// the search knobs of Knobs.h under their gsat-sequential spellings), or a
// worker's settings given by a portfolio. A fresh Options holds
// gsat-sequential's defaults.
struct Options {
    int iterations = 1000;     // --iterations (parsed; the programs run until solved)
    char* filename = nullptr;  // -i, points into the argument vector
    bool hasSeed = false;      // --seed: the engines' seed; else the clock
    uint32_t seed = 0;
    bool witness = false;    // --witness
    double timeLimit = 0.0;  // --time_limit in seconds, 0 for none
    // --flip_max, --heuristic, --rnd_method, --greedy_factor, --gw_factor,
    // --noise, --cb, --eps, and the knobs only gsat and the library set.
    SearchKnobs knobs = SearchKnobs::sequentialDefaults();

    // Set by a portfolio for each of its workers, never from the command line.
    uint32_t seedOffset = 0;  // added to each clock tick read, when there is no seed
    unsigned nbWorkers = 1;   // solvers sharing the problem, for the memory check
    // Set by gsat and the library: probSAT and WalkSAT/SKC draw their false
    // clause from an unordered list (CFormula::setUnorderedFalseClauses).
    bool unorderedFalseClauses = false;
    // gsat-sequential's --noise is WalkSAT/SKC's alone (applyKnobs); gsat and
    // the library give it to WalkSATlm and Novelty+ too.
    bool skcNoiseOnly = true;
};

// What parsing an argument vector asks the program to do.
enum class ParseOutcome {
    RUN,         // options parsed
    HELP_EXIT,   // help or missing input printed: end with status 0
    ERROR_EXIT,  // bad option value printed: end with status 2
};

// What loading a formula said, for the program to print: the reader's notes
// and warnings (whole lines without their line feed) and, when the formula
// cannot be searched, the reason (plain, without a line feed).
struct LoadMessages {
    std::vector<std::string> notes;
    std::string failure;
};

// One solver instance: its options and the formula loaded from the file they
// name. Create, setParameters, initialize, then start once per try. Nothing
// of it prints but setParameters.
class GSAT {
  public:
    GSAT();
    ~GSAT();
    GSAT(const GSAT&) = delete;
    GSAT& operator=(const GSAT&) = delete;

    // Parses the vector into fresh options; prints and ends the process when
    // the vector asks for help, lacks an input file or holds a bad value.
    Options* setParameters(int argc, char** argv);
    // Takes options parsed elsewhere (a run's settings).
    void setOptions(const Options& parsed) { options = std::make_unique<Options>(parsed); }
    // Creates the formula and loads options->filename. False when the file
    // cannot be searched; `said` holds the notes, and the reason on failure.
    bool initialize(LoadMessages& said);
    // The same from text in memory, which options->filename names in messages.
    bool initializeFromMemory(const char* text, size_t size, LoadMessages& said);
    // Creates the formula over a problem another instance loaded; `failure`,
    // when given, receives the reason it cannot be searched.
    bool initialize(std::shared_ptr<const Problem> problem, std::string* failure = nullptr);
    // One try of up to `flips` flips, with the knobs' fill method and
    // heuristic (-1: drawn per try).
    bool start(int flips);
    // The knobs' flips per try.
    int tryFlips() const { return options->knobs.tryFlips(); }
    // Wall time in seconds, from the time-of-day clock.
    static double realTime();

    unsigned int getNbClauses() const { return formula->getNbClauses(); }
    unsigned int getNbVariables() const { return formula->getNbVariables(); }
    unsigned int getNbSatisfiedClausesFill() const { return formula->getNbSatisfiedClausesFill(); }
    unsigned int getNbSatisfiedClausesSolve() const {
        return formula->getNbSatisfiedClausesSolve();
    }
    unsigned int getHeuristicFill() const { return formula->getHeuristicFill(); }
    unsigned int getHeuristicSolve() const { return formula->getHeuristicSolve(); }
    unsigned int getNbIterations() const { return formula->getNbIterations(); }

    std::unique_ptr<CFormula> formula;
    std::unique_ptr<Options> options;

  private:
    void createFormula();
    bool loaded(ReadResult result, LoadMessages& said);
};

// Parses argv into `options` without printing or exiting; `output` receives
// what the program must print (help banner, messages) for HELP_EXIT and
// ERROR_EXIT.
ParseOutcome parseParameters(int argc, char** argv, Options& options, std::string& output);

// Strict conversions of the newer numeric options: a decimal number from 0 to
// 4294967295; a decimal number of seconds (digits, optional fraction) above 0.
bool parseSeedValue(const char* text, uint32_t& value);
bool parseSecondsValue(const char* text, double& value);

// The first element after `before` and before `end` that is neither a known
// option (-i among them when `inputAllowed`) nor the value of a valued option
// right before it, or null; `before` (the program's name) is not checked
// but may be the option whose value follows. And the message that names it.
const char* strayArgument(char** before, char** end, bool inputAllowed);
std::string strayMessage(const char* argument);

// The element after the first one equal to `option`, or null when the option
// is absent or last.
char* getCmdOption(char** begin, char** end, const std::string& option);
bool cmdOptionExists(char** begin, char** end, const std::string& option);

// The help banner, as printed by printHelp.
const std::string& helpText();
void printHelp();

#endif
