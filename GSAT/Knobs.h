#ifndef GSAT_KNOBS_H
#define GSAT_KNOBS_H

// The search knobs: every parameter of a search that a front end may set, one
// row each in kKnobRows below with its name, the kind of value it takes, its
// default, its range, its help line and, where gsat-sequential has the knob,
// that program's spelling, help line and default. gsat's options,
// gsat-sequential's option table (GSAT.cpp), the library's gsat_set_option and
// the Python module's set_option all take their names, ranges and defaults
// from the rows, and gsat's help is generated from them. To add a knob: a name
// in the enum, a row in the table (in the enum's order), and what it sets in
// applyKnobs.
//
// A knob may have no value: its default is then a rule, not a number ("by
// clause length", "adaptive", "the configurations"), and no value a user can
// type stands for that rule. The configurations (Configurations.h) are
// overlays of knob values.

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

enum Knob : int {
    HEURISTIC,
    FILL,
    TRY_FLIPS,
    FROM_BEST,
    NOISE,
    CB,
    EPS,
    GREEDY_FACTOR,
    GW_FACTOR,
    SWT_THRESHOLD,
    SWT_KEEP,
    OLDEST_WALK,
    SIMPLIFY,
    DETERMINISTIC,
    kKnobCount,
};

enum class KnobKind {
    INTEGER,    // a whole number
    COUNT,      // a whole number of things (gsat takes the suffixes k, m, g)
    REAL,       // a number, kept in single precision by the search
    SWITCH,     // 0 (off) or 1 (on)
    HEURISTIC,  // a whole number, or a heuristic's name (HeuristicMethod.h)
};

// The most workers a search may have, on every front end (gsat's and
// gsat-parallel's -t, gsat_set_threads): more cannot be meant, and their
// search states would exhaust the memory before the first one started.
constexpr unsigned kMaxWorkers = 4096;

// "No value": the knob's rule applies.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
// The largest real a knob takes: above it single precision is infinite.
constexpr double kLargestReal = static_cast<double>(3.4e38f);

struct KnobRow {
    Knob knob;
    const char* name;  // as gsat spells it: words joined by '-'
    KnobKind kind;
    double byDefault;  // the engine's default, kNoValue for the rule `without`
    double lo, hi;     // the range: lo to hi, or above lo when aboveLo
    bool aboveLo;
    const char* expected;  // what a value out of range should have been
    const char* help;      // gsat's help line
    const char* without;   // what the knob does without a value (null: it always has one)
    const char* alias;     // an older name the library still takes, or null
    // gsat-sequential's spelling (null: it has not the knob), its default
    // there, and its help line after the fixed banner (null: the banner
    // describes it). A knob whose `sequentialAnyInteger` is set takes any
    // integer there, as it always has.
    const char* sequentialName;
    double sequentialDefault;
    const char* sequentialHelp;
    bool sequentialAnyInteger;
    // gsat takes the knob alone for 1 too (`--name`, besides `--name=0|1`).
    bool flag = false;
};

