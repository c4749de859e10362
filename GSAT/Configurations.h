#ifndef GSAT_CONFIGURATIONS_H
#define GSAT_CONFIGURATIONS_H

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "CFormula.h"
#include "Knobs.h"
#include "Problem.h"

// Search configurations for a portfolio whose workers run different
// strategies, and the rule that picks them from a formula's shape.
//
// A configuration is a named row of knob values over the table of Knobs.h (as
// CaDiCaL's named configurations are over its options): a heuristic, and
// where it differs from the defaults, its restart policy (flips per try;
// whether a try starts from the best assignment seen so far rather than a
// fresh fill) or its parameters. A worker's knobs are the engine's defaults,
// then its row, then what the user set: applyConfiguration is the one step
// between. Every worker seeds its formula itself; two workers running the
// same row differ by their seeds.
struct KnobSetting {
    Knob knob;
    double value;
};

struct Configuration {
    const char* name;
    std::initializer_list<KnobSetting> settings;  // the row's own, in a static array
};

// The table, in no particular order: its rows from begin() to end().
struct ConfigurationRows {
    const Configuration* first;
    const Configuration* last;
    const Configuration* begin() const { return first; }
    const Configuration* end() const { return last; }
};
ConfigurationRows configurationTable();
// The row of that name, or null.
const Configuration* findConfiguration(const char* name);

// What the chooser looks at.
struct FormulaShape {
    uint32_t nVars = 0;     // variables that occur in a clause
    uint32_t nClauses = 0;  // clauses read
    uint32_t minLength = 0;
    uint32_t maxLength = 0;
    double meanLength = 0;
    double ratio = 0;  // clauses per occurring variable
};
FormulaShape shapeOf(const Problem& problem);
// The same, `stop` asked as it goes (Stage::SIMPLIFYING: the shape is
// measured as the simplified formula is prepared); false when it said stop.
bool shapeOf(const Problem& problem, FormulaShape& shape, const StagePoll& stop);

// The rows for a formula of this shape (the problem the workers search,
// after simplification), strongest first, each once. The rule:
// - every clause of one length k (uniform random k-SAT and its kind): for
//   k = 3 probSAT, Novelty+, WalkSAT/SKC, WalkSATlm (Novelty+ first below 400
//   variables, where it needs half probSAT's flips); for k = 4 and 5
//   WalkSATlm (its 90th percentile on 5-SAT is less than half probSAT's),
//   probSAT, SKC, Novelty+; from k = 6 on probSAT, WalkSATlm, Novelty+, SKC
//   (noise by length throughout);
// - mixed clause lengths of at most 3, mostly binary (mean below 2.5: graph
//   colouring as in flat200; also 2-SAT): Novelty+ at a fixed noise of 0.5
//   first (novelty+-fixed; the adaptive noise takes more flips there), then configuration
//   checking with restarts, probSAT restarting from the best assignment, and
//   WalkSATlm;
// - mixed lengths of at most 3, mostly ternary (the parity files once
//   simplified): configuration checking with restarts first, then Novelty+,
//   probSAT from the best, configuration checking with the oldest walk;
// - mixed lengths with longer clauses (planning as in logistics and
//   blocksworld, ais, quasigroups): configuration checking with clause
//   weights first, with restarts, then with the oldest walk, then probSAT
//   with restarts and Novelty+.
// Measured with bench/peers-bench.sh (gsat with one worker, so the first row;
// 10 seeds, 10 s cap; the README's tables): on the structured families of
// ../shared/bench and on generated random 3-, 5- and 7-SAT the median is
// below the best established solver's (0.6 to 0.9 of it, with lower 90th
// percentiles); on the uniform random and graph-colouring families, solved
// in a few milliseconds, within the start-up noise of the processes.
std::vector<const Configuration*> configurationOrder(const FormulaShape& shape);
// The configurations of `workers` workers, worker i taking entry i (worker 0
// always the first row). On formulas whose clauses all have one length of 3
// or more (uniform random k-SAT) worker 0 runs the first row and every other
// worker one row, each with its own seed: the first row for k = 3 to 5,
// WalkSATlm from k = 6 on; on mixed lengths of at most 3, mostly ternary,
// every worker runs the first row (GSAT/Configurations.cpp has the
// measurements). On the other shapes the rows take turns over the workers:
// past the end of the list they repeat with other seeds.
std::vector<const Configuration*> chooseConfigurations(const FormulaShape& shape, unsigned workers);

// The row's values over `knobs`.
void applyConfiguration(const Configuration& configuration, SearchKnobs& knobs);
// Tries with the knobs until one satisfies the formula (true) or the formula's
// stop poll asks to stop (false; polled between tries and, inside one, about
// every 2^16 units of work: WorkPacer). The tries keep the best assignment (fewestFalse).
bool searchWith(const SearchKnobs& knobs, CFormula& formula);

#endif
