#include "GsatConfigs.h"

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
