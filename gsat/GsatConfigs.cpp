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
    c.noiseGiven = s.isGiven("noise");
    c.cbGiven = s.isGiven("cb");
    c.epsGiven = s.isGiven("eps");
    return c;
}

// A row of the table, with what the command line sets over it.
WorkerConfig fromRow(const GsatSettings& s, const Configuration& row) {
    WorkerConfig c = fromSettings(s, row.heuristic, row.name);
    c.row = &row;
    c.fill = s.isGiven("fill") ? s.fill : UNIFORM_FILL;
    if (!s.isGiven("try-flips"))
        c.tryFlips = row.flipsPerTry == INT_MAX ? 0 : static_cast<uint64_t>(row.flipsPerTry);
    c.fromBest = row.restartFromBest;
    if (!c.noiseGiven) c.noise = row.noise;
    if (!c.cbGiven) c.cb = row.cb;
    return c;
}

std::string number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    return buffer;
}

}  // namespace

std::string describe(const WorkerConfig& c) {
    std::string text = c.name + ": heuristic " + std::to_string(c.heuristic) + " (" +
                       heuristicName(c.heuristic) + ")";
    if (c.heuristic == PROB_SAT)
        text += ", cb " + (c.cb > 0 ? number(c.cb) : std::string("by clause length")) + ", eps " +
                number(c.eps);
    if (c.heuristic == WALK_SAT_SKC || c.heuristic == WALK_SAT_LM || c.heuristic == NOVELTY_PLUS)
        text += ", noise " + (c.noise >= 0                  ? number(c.noise)
                              : c.heuristic == NOVELTY_PLUS ? std::string("adaptive")
                                                            : std::string("by clause length"));
    text +=
        c.tryFlips == 0 ? ", one long try" : ", tries of " + std::to_string(c.tryFlips) + " flips";
    if (c.fromBest) text += " from the best assignment";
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
    o.knobs = SearchKnobs::engineDefaults();
    o.knobs.set(HEURISTIC, c.heuristic);
    o.knobs.set(FILL, c.fill);
    if (c.tryFlips != 0) o.knobs.set(TRY_FLIPS, static_cast<double>(c.tryFlips));
    if (c.noise >= 0) o.knobs.set(NOISE, c.noise);
    if (c.cb > 0) o.knobs.set(CB, c.cb);
    o.knobs.set(EPS, c.eps);
    o.knobs.set(GREEDY_FACTOR, c.greedyFactor);
    o.knobs.set(GW_FACTOR, c.gwFactor);
    o.knobs.set(FROM_BEST, c.fromBest);
    o.unorderedFalseClauses = true;  // gsat keeps no replayed trace
    o.skcNoiseOnly = false;
    return o;
}

void prepare(const WorkerConfig& c, CFormula& f) {
    if (c.row != nullptr) applyConfiguration(*c.row, f);
    f.setRestartFromBest(c.fromBest);
    f.setNoise(c.noise);
    f.setWalkSatLmNoise(c.noise);
    f.setNoveltyNoise(c.noise);
    ProbSatParameters p;
    p.cb = c.cb;
    p.eps = c.eps;
    f.setProbSatParameters(p);
}

bool tryOnce(const WorkerConfig& c, GSAT& gsat, int flips) {
    CFormula& f = *gsat.formula;
    if (f.getNbIterations() == 0) prepare(c, f);
    return gsat.start(flips);
}

std::vector<WorkerConfig> chosenConfigurations(const GsatSettings& s, const Problem& problem,
                                               unsigned workers) {
    std::vector<WorkerConfig> chosen;
    for (const std::string& name : s.configs) {
        const Configuration* row = findConfiguration(name.c_str());
        int h = 0;
        if (row != nullptr) {
            chosen.push_back(fromRow(s, *row));
        } else {
            parseHeuristic(name, h);
            chosen.push_back(fromSettings(s, h, name));
        }
    }
    if (!chosen.empty()) return chosen;
    if (s.heuristicGiven || configurationTable().empty())
        return {fromSettings(s, s.heuristic, heuristicName(s.heuristic))};
    // The chooser's rows are copies; the workers keep pointers into the table.
    for (const Configuration& row :
         chooseConfigurations(shapeOf(problem), workers == 0 ? 1 : workers))
        if (const Configuration* inTable = findConfiguration(row.name))
            chosen.push_back(fromRow(s, *inTable));
    if (chosen.empty()) chosen.push_back(fromSettings(s, s.heuristic, heuristicName(s.heuristic)));
    return chosen;
}

std::vector<WorkerConfig> distinct(const std::vector<WorkerConfig>& configs) {
    std::vector<WorkerConfig> out;
    for (const WorkerConfig& c : configs) {
        bool seen = false;
        for (const WorkerConfig& o : out) seen = seen || o.name == c.name;
        if (!seen) out.push_back(c);
    }
    return out;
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
