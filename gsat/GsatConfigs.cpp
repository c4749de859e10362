#include "GsatConfigs.h"

#include <climits>
#include <cstdio>

namespace {

WorkerConfig fromSettings(const GsatSettings& s, int heuristic, const std::string& name) {
    WorkerConfig c;
    c.name = name;
    c.heuristic = heuristic;
    c.fill = s.fill;
    c.tryFlips = s.tryFlips;
    c.noise = s.noise;
    c.cb = s.cb;
    c.eps = s.eps;
    c.greedyFactor = s.greedyFactor;
    c.gwFactor = s.gwFactor;
    return c;
}

}  // namespace

std::string describe(const WorkerConfig& c) {
    auto number = [](double v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.3f", v);
        return std::string(buffer);
    };
    std::string text = c.name + ": heuristic " + std::to_string(c.heuristic) + " (" +
                       heuristicName(c.heuristic) + ")";
    if (c.heuristic == 7)
        text += ", cb " + (c.cb > 0 ? number(c.cb) : std::string("by clause length")) + ", eps " +
                number(c.eps);
    if (c.heuristic == 8) text += ", noise " + number(c.noise);
    text +=
        c.tryFlips == 0 ? ", one long try" : ", tries of " + std::to_string(c.tryFlips) + " flips";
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
    o.hMethod = c.heuristic;
    o.rndMethod = c.fill;
    o.maxTry = c.tryFlips != 0 ? static_cast<int>(c.tryFlips) : INT_MAX;
    o.noise = c.noise;
    o.cb = c.cb;
    o.eps = c.eps;
    o.greedyFactor = c.greedyFactor;
    o.gwFactor = c.gwFactor;
    return o;
}

std::vector<WorkerConfig> chosenConfigurations(const GsatSettings& s, const Problem&) {
    std::vector<WorkerConfig> chosen;
    for (const std::string& name : s.configs) {
        int h = 0;
        parseHeuristic(name, h);
        chosen.push_back(fromSettings(s, h, name));
    }
    if (chosen.empty()) chosen.push_back(fromSettings(s, s.heuristic, heuristicName(s.heuristic)));
    return chosen;
}

std::vector<WorkerConfig> workerConfigurations(const std::vector<WorkerConfig>& chosen,
                                               unsigned workers, uint32_t seed) {
    std::vector<WorkerConfig> out;
    for (unsigned i = 0; i < workers; ++i) {
        out.push_back(chosen[i % chosen.size()]);
        out.back().seed = seed + i;
    }
    return out;
}
