#ifndef LIB_STRATEGY_H
#define LIB_STRATEGY_H

// What the workers of a solve run: the strategy names configurations, or is
// "auto" (the chooser's rows for the formula's shape, GSAT/Configurations.h).
// A worker's knobs are the engine's defaults, then its configuration's row,
// then the values the user set; a heuristic named as a configuration is the
// row {heuristic}. With "auto" and a heuristic set by the user, every worker
// runs that heuristic.

#include <string>
#include <vector>

#include "Configurations.h"
#include "Knobs.h"

namespace gsatlib {

// One configuration as a worker runs it.
struct WorkerSetup {
    std::string name;
    SearchKnobs knobs;
};

class Strategy {
  public:
    // "auto", or names separated by commas: rows of the configuration table,
    // heuristics by name or number (-1 to 11), "mixed"; names in any case
    // ("ProbSAT" is the row probsat). False, and the strategy unchanged, when
    // a name is none of these; `refused` (when given) is then that name, as
    // written ("" for an empty one).
    bool parse(const std::string& names, std::string* refused = nullptr);
    // The configurations of `workers` workers on a formula of this shape,
    // worker i taking entry i: the names given in turn, or the chooser's
    // spread of its rows (chooseConfigurations).
    std::vector<WorkerSetup> forWorkers(const FormulaShape& shape, unsigned workers,
                                        const SearchKnobs& user) const;
    // The distinct configurations: the names given, each once; for "auto",
    // the chooser's first `workers` rows (configurationOrder), whether or not
    // its spread runs them all.
    std::vector<WorkerSetup> candidates(const FormulaShape& shape, unsigned workers,
                                        const SearchKnobs& user) const;
    // What setStrategy expects, every name listed, for its message.
    static std::string expectation();
    // Why `names` is refused (parse failed with `refused`): "unknown 'x'",
    // with the whole list when it names several.
    static std::string refusal(const std::string& names, const std::string& refused);

  private:
    struct Entry {
        std::string name;
        const Configuration* row;  // null: the heuristic below
        int heuristic;
    };
    std::vector<Entry> entries;  // empty: auto
    // The names given, or the heuristic set, or the chooser's rows once each.
    std::vector<Entry> list(const FormulaShape& shape, const SearchKnobs& user) const;
    WorkerSetup setup(const Entry& entry, const SearchKnobs& user) const;
};

// "heuristic 7 (probsat), cb by clause length, eps 0.900, one long try"
std::string describe(const SearchKnobs& knobs);

}  // namespace gsatlib

#endif
