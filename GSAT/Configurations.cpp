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
    shapeOf(pb, s, StagePoll());
    return s;
}

bool shapeOf(const Problem& pb, FormulaShape& s, const StagePoll& stop) {
    StagePacer pacer(stop, Stage::SIMPLIFYING);
    s = FormulaShape();
    s.nClauses = pb.nbClausesRead();
    for (uint32_t v = 1; v < pb.nVars; ++v) {
        if (pacer.spend(1)) return false;
        s.nVars += pb.varMap.countVar(v) != 0;
    }
    uint64_t literals = 0;
    s.minLength = s.nClauses == 0 ? 0 : UINT32_MAX;
    for (uint32_t c = 0; c < s.nClauses; ++c) {
        if (pacer.spend(4)) return false;
        const uint32_t k = pb.distinctLiterals(c).size();
        literals += k;
        s.minLength = k < s.minLength ? k : s.minLength;
        s.maxLength = k > s.maxLength ? k : s.maxLength;
    }
    s.meanLength = s.nClauses == 0 ? 0 : static_cast<double>(literals) / s.nClauses;
    s.ratio = s.nVars == 0 ? 0 : static_cast<double>(s.nClauses) / s.nVars;
    return true;
}

namespace {

bool uniformLength(const FormulaShape& shape) {
    return shape.nClauses != 0 && shape.minLength == shape.maxLength;
}

}  // namespace

std::vector<const Configuration*> configurationOrder(const FormulaShape& shape) {
    std::vector<const char*> order;
    const bool uniform = uniformLength(shape);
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
    std::vector<const Configuration*> rows;
    for (const char* name : order) rows.push_back(findConfiguration(name));
    return rows;
}

std::vector<const Configuration*> chooseConfigurations(const FormulaShape& shape,
                                                       unsigned workers) {
    const std::vector<const Configuration*> order = configurationOrder(shape);
    std::vector<const Configuration*> chosen;
    if (uniformLength(shape) && shape.maxLength >= 3) {
        // Uniform random k-SAT: worker 0 runs the first row, as one worker
        // does; every other worker runs the row whose fastest of many runs is
        // the fastest, each with its own seed. A mixed portfolio only takes
        // workers from that row. Measured with bench/workers-bench.sh (8
        // CPUs of a busy machine, load average 35 to 40; 20 formulas of
        // bench/gen-random-set.sh each; the race that the search times of the
        // one-worker runs of seeds S to S + 7 predict, median seconds, against
        // the four rows in turn): 3-SAT, probSAT on every worker, 0.16
        // against 0.25; 5-SAT, WalkSATlm, 0.088 against 0.13; 7-SAT, where
        // the fastest of 8 WalkSATlm runs takes half the time of the fastest
        // of 8 probSAT runs, probSAT on worker 0 and WalkSATlm on the others
        // 0.64 against 0.82 (probSAT on all 1.16). With 2 and 3 workers the
        // one row wins on 3- and 5-SAT too (0.34 and 0.24 against 0.47 and
        // 0.37 on 3-SAT); on 7-SAT two workers run the rows in turn anyway.
        const Configuration* others = shape.maxLength >= 6 ? order[1] : order[0];
        for (unsigned i = 0; i < workers; ++i) chosen.push_back(i == 0 ? order[0] : others);
        return chosen;
    }
    if (shape.maxLength <= 3 && shape.meanLength >= 2.5) {
        // Mixed lengths of at most 3, mostly ternary (the parity files once
        // simplified): configuration checking with restarts on every worker.
        // On par16 (4 files x 5 first seeds, the same bench) 8 workers on it
        // took a median of 1.86 s against 2.83 s for the four rows in turn,
        // of which two run it (gsat -t 1 6.1 s; the fastest of 8 one-worker
        // runs 1.61 s); configuration checking with the oldest walk solved 4
        // of 160 one-worker runs in 30 s.
        for (unsigned i = 0; i < workers; ++i) chosen.push_back(order[0]);
        return chosen;
    }
    for (unsigned i = 0; i < workers; ++i) chosen.push_back(order[i % order.size()]);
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
