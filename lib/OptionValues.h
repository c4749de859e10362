#ifndef LIB_OPTIONVALUES_H
#define LIB_OPTIONVALUES_H

// Option values as text, the way gsat reads them, and the engine's search
// knobs as gsat lists them: their names, ranges, defaults and help lines come
// from the core's knob table (GSAT/Knobs.h). Every value is checked whole.
// This header includes nothing of the core.

#include <cstdint>
#include <string>
#include <vector>

namespace gsatlib {

// One search knob, as gsat's command line and help show it.
struct KnobOption {
    const char* name;     // the long option: --name
    const char* metavar;  // what its value is: N, X, H or 0|1
    const char* help;
    int row;  // its row of the knob table
    // The option alone stands for 1 (`--name`); its value, when given, is
    // written `--name=0|1`.
    bool flag;
    // "0 to 1", "above 0", "1 to 2147483647, k/m/g suffixes"
    std::string range() const;
    // "0.8", or the rule without a value: "by clause length"
    std::string byDefault() const;
};
const std::vector<KnobOption>& knobOptions();

enum class KnobRead { TAKEN, NOT_A_KNOB, BAD };
// Reads `text` as a value of the knob of that name (spelled exactly as gsat
// spells it): a count with an optional suffix k, m or g; a decimal number;
// a whole number with an optional minus; a heuristic by number or name; 0
// or 1. BAD sets `expected` to what the value should have been.
KnobRead readKnob(const std::string& name, const std::string& text, double& value,
                  std::string& expected);

// A count: decimal digits with an optional k, m or g suffix (10^3, 10^6,
// 10^9), at most `max`.
bool parseCount(const std::string& text, uint64_t max, uint64_t& value);
// A decimal number: digits with an optional fraction (no sign, no exponent).
bool parseDecimal(const std::string& text, double& value);
// A heuristic by number (-1 to 11) or by name in any case ("mixed" for -1;
// "probSAT" is "probsat").
bool parseHeuristic(const std::string& text, int& value);
// The heuristics' names, "mixed" first, separated by commas.
std::string heuristicList();
// `text` with its ASCII letters in lower case: names are matched so.
std::string lowerCase(const std::string& text);
// The name of heuristic h ("mixed" for -1), or "" for none.
const char* heuristicName(int h);

}  // namespace gsatlib

#endif
