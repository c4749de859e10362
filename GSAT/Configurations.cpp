#include "Configurations.h"

#include <cstring>
#include <iterator>

namespace {

// Below this many variables Novelty+ beats probSAT on uniform 3-SAT: in
// process, 6 seeds, SATLIB uf50 to uf250, medians 0.08 to 1.6 ms against 0.10
// to 3.0 ms and 90th percentiles about half; from 500 variables on (generated
// near the threshold) probSAT wins: 8.9 ms against 16.6 at 500 variables,
// 20 of 24 runs solved in 3 s against 14 at 1000, medians 0.08 s against
// 0.28 s at 2000.
constexpr uint32_t kSmallRandom3Sat = 400;

// Restart policies, measured with gsat-config-run on ../shared/bench (3 seeds,
// 10 s cap): one long try suits most rows; fresh fills every 20,000 flips
// lift probSAT on qg (9 of 9 solved, median 0.04 s, against 7 of 9 and 2.0 s
// in one try) and configuration checking on flat200 (15 of 15 against 6);
// restarts from the best assignment every 200,000 flips lift probSAT on
// flat200 (median 0.061 s against 0.10 s) but hurt it on qg; fresh fills
// every 20,000 flips make configuration checking solve par16 (8 of 8 in 10 s,
// median 2.0 s, against 0 of 8 in one try and CCAnr's 3.2 s), and cut its
// tail on planning, ais and qg (10 seeds: 160 of 160 solved in 10 s against
// 156, 90th percentiles 5 to 20% lower, medians in flips unchanged).
// clang-format off
const Configuration kTable[] = {
    {"probsat",         {{HEURISTIC, PROB_SAT}}},
    {"skc",             {{HEURISTIC, WALK_SAT_SKC}}},
    {"novelty+",        {{HEURISTIC, NOVELTY_PLUS}}},
    {"walksatlm",       {{HEURISTIC, WALK_SAT_LM}}},
    {"ccswt",           {{HEURISTIC, CC_SWT}}},
    {"ccswt-oldest",    {{HEURISTIC, CC_SWT}, {OLDEST_WALK, 1}}},
    {"probsat-restart", {{HEURISTIC, PROB_SAT}, {TRY_FLIPS, 20000}}},
    {"ccswt-restart",   {{HEURISTIC, CC_SWT}, {TRY_FLIPS, 20000}}},
    {"probsat-best",    {{HEURISTIC, PROB_SAT}, {TRY_FLIPS, 200000}, {FROM_BEST, 1}}},
    {"ccswt-best",      {{HEURISTIC, CC_SWT}, {TRY_FLIPS, 200000}, {FROM_BEST, 1}}},
    {"novelty+-fixed",  {{HEURISTIC, NOVELTY_PLUS}, {NOISE, 0.5}}},
};
// clang-format on

}  // namespace

ConfigurationRows configurationTable() {
    return {std::begin(kTable), std::end(kTable)};
}

const Configuration* findConfiguration(const char* name) {
    for (const Configuration& c : kTable)
        if (std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

FormulaShape shapeOf(const Problem& pb) {
    FormulaShape s;
    s.nClauses = pb.nbClausesRead();
    for (uint32_t v = 1; v < pb.nVars; ++v) s.nVars += pb.varMap.countVar(v) != 0;
    uint64_t literals = 0;
    s.minLength = s.nClauses == 0 ? 0 : UINT32_MAX;
    for (uint32_t c = 0; c < s.nClauses; ++c) {
        const uint32_t k = pb.distinctLiterals(c).size();
        literals += k;
        s.minLength = k < s.minLength ? k : s.minLength;
        s.maxLength = k > s.maxLength ? k : s.maxLength;
    }
    s.meanLength = s.nClauses == 0 ? 0 : static_cast<double>(literals) / s.nClauses;
    s.ratio = s.nVars == 0 ? 0 : static_cast<double>(s.nClauses) / s.nVars;
    return s;
}

std::vector<const Configuration*> chooseConfigurations(const FormulaShape& shape,
                                                       unsigned workers) {
    std::vector<const char*> order;
    const bool uniform = shape.nClauses != 0 && shape.minLength == shape.maxLength;
    if (uniform && shape.maxLength == 3 && shape.nVars < kSmallRandom3Sat) {
        order = {"novelty+", "probsat", "skc", "walksatlm"};
    } else if (uniform && shape.maxLength == 3) {
        order = {"probsat", "novelty+", "skc", "walksatlm"};
    } else if (uniform && shape.maxLength >= 4 && shape.maxLength <= 5) {
        order = {"walksatlm", "probsat", "skc", "novelty+"};
    } else if (uniform && shape.maxLength >= 6) {
        order = {"probsat", "walksatlm", "novelty+", "skc"};
    } else if (shape.maxLength <= 3 && shape.meanLength < 2.5) {
        // Mostly binary, as graph colouring: Novelty+ at a fixed noise of 0.5
        // needs fewer flips than with its adaptive noise on SATLIB flat30 to
        // flat200 (10 seeds, median flips 20 to 45% fewer from flat50 on).
        order = {"novelty+-fixed", "ccswt-restart", "probsat-best", "walksatlm"};
    } else if (shape.maxLength <= 3) {
        order = {"ccswt-restart", "novelty+", "probsat-best", "ccswt-oldest"};
    } else {
        order = {"ccswt-restart", "ccswt-oldest", "probsat-restart", "novelty+"};
    }
    std::vector<const Configuration*> chosen;
    for (unsigned i = 0; i < workers; ++i)
        chosen.push_back(findConfiguration(order[i % order.size()]));
    return chosen;
}

void applyConfiguration(const Configuration& c, SearchKnobs& knobs) {
    for (const KnobSetting& s : c.settings) knobs.set(s.knob, s.value);
}

bool searchWith(const SearchKnobs& knobs, CFormula& f) {
    applyKnobs(knobs, f);
    f.setKeepBest(true);
    for (;;) {
        if (f.startGSAT(1, knobs.tryFlips(), knobs.fill(), knobs.heuristic())) return true;
        if (f.wasStopped() || f.stopRequested()) return false;
    }
}
