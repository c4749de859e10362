/*
 * Builds the list of searches the workers run from the command line's choices.
 * chosenConfigurations makes each entry by layering knob values, and workerConfigurations then
 * deals the entries out to the workers and adds their seeds. optionsOf and engineSeed turn one
 * entry and its seed into what the engine takes. Nothing is kept between calls.
 */
#include "GsatConfigs.h"

#include <cstdio>

namespace {

// The knob values the command line gives.
SearchKnobs commandLine(const GsatSettings& s) {
    // Knobs the user did not give stay unset, so that overlaying the result leaves the values
    // beneath them alone.
    SearchKnobs k;
    if (s.isGiven("heuristic")) k.set(HEURISTIC, s.heuristic);
    if (s.isGiven("fill")) k.set(FILL, s.fill);
    if (s.isGiven("try-flips")) k.set(TRY_FLIPS, static_cast<double>(s.tryFlips));
    if (s.isGiven("noise")) k.set(NOISE, s.noise);
    if (s.isGiven("cb")) k.set(CB, s.cb);
    if (s.isGiven("eps")) k.set(EPS, s.eps);
    if (s.isGiven("greedy-factor")) k.set(GREEDY_FACTOR, s.greedyFactor);
    if (s.isGiven("gw-factor")) k.set(GW_FACTOR, s.gwFactor);
    return k;
}

// The defaults, then the row's values (if any), then the command line's.
WorkerConfig configuration(const GsatSettings& s, const std::string& name, const Configuration* row,
                           int heuristic) {
    WorkerConfig c;
    c.name = name;
    c.knobs = SearchKnobs::engineDefaults();
    // `heuristic` counts only without a row, which is why callers that have a row pass 0.
    if (row != nullptr)
        applyConfiguration(*row, c.knobs);
    else
        c.knobs.set(HEURISTIC, heuristic);
    // Last, so that the user's value wins: a row's noise of 0.5 under --noise=0.3 ends as 0.3.
    c.knobs.overlay(commandLine(s));
    return c;
}

std::string number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    return buffer;
}

}  // namespace

std::string describe(const WorkerConfig& c) {
    const SearchKnobs& k = c.knobs;
    const int h = k.heuristic();
    std::string text = c.name + ": heuristic " + std::to_string(h) + " (" + heuristicName(h) + ")";
    if (h == PROB_SAT)
        text += ", cb " + (k.has(CB) ? number(k.real(CB)) : std::string("by clause length")) +
                ", eps " + number(k.real(EPS));
    // An unset noise has a meaning of its own here, and it differs between these heuristics.
    if (h == WALK_SAT_SKC || h == WALK_SAT_LM || h == NOVELTY_PLUS)
        text += ", noise " + (k.has(NOISE)        ? number(k.real(NOISE))
                              : h == NOVELTY_PLUS ? std::string("adaptive")
                                                  : std::string("by clause length"));
    text += k.has(TRY_FLIPS) ? ", tries of " + std::to_string(k.tryFlips()) + " flips"
                             : std::string(", one long try");
    if (k.on(FROM_BEST)) text += " from the best assignment";
    return text;
}

uint32_t engineSeed(uint32_t seed) {
    // The minimal-standard engine takes a seed of 0 (mod 2^31 - 1) as 1: with
    // the seed itself, seeds 0 and 1, the first two workers by default, would
    // make the same search.
    return seed + 1;
}

Options optionsOf(const WorkerConfig& c) {
    Options o;
    o.knobs = c.knobs;
    o.unorderedFalseClauses = true;  // gsat keeps no replayed trace
    o.skcNoiseOnly = false;
    return o;
}

std::vector<WorkerConfig> chosenConfigurations(const GsatSettings& s, const Problem& problem,
                                               unsigned workers) {
    std::vector<WorkerConfig> chosen;
    for (const std::string& name : s.configs) {
        int h = 0;
        // A name is tried as a table row first, so a row wins over a heuristic of the same name.
        const Configuration* row = findConfiguration(name.c_str());
        if (row == nullptr) parseHeuristic(name, h);
        chosen.push_back(configuration(s, name, row, h));
    }
    if (!chosen.empty()) return chosen;
    if (s.heuristicGiven)
        return {configuration(s, heuristicName(s.heuristic), nullptr, s.heuristic)};
    for (const Configuration* row :
         chooseConfigurations(shapeOf(problem), workers == 0 ? 1 : workers))
        chosen.push_back(configuration(s, row->name, row, 0));
    return chosen;
}

std::vector<WorkerConfig> distinct(const std::vector<WorkerConfig>& configs) {
    std::vector<WorkerConfig> out;
    for (const WorkerConfig& c : configs) {
        bool seen = false;
        // The name alone decides; knobs and seed are not compared. The first entry of a name is
        // the one kept.
        for (const WorkerConfig& o : out) seen = seen || o.name == c.name;
        if (!seen) out.push_back(c);
    }
    return out;
}

std::vector<WorkerConfig> workerConfigurations(const std::vector<WorkerConfig>& chosen,
                                               unsigned workers, uint32_t seed) {
    std::vector<WorkerConfig> out;
    for (unsigned i = 0; i < workers; ++i) {
        // `chosen` must not be empty when there are workers, or the modulo divides by zero. Two
        // configurations and 5 workers with seed 7 give the entries 0, 1, 0, 1, 0 and the seeds 7
        // to 11.
        out.push_back(chosen[i % chosen.size()]);
        out.back().seed = seed + i;
    }
    return out;
}
