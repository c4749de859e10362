// Flips per second of every heuristic: the incremental engine and the literal
// reference on SATLIB uuf250-01, read from the shared set beside the project
// (tries of 255 flips, as the programs run them), and the incremental
// engine's flip loop alone on a 100,000-variable formula.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "CFormulaTestAccess.h"
#include "LiteralFormula.h"
#include "Random3Sat.h"

namespace {

constexpr char kUuf250File[] = GSAT_SHARED_BENCH_DIR "/uuf250-1065/uuf250-01.cnf";

// Empty when the shared set is absent: the benchmarks on it are then skipped.
const std::string& uuf250() {
    static const std::string text = [] {
        std::ifstream in(kUuf250File);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    return text;
}

bool skipWithoutUuf250(benchmark::State& state) {
    if (!uuf250().empty()) return false;
    static const std::string message = std::string("cannot read ") + kUuf250File +
                                       " (the shared benchmark set beside the project)";
    state.SkipWithError(message.c_str());
    return true;
}

const std::string& large() {
    static const std::string text = random3Sat(100000, 420000, 2026);
    return text;
}

void setFlipRate(benchmark::State& state, uint64_t flips) {
    state.counters["flips/s"] =
        benchmark::Counter(static_cast<double>(flips), benchmark::Counter::kIsRate);
}

// One iteration is one try of 255 flips.
void BM_TryFast(benchmark::State& state) {
    if (skipWithoutUuf250(state)) return;
    auto f = formulaFromText(uuf250(), 1);
    const int heuristic = static_cast<int>(state.range(0));
    const uint64_t before = f->getNbFlips();
    for (auto _ : state) benchmark::DoNotOptimize(f->startGSAT(1, 255, -1, heuristic));
    setFlipRate(state, f->getNbFlips() - before);
}

void BM_TryLiteral(benchmark::State& state) {
    if (skipWithoutUuf250(state)) return;
    reference::LiteralFormula f(1);
    f.loadFromString(uuf250());
    const int heuristic = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(f.startGSAT(1, 255, -1, heuristic));
    setFlipRate(state, state.iterations() * 255);  // unsatisfiable: every try runs 255 flips
}

// One iteration is one flip of a single long try (refilled if it ever succeeds).
// With `unordered`, probSAT and WalkSAT/SKC draw from the unordered list of
// false clauses, as gsat and the library run them.
void BM_FlipLoop(benchmark::State& state, const std::string& text, bool unordered = false) {
    auto f = formulaFromText(text, 1);
    f->setUnorderedFalseClauses(unordered);
    const int heuristic = static_cast<int>(state.range(0));
    // A try without flips: the fill, and the evaluation keeping what the
    // heuristic reads, as the restart loop prepares its flips.
    f->startGSAT(1, 0, UNIFORM_FILL, heuristic);
    SearchState& s = CFormulaTestAccess::state(*f);
    for (auto _ : state) {
        CFormulaTestAccess::flip(*f, CFormulaTestAccess::chooseFlip(*f, heuristic));
        if (s.nbFalse() == 0) {
            state.PauseTiming();
            f->startGSAT(1, 0, UNIFORM_FILL, heuristic);
            state.ResumeTiming();
        }
    }
    setFlipRate(state, state.iterations());
    state.counters["ns/var/flip"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (f->nVars - 1),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::OneK::kIs1000);
}

void BM_FlipLoopUuf250(benchmark::State& state) {
    if (skipWithoutUuf250(state)) return;
    BM_FlipLoop(state, uuf250());
}
void BM_FlipLoopLarge(benchmark::State& state) {
    BM_FlipLoop(state, large());
}
void BM_FlipLoopUnorderedUuf250(benchmark::State& state) {
    if (skipWithoutUuf250(state)) return;
    BM_FlipLoop(state, uuf250(), true);
}
void BM_FlipLoopUnorderedLarge(benchmark::State& state) {
    BM_FlipLoop(state, large(), true);
}

// One iteration is one try of 10,000 flips on uuf250-01 with the unordered
// list of false clauses, as gsat and the library run their configurations.
void BM_TryLong(benchmark::State& state) {
    auto f = formulaFromText(uuf250(), 1);
    f->setUnorderedFalseClauses(true);
    const int heuristic = static_cast<int>(state.range(0));
    const uint64_t before = f->getNbFlips();
    for (auto _ : state) benchmark::DoNotOptimize(f->startGSAT(1, 10000, UNIFORM_FILL, heuristic));
    setFlipRate(state, f->getNbFlips() - before);
}

// The same, every try from the best assignment seen so far: the best is kept
// at every flip.
void BM_TryLongFromBest(benchmark::State& state) {
    auto f = formulaFromText(uuf250(), 1);
    f->setUnorderedFalseClauses(true);
    f->setRestartFromBest(true);
    const int heuristic = static_cast<int>(state.range(0));
    const uint64_t before = f->getNbFlips();
    for (auto _ : state) benchmark::DoNotOptimize(f->startGSAT(1, 10000, UNIFORM_FILL, heuristic));
    setFlipRate(state, f->getNbFlips() - before);
}

}  // namespace

BENCHMARK(BM_TryFast)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TryLiteral)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlipLoopUuf250)->DenseRange(0, 8)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FlipLoopLarge)->DenseRange(0, 8)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FlipLoopUnorderedUuf250)->DenseRange(7, 8)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FlipLoopUnorderedLarge)->DenseRange(7, 8)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_TryLong)->DenseRange(7, 11)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TryLongFromBest)->DenseRange(7, 11)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

namespace {
// The cost of a try without flips: the fill and the full evaluation.
void BM_TrySetup(benchmark::State& state) {
    if (skipWithoutUuf250(state)) return;
    auto f = formulaFromText(uuf250(), 1);
    const int heuristic = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(f->startGSAT(1, 0, -1, heuristic));
}
}  // namespace
BENCHMARK(BM_TrySetup)->Arg(3)->Arg(5)->Arg(0)->Unit(benchmark::kMicrosecond);