// clang-format off
inline constexpr KnobRow kKnobRows[kKnobCount] = {
    {HEURISTIC, "heuristic", KnobKind::HEURISTIC, kNoValue, -1, 11, false,
     "a heuristic from -1 to 11",
     "the flip rule of every worker: -1 mixed (one of 0 to 6 drawn per try), 0 first-best, "
     "1 random-best, 2 distribution, 3 random, 4 greedy-mix, 5 walksat, 6 gsat-walksat, "
     "7 probsat, 8 walksat-skc, 9 novelty+, 10 walksatlm, 11 ccswt",
     "the configurations", nullptr,
     "--heuristic", -1, nullptr, false},
    {FILL, "fill", KnobKind::INTEGER, 2, -1, 5, false,
     "a fill method from -1 to 5",
     "start assignment of a try: 0 zeros, 1 ones, 2 uniform, 3 step, 4 portion, 5 portion-el, "
     "-1 drawn per try",
     nullptr, nullptr,
     "--rnd_method", -1, nullptr, false},
    // gsat-sequential's tries of 0 flips or fewer are a fill and an evaluation each.
    {TRY_FLIPS, "try-flips", KnobKind::COUNT, kNoValue, 1, INT_MAX, false,
     "a count from 1 to 2147483647",
     "restart from a fresh assignment every N flips",
     "one long try", "flips_per_try",
     "--flip_max", 255, nullptr, true},
    {FROM_BEST, "from-best", KnobKind::SWITCH, 0, 0, 1, false,
     "0 (off) or 1 (on)",
     "with 1, every try after the first starts from the assignment with the fewest false "
     "clauses seen so far instead of a fresh fill",
     nullptr, nullptr,
     nullptr, kNoValue, nullptr, false},
    // gsat-sequential's --noise is WalkSAT/SKC's alone, as its help says (applyKnobs).
    {NOISE, "noise", KnobKind::REAL, kNoValue, 0, 1, false,
     "a number from 0 to 1",
     "noise of WalkSAT/SKC, WalkSATlm and Novelty+ (heuristics 8, 10, 9; Novelty+'s is otherwise "
     "adaptive)",
     "by clause length", nullptr,
     "--noise", 0.567, "WalkSAT/SKC noise", false},
    // Without a value, the published default for the formula's longest clause
    // (Balint and Schoening 2012; CFormula::setProbSatParameters).
    {CB, "cb", KnobKind::REAL, kNoValue, 0, kLargestReal, true,
     "a number above 0",
     "probSAT's cb (heuristic 7)",
     "by clause length", nullptr,
     "--cb", kNoValue, "probSAT cb", false},
    {EPS, "eps", KnobKind::REAL, 0.9, 0, kLargestReal, false,
     "a number from 0 up",
     "probSAT's eps, polynomial break function (heuristic 7)",
     nullptr, nullptr,
     "--eps", 0.9, "probSAT eps", false},
    {GREEDY_FACTOR, "greedy-factor", KnobKind::REAL, 0.8, 0, 1, false,
     "a number from 0 to 1",
     "chance of the greedy choice (heuristic 4)",
     nullptr, nullptr,
     "--greedy_factor", 0.8, nullptr, false},
    {GW_FACTOR, "gw-factor", KnobKind::REAL, 0.5, 0, 1, false,
     "a number from 0 to 1",
     "chance of the GSAT choice (heuristic 6)",
     nullptr, nullptr,
     "--gw_factor", 0.5, nullptr, false},
    // Swcc's gamma = 300 and rho = 0.3 (Cai and Su 2012; ConfigurationChecking.h).
    {SWT_THRESHOLD, "swt-threshold", KnobKind::REAL, 300, 0, kLargestReal, true,
     "a number above 0",
     "ccswt (heuristic 11) smooths the clause weights when their mean exceeds X",
     nullptr, nullptr,
     nullptr, kNoValue, nullptr, false},
    {SWT_KEEP, "swt-keep", KnobKind::REAL, 0.3, 0, 1, false,
     "a number from 0 to 1",
     "share of its weight a clause keeps when ccswt smooths the weights",
     nullptr, nullptr,
     nullptr, kNoValue, nullptr, false},
    {OLDEST_WALK, "oldest-walk", KnobKind::SWITCH, 0, 0, 1, false,
     "0 (off) or 1 (on)",
     "with 1, ccswt's walk in a local minimum flips the variable of the false clause flipped "
     "longest ago rather than its best",
     nullptr, nullptr,
     nullptr, kNoValue, nullptr, false},
    {SIMPLIFY, "simplify", KnobKind::SWITCH, 1, 0, 1, false,
     "0 (off) or 1 (on)",
     "with 1, unit propagation and pure literals simplify the formula before the search",
     nullptr, nullptr,
     nullptr, kNoValue, nullptr, false},
    // The race in rounds (Portfolio.h, RaceSettings::roundFlips); the round
    // length is the engine's (lib/Race.h).
    {DETERMINISTIC, "deterministic", KnobKind::SWITCH, 0, 0, 1, false,
     "0 (off) or 1 (on)",
     "with 1 (or alone), the workers search in rounds of a fixed number of flips and the "
     "lowest-numbered worker to solve the formula in the first round where one does wins: "
     "the same winner, assignment and counts on every run of a seed and thread count, "
     "whatever the timing",
     nullptr, nullptr,
     nullptr, kNoValue, nullptr, false, true},
};
// clang-format on

constexpr const KnobRow& knobRow(Knob knob) {
    return kKnobRows[knob];
}

// The row of a name as gsat spells it; with `lenient` (the library), '_' may
// stand for '-' and the older names are taken too. Null for no knob.
const KnobRow* findKnob(const std::string& name, bool lenient);
// A value of the knob's kind within its range.
bool inRange(const KnobRow& row, double value);
// The range as gsat's help shows it ("0 to 1", "above 0", "0 up").
std::string rangeText(const KnobRow& row);
// A value as the help and the reports show it ("0.8", "300").
std::string valueText(double value);

// Values of the knobs, each with or without one.
class SearchKnobs {
  public:
    // Every knob without a value.
    SearchKnobs();
    // The engine's defaults, and gsat-sequential's.
    static SearchKnobs engineDefaults();
    static SearchKnobs sequentialDefaults();

    bool has(Knob knob) const { return !std::isnan(values[knob]); }
    double value(Knob knob) const { return values[knob]; }
    void set(Knob knob, double value) { values[knob] = value; }
    void clear(Knob knob) { values[knob] = kNoValue; }
    // Every value of `over` replaces this one's.
    void overlay(const SearchKnobs& over);
    bool operator==(const SearchKnobs& other) const;

    // The heuristic, -1 (drawn per try) without a value.
    int heuristic() const;
    int fill() const;
    // Flips per try: INT_MAX, one long try, without a value.
    int tryFlips() const;
    float real(Knob knob) const { return static_cast<float>(values[knob]); }
    bool on(Knob knob) const { return has(knob) && values[knob] != 0; }

  private:
    double values[kKnobCount];
};

class CFormula;

// Sets what the knobs say on the formula (all but the heuristic, the fill
// method and the flips per try, which its tries take; a knob without a value
// takes the engine's default, or its rule). With `skcNoiseOnly`
// (gsat-sequential), the noise is WalkSAT/SKC's alone: WalkSATlm's stays by
// clause length and Novelty+'s adaptive.
void applyKnobs(const SearchKnobs& knobs, CFormula& formula, bool skcNoiseOnly = false);

#endif
