/*
 * Turns option text into checked values and the core's knob rows into the options gsat lists. A
 * knob's text goes through readKnob, which finds its row, lets the row's kind choose a parser, and
 * then holds the result to the row's range. The parsers accept a text only as a whole and write
 * their output only on success, so a refused text leaves the caller's value as it was. Heuristic
 * names are looked up in one place, which parsing and listing both use.
 */
#include "OptionValues.h"

#include <cmath>
#include <cstdlib>

#include "HeuristicMethod.h"
#include "Knobs.h"

namespace gsatlib {

namespace {

const char kMixed[] = "mixed";

const char* metavar(KnobKind kind) {
    switch (kind) {
        case KnobKind::COUNT:
        case KnobKind::INTEGER:
            return "N";
        case KnobKind::REAL:
            return "X";
        case KnobKind::HEURISTIC:
            return "H";
        case KnobKind::SWITCH:
            return "0|1";
    }
    return "X";
}

// A whole number: an optional minus, then decimal digits.
bool parseInteger(const std::string& text, double& value) {
    const bool negative = !text.empty() && text[0] == '-';
    uint64_t v = 0;
    // 2^53 is the bound because a double holds every whole number up to it exactly. parseCount
    // would take a suffix, so "5k" is refused here; a lone "-" leaves it no digits and fails too.
    if (!parseCount(text.substr(negative ? 1 : 0), uint64_t{1} << 53, v) ||
        text.find_first_of("kKmMgG") != std::string::npos)
        return false;
    value = negative ? -static_cast<double>(v) : static_cast<double>(v);
    return true;
}

}  // namespace

std::string KnobOption::range() const {
    return rangeText(kKnobRows[row]);
}

std::string KnobOption::byDefault() const {
    const KnobRow& r = kKnobRows[row];
    // NaN marks a knob without a numeric default; the row's text for that rule is shown instead.
    return std::isnan(r.byDefault) ? r.without : valueText(r.byDefault);
}

const std::vector<KnobOption>& knobOptions() {
    // Built on the first call and shared from then on, so the returned reference stays good
    // between calls.
    static const std::vector<KnobOption> options = [] {
        std::vector<KnobOption> out;
        out.reserve(kKnobCount);
        for (const KnobRow& row : kKnobRows)
            out.push_back({row.name, metavar(row.kind), row.help, row.knob, row.flag});
        return out;
    }();
    return options;
}

KnobRead readKnob(const std::string& name, const std::string& text, double& value,
                  std::string& expected) {
    const KnobRow* row = findKnob(name, false);
    if (row == nullptr) return KnobRead::NOT_A_KNOB;
    double v = 0;
    bool read = false;
    switch (row->kind) {
        case KnobKind::COUNT: {
            uint64_t n = 0;
            // The row's upper bound goes to the parser, so a count above it is refused while still
            // an exact integer.
            read = parseCount(text, static_cast<uint64_t>(row->hi), n);
            v = static_cast<double>(n);
            break;
        }
        case KnobKind::REAL:
            read = parseDecimal(text, v);
            break;
        case KnobKind::HEURISTIC: {
            int h = 0;
            read = parseHeuristic(text, h);
            v = h;
            break;
        }
        case KnobKind::INTEGER:
        case KnobKind::SWITCH:
            read = parseInteger(text, v);
            break;
    }
    // Unreadable text and a readable value out of range both end as BAD, with the same expectation
    // text.
    if (read && inRange(*row, v)) {
        value = v;
        return KnobRead::TAKEN;
    }
    expected = row->expected;
    if (row->kind == KnobKind::COUNT) expected += " (suffixes k, m, g)";
    if (row->kind == KnobKind::HEURISTIC) expected += " or its name (" + heuristicList() + ")";
    return KnobRead::BAD;
}

bool parseCount(const std::string& text, uint64_t max, uint64_t& value) {
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0) return false;
    uint64_t scale = 1;
    if (digits < text.size()) {
        // The suffix must be the last character: "10kb" is refused.
        if (digits + 1 != text.size()) return false;
        switch (text[digits]) {
            case 'k':
            case 'K':
                scale = 1000;
                break;
            case 'm':
            case 'M':
                scale = 1000000;
                break;
            case 'g':
            case 'G':
                scale = 1000000000;
                break;
            default:
                return false;
        }
    }
    uint64_t v = 0;
    for (size_t i = 0; i < digits; ++i) {
        const unsigned d = static_cast<unsigned>(text[i] - '0');
        // Tested before the multiplication, as v * 10 + d would wrap around past 64 bits.
        if (v > (UINT64_MAX - d) / 10) return false;
        v = v * 10 + d;
    }
    // Dividing the maximum avoids overflow in v * scale: with a maximum of 2147483647, "3g"
    // compares 3 with 2 and is refused, while "2g" passes.
    if (v > max / scale) return false;
    value = v * scale;
    return true;
}

bool parseDecimal(const std::string& text, double& value) {
    size_t p = 0;
    bool digits = false;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) digits = true;
    if (p < text.size() && text[p] == '.')
        for (++p; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) digits = true;
    // Digits on either side of the point are enough: "5." and ".5" pass, "." does not.
    if (!digits || p != text.size()) return false;
    const double v = std::strtod(text.c_str(), nullptr);
    // A long enough run of digits overflows to infinity.
    if (!std::isfinite(v)) return false;
    value = v;
    return true;
}

bool parseHeuristic(const std::string& text, int& value) {
    const std::string name = lowerCase(text);
    for (int h = -1; h <= kLastHeuristic; ++h) {
        // Numbers must match their plain spelling, so "01" and "+1" are refused.
        if (name == heuristicName(h) || text == std::to_string(h)) {
            value = h;
            return true;
        }
    }
    return false;
}

const char* heuristicName(int h) {
    if (h == -1) return kMixed;
    return h >= 0 && h <= kLastHeuristic ? kHeuristicNames[h] : "";
}

std::string heuristicList() {
    std::string names;
    for (int h = -1; h <= kLastHeuristic; ++h)
        names += std::string(names.empty() ? "" : ", ") + heuristicName(h);
    return names;
}

std::string lowerCase(const std::string& text) {
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

}  // namespace gsatlib
