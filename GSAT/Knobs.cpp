/*
 * Looks up knobs by name, checks and prints their values, and carries a set of values over to a
 * CFormula. A set is an array indexed by Knob in which NaN means no value, so presence has to be
 * asked before a value is used as a number. The default sets are filled from kKnobRows, and
 * overlay lays the values of one set over another. applyKnobs does that over the engine's
 * defaults, then hands the result to the formula's setters.
 */
#include "Knobs.h"

#include <cstdio>

#include "CFormula.h"

namespace {

// knobRow indexes the table by the enum's value, so a row out of place would give one knob
// another's range and default. A row left out fails too: the zeroed last row would claim to be
// knob 0.
constexpr bool rowsInOrder() {
    for (int k = 0; k < kKnobCount; ++k)
        if (kKnobRows[k].knob != k) return false;
    return true;
}
static_assert(rowsInOrder(), "the rows of kKnobRows follow the order of enum Knob");

// The search keeps reals in single precision: the defaults must round to the
// same floats as the constants the older programs always used.
static_assert(static_cast<float>(knobRow(NOISE).sequentialDefault) == 0.567f, "");
static_assert(static_cast<float>(knobRow(EPS).byDefault) == 0.9f, "");
static_assert(static_cast<float>(knobRow(GREEDY_FACTOR).byDefault) == 0.8f, "");
static_assert(static_cast<float>(knobRow(GW_FACTOR).byDefault) == 0.5f, "");

// Walks the row's spelling and leaves the loop at its end, so a longer name fails the last test
// and a shorter one the size test. Leniency goes one way: "try_flips" matches "try-flips".
bool sameName(const char* spelled, const std::string& name, bool lenient) {
    size_t i = 0;
    for (; spelled[i] != '\0'; ++i) {
        if (i == name.size()) return false;
        const char c = name[i];
        if (c != spelled[i] && !(lenient && c == '_' && spelled[i] == '-')) return false;
    }
    return i == name.size();
}

}  // namespace

const KnobRow* findKnob(const std::string& name, bool lenient) {
    for (const KnobRow& row : kKnobRows) {
        if (sameName(row.name, name, lenient)) return &row;
        // The alias is compared exactly: "flips_per_try" is found, "flips-per-try" is not.
        if (lenient && row.alias != nullptr && name == row.alias) return &row;
    }
    return nullptr;
}

bool inRange(const KnobRow& row, double v) {
    if (std::isnan(v)) return false;
    if (row.kind != KnobKind::REAL && v != std::floor(v)) return false;
    // An open lower end refuses the bound itself: 0 is out of range for cb but in range for eps.
    return (row.aboveLo ? v > row.lo : v >= row.lo) && v <= row.hi;
}

std::string valueText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string rangeText(const KnobRow& row) {
    switch (row.kind) {
        case KnobKind::SWITCH:
            return "0 or 1";
        case KnobKind::HEURISTIC:
            return valueText(row.lo) + " to " + valueText(row.hi) + " or a name";
        case KnobKind::COUNT:
            // Six digits of %g would turn 2147483647 into 2.14748e+09, so the upper end is printed
            // as an integer.
            return valueText(row.lo) + " to " + std::to_string(static_cast<int64_t>(row.hi)) +
                   ", k/m/g suffixes";
        case KnobKind::INTEGER:
        case KnobKind::REAL:
            break;
    }
    if (row.aboveLo) return "above " + valueText(row.lo);
    if (row.hi >= kLargestReal) return valueText(row.lo) + " up";
    return valueText(row.lo) + " to " + valueText(row.hi);
}

SearchKnobs::SearchKnobs() {
    for (double& v : values) v = kNoValue;
}

SearchKnobs SearchKnobs::engineDefaults() {
    SearchKnobs k;
    for (const KnobRow& row : kKnobRows) k.values[row.knob] = row.byDefault;
    return k;
}

SearchKnobs SearchKnobs::sequentialDefaults() {
    SearchKnobs k = engineDefaults();
    // The test is on the name, not on the default: cb's missing value is copied as well.
    for (const KnobRow& row : kKnobRows)
        if (row.sequentialName != nullptr) k.values[row.knob] = row.sequentialDefault;
    return k;
}

void SearchKnobs::overlay(const SearchKnobs& over) {
    // A knob without a value in `over` leaves this one's alone, so an overlay cannot clear a knob.
    for (int k = 0; k < kKnobCount; ++k)
        if (over.has(static_cast<Knob>(k))) values[k] = over.values[k];
}

bool SearchKnobs::operator==(const SearchKnobs& other) const {
    for (int k = 0; k < kKnobCount; ++k) {
        // NaN differs from itself, so presence is compared first and the values only where both
        // sets have one.
        const bool a = has(static_cast<Knob>(k)), b = other.has(static_cast<Knob>(k));
        if (a != b || (a && values[k] != other.values[k])) return false;
    }
    return true;
}

int SearchKnobs::heuristic() const {
    return has(HEURISTIC) ? static_cast<int>(values[HEURISTIC]) : -1;
}

int SearchKnobs::fill() const {
    return has(FILL) ? static_cast<int>(values[FILL]) : static_cast<int>(knobRow(FILL).byDefault);
}

int SearchKnobs::tryFlips() const {
    return has(TRY_FLIPS) ? static_cast<int>(values[TRY_FLIPS]) : INT_MAX;
}

void applyKnobs(const SearchKnobs& given, CFormula& f, bool skcNoiseOnly) {
    // A knob without a value where the engine has a default takes it.
    SearchKnobs k = SearchKnobs::engineDefaults();
    // The defaults must be in place first, so that given values win over them.
    k.overlay(given);
    // Below 0, the formula's own rules: by clause length, or adaptive.
    const float noise = k.has(NOISE) ? k.real(NOISE) : -1.0f;
    f.setNoise(noise);
    // Here -1 keeps the noise given for WalkSAT/SKC from reaching the other two heuristics.
    f.setWalkSatLmNoise(skcNoiseOnly ? -1.0f : noise);
    f.setNoveltyNoise(skcNoiseOnly ? -1.0f : noise);
    ProbSatParameters probSat;
    probSat.cb = k.has(CB) ? k.real(CB) : 0.0f;  // 0: by the longest clause
    probSat.eps = k.real(EPS);
    f.setProbSatParameters(probSat);
    f.setGreedyFactor(k.real(GREEDY_FACTOR));
    f.setGWFactor(k.real(GW_FACTOR));
    CheckingParameters checking;
    checking.threshold = k.value(SWT_THRESHOLD);
    checking.keep = k.value(SWT_KEEP);
    checking.walkOldest = k.on(OLDEST_WALK);
    f.setCheckingParameters(checking);
    f.setRestartFromBest(k.on(FROM_BEST));
}
