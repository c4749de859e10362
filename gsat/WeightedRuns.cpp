/*
 * Runs a weighted search once for each of a range of consecutive seeds, spread over threads, then
 * turns the records into summary lines or a tab-separated table. The records are sized before any
 * thread starts, and a worker claims an index from a shared counter and fills that record, so the
 * order follows the seeds whatever the timing. Both reports skip records not marked done and take
 * a run's last step as its best.
 */
#include "WeightedRuns.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "GsatReport.h"
#include "GsatRuns.h"

// Compares as text, so costs beyond 64 bits work. Length decides first: "99" is below "100",
// though plain string order says otherwise. Leading zeros would break this.
bool cheaper(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

WeightedRunsOutcome runWeightedSeeded(const gsatlib::Engine& engine, uint64_t firstSeed,
                                      uint64_t runs, unsigned threads, gsatlib::RunLimits limits) {
    WeightedRunsOutcome out;
    out.records.resize(runs);
    for (uint64_t k = 0; k < runs; ++k) out.records[k].seed = firstSeed + k;
    std::atomic<uint64_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex lock;
    std::atomic<bool> outOfMemory{false};
    // An exception must not leave a thread: memory refused stops every
    // worker, and the runs end with that error.
    auto work = [&] {
        try {
            // The stop conditions are tested before next++, so a worker that stops has not claimed
            // an index it leaves unrun. Each worker may push the counter one past the end, which
            // matches no record.
            for (uint64_t j; !failed.load() && !gsatlib::stopSignalled() && (j = next++) < runs;) {
                WeightedRecord& r = out.records[j];
                r.run = engine.runWeighted(r.seed, limits);
                if (!r.run.error.empty()) {
                    // Several workers can fail together; the lock lets the first error stand. The
                    // others finish their current run before they see the flag.
                    std::lock_guard<std::mutex> guard(lock);
                    if (out.error.empty()) out.error = r.run.error;
                    failed.store(true);
                    return;
                }
                // A run a signal stopped is not a measurement.
                r.done = !r.run.stopped;
            }
        } catch (const std::bad_alloc&) {
            outOfMemory.store(true);
            failed.store(true);
        }
    };
    // At least one and at most one worker per run: 8 threads for 3 runs become 3. With no runs the
    // single worker finds nothing to claim.
    threads = static_cast<unsigned>(std::max<uint64_t>(1, std::min<uint64_t>(threads, runs)));
    std::vector<std::thread> workers;
    workers.reserve(threads);
    // Counts from 1 because the calling thread is itself a worker, through the direct call to work
    // below.
    for (unsigned i = 1; i < threads; ++i) {
        std::string refused;
        if (startWorker(workers, refused, work)) continue;
        // Makes the workers already started stop claiming runs. The loop is left by break, not
        // return, since they must still be joined.
        failed.store(true);
        try {
            std::lock_guard<std::mutex> guard(lock);
            if (out.error.empty())
                out.error = "cannot start worker thread " + std::to_string(i + 1) + " of " +
                            std::to_string(threads) + ": " + refused;
        } catch (const std::bad_alloc&) {
            outOfMemory.store(true);
        }
        break;
    }
    work();
    for (std::thread& t : workers) t.join();
    // Read after the joins, so no lock is needed; a more specific error already recorded is kept.
    if (outOfMemory.load() && out.error.empty()) out.error = "out of memory while searching";
    return out;
}

std::vector<std::string> weightedSummaryLines(const std::vector<WeightedRecord>& records) {
    uint64_t done = 0, withModel = 0, optimal = 0;
    std::vector<std::string> bests;
    std::vector<double> toBest;
    for (const WeightedRecord& r : records) {
        if (!r.done) continue;
        ++done;
        if (r.run.steps.empty() || r.run.model.empty()) continue;
        ++withModel;
        optimal += r.run.result == gsatlib::OPTIMUM;
        bests.push_back(r.run.steps.back().cost);
        toBest.push_back(r.run.steps.back().seconds);
    }
    std::vector<std::string> lines;
    lines.push_back("runs: " + std::to_string(done) + ", with a model " +
                    std::to_string(withModel) + ", proved optimal " + std::to_string(optimal));
    if (bests.empty()) return lines;
    // Costs and times are sorted independently, so the two medians may come from different runs.
    std::sort(bests.begin(), bests.end(), cheaper);
    std::sort(toBest.begin(), toBest.end());
    // The median of the runs with a model.
    const size_t mid = (bests.size() - 1) / 2;
    // For an even count this is the lower middle value: four runs give index 1, five give index 2.
    lines.push_back("best cost " + bests.front() + ", median best cost " + bests[mid] +
                    ", median seconds to the best " + fixed(toBest[mid], 6));
    return lines;
}

const char kWeightedRunsTableHeader[] = "file\tconfiguration\tseed\tseconds\tcost\tbest\toptimum";

bool writeWeightedRunsTable(std::FILE* f, const std::string& path, const std::string& fileName,
                            const std::vector<WeightedRecord>& records, std::string& message) {
    std::fprintf(f, "%s\n", kWeightedRunsTableHeader);
    for (const WeightedRecord& r : records) {
        if (!r.done) continue;
        const unsigned long long seed = r.seed;
        const bool model = !r.run.model.empty();
        if (!model || r.run.steps.empty()) {
            std::fprintf(f, "%s\tmaxsat\t%llu\t%.6f\t-\t1\t0\n", fileName.c_str(), seed,
                         r.run.seconds);
            continue;
        }
        for (size_t i = 0; i < r.run.steps.size(); ++i) {
            // A run with three steps gives three rows marked best 0, 0, 1; the optimum flag can be
            // 1 only on that last row.
            const bool last = i + 1 == r.run.steps.size();
            std::fprintf(f, "%s\tmaxsat\t%llu\t%.6f\t%s\t%d\t%d\n", fileName.c_str(), seed,
                         r.run.steps[i].seconds, r.run.steps[i].cost.c_str(), last ? 1 : 0,
                         last && r.run.result == gsatlib::OPTIMUM ? 1 : 0);
        }
    }
    return closeTable(f, path, message);
}
