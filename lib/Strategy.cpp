/*
 * Turns a strategy text into the named knob sets that workers run. parse fills entries, and an
 * empty list stands for "auto"; list then settles what runs, in the order names given, heuristic
 * set by the user, chooser's rows. forWorkers repeats or spreads those entries over the workers,
 * candidates keeps the distinct ones, and both build each result through setup. The other
 * functions only make text for messages.
 */
#include "Strategy.h"

#include <cstdio>

#include "OptionValues.h"

namespace gsatlib {

namespace {

// Three decimals, so 0.9 reads "0.900"; snprintf cuts what does not fit the buffer and still
// terminates it.
std::string number(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", static_cast<double>(v));
    return buffer;
}

}  // namespace

bool Strategy::parse(const std::string& names, std::string* refused) {
    // Filled aside and moved into entries only at the end, so a refused name leaves the strategy
    // as it was. For "auto" it stays empty, which also clears names from an earlier call.
    std::vector<Entry> parsed;
    if (lowerCase(names) != "auto") {
        size_t p = 0;
        while (true) {
            // A trailing comma yields a last, empty name: in "a," p becomes 2, the text's length,
            // where find gives npos and substr an empty string.
            const size_t e = names.find(',', p);
            const std::string name = names.substr(p, e == std::string::npos ? e : e - p);
            // Table rows are tried before heuristics, so a word that is both means the row.
            int h = 0;
            // Reported under its own spelling, whatever the one given.
            if (const Configuration* row = findConfiguration(lowerCase(name).c_str())) {
                parsed.push_back({row->name, row, 0});
            } else if (parseHeuristic(name, h)) {
                parsed.push_back({heuristicName(h), nullptr, h});
            } else {
                if (refused != nullptr) *refused = name;
                return false;
            }
            if (e == std::string::npos) break;
            p = e + 1;
        }
    }
    entries = std::move(parsed);
    return true;
}

WorkerSetup Strategy::setup(const Entry& entry, const SearchKnobs& user) const {
    WorkerSetup s{entry.name, SearchKnobs::engineDefaults()};
    if (entry.row != nullptr)
        applyConfiguration(*entry.row, s.knobs);
    else
        s.knobs.set(HEURISTIC, entry.heuristic);
    // Last, so the user's values win over the entry's, its heuristic included; the setup keeps the
    // entry's name all the same.
    s.knobs.overlay(user);
    return s;
}

std::vector<Strategy::Entry> Strategy::list(const FormulaShape& shape,
                                            const SearchKnobs& user) const {
    // Names given come before a heuristic set by the user, which then acts only through the
    // overlay in setup.
    if (!entries.empty()) return entries;
    if (user.has(HEURISTIC)) {
        const int h = user.heuristic();
        return {{heuristicName(h), nullptr, h}};
    }
    // The chooser's rows, once each.
    std::vector<Entry> rows;
    for (const Configuration* row : configurationOrder(shape)) rows.push_back({row->name, row, 0});
    return rows;
}

std::vector<WorkerSetup> Strategy::forWorkers(const FormulaShape& shape, unsigned workers,
                                              const SearchKnobs& user) const {
    std::vector<Entry> named;
    if (entries.empty() && !user.has(HEURISTIC)) {
        // The chooser spreads its rows over the workers itself.
        for (const Configuration* row : chooseConfigurations(shape, workers))
            named.push_back({row->name, row, 0});
    } else {
        // Names given: in turn over the workers.
        const std::vector<Entry> given = list(shape, user);
        // given cannot be empty here, as it holds the names or the user's one heuristic, so the
        // modulo is sound. Three names over five workers run as 0, 1, 2, 0, 1.
        for (unsigned i = 0; i < workers; ++i) named.push_back(given[i % given.size()]);
    }
    std::vector<WorkerSetup> out;
    out.reserve(workers);
    for (const Entry& e : named) out.push_back(setup(e, user));
    return out;
}

std::vector<WorkerSetup> Strategy::candidates(const FormulaShape& shape, unsigned workers,
                                              const SearchKnobs& user) const {
    std::vector<WorkerSetup> out;
    const std::vector<Entry> named = list(shape, user);
    // The limit of workers holds for "auto" alone; names given are all looked at, even when they
    // outnumber the workers.
    for (size_t i = 0; i < named.size() && (!entries.empty() || i < workers); ++i) {
        bool seen = false;
        // Compared by the table's or heuristic's own spelling, so one heuristic given by number
        // and again by name counts once.
        for (const WorkerSetup& o : out) seen = seen || o.name == named[i].name;
        if (!seen) out.push_back(setup(named[i], user));
    }
    return out;
}

std::string Strategy::expectation() {
    std::string rows;
    // Rows are read from the table, so a new one appears by itself; the range of heuristic numbers
    // is plain text to keep in step by hand.
    for (const Configuration& c : configurationTable())
        rows += std::string(rows.empty() ? "" : ", ") + c.name;
    return "auto, or names separated by commas, in any case: rows of the configuration table (" +
           rows + ") or heuristics by number (-1 to 11) or by name (" + heuristicList() + ")";
}

std::string Strategy::refusal(const std::string& names, const std::string& refused) {
    // Tested first, since an empty list also equals its refused name. Otherwise "x" alone gives
    // "unknown 'x'", and "a,x" gives "unknown 'x' in 'a,x'".
    if (refused.empty()) return "an empty name in '" + names + "'";
    if (refused == names) return "unknown '" + names + "'";
    return "unknown '" + refused + "' in '" + names + "'";
}

std::string describe(const SearchKnobs& k) {
    const int h = k.heuristic();
    std::string text = "heuristic " + std::to_string(h) + " (" + heuristicName(h) + ")";
    if (h == PROB_SAT)
        text += ", cb " + (k.has(CB) ? number(k.real(CB)) : std::string("by clause length")) +
                ", eps " + number(k.real(EPS));
    // Noise left unset reads differently by heuristic: adaptive for NOVELTY_PLUS, by clause length
    // for the other two.
    if (h == WALK_SAT_SKC || h == WALK_SAT_LM || h == NOVELTY_PLUS)
        text += ", noise " + (k.has(NOISE)        ? number(k.real(NOISE))
                              : h == NOVELTY_PLUS ? std::string("adaptive")
                                                  : std::string("by clause length"));
    text += k.has(TRY_FLIPS) ? ", tries of " + std::to_string(k.tryFlips()) + " flips"
                             : std::string(", one long try");
    if (k.on(FROM_BEST)) text += " from the best assignment";
    return text;
}

}  // namespace gsatlib
