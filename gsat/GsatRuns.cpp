#include "GsatRuns.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "GSAT.h"
#include "GsatConfigs.h"
#include "Interrupt.h"
#include "Report.h"
#include "SingleSearch.h"

namespace {

// The stop poll of one run, asked before each try and every 4096 flips
// inside one: a stop signal, or the run's flip limit, which it also keeps by
// cutting the next try to what is left of it.
struct RunPoll {
    GSAT& gsat;
    uint64_t flipLimit;
    int perTry;
    uint32_t fewestFalse = UINT32_MAX;

    static bool stop(void* context) {
        RunPoll& p = *static_cast<RunPoll*>(context);
        const CFormula& f = *p.gsat.formula;
        // Before the first try the state counts nothing yet.
        if (f.getNbIterations() > 0) p.fewestFalse = std::min(p.fewestFalse, f.nbFalseClauses());
        if (stopSignalled()) return true;
        if (p.flipLimit == 0) return false;
        const uint64_t done = f.getNbFlips();
        if (done >= p.flipLimit) return true;
        p.gsat.options->knobs.set(
            TRY_FLIPS, static_cast<double>(std::min<uint64_t>(static_cast<uint64_t>(p.perTry),
                                                              p.flipLimit - done)));
        return false;
    }
};

struct Pool {
    Pool(std::shared_ptr<const Problem> problem, const std::vector<WorkerConfig>& configs,
         uint64_t runs, RunLimits limits, const FinalCheck& check, RunsOutcome& out)
        : problem(std::move(problem)),
          configs(configs),
          runs(runs),
          limits(limits),
          check(check),
          out(out) {}
    std::shared_ptr<const Problem> problem;
    const std::vector<WorkerConfig>& configs;
    uint64_t runs;
    RunLimits limits;
    const FinalCheck& check;
    RunsOutcome& out;
    std::atomic<uint64_t> next{0};
    std::atomic<uint64_t> done{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;  // guards out.error and out.assignment, and `running`
    std::condition_variable finished;
    unsigned running = 0;
    size_t firstSolved = SIZE_MAX;  // index of the record whose assignment out holds

    void fail(const std::string& message) {
        std::lock_guard<std::mutex> lock(mutex);
        if (out.error.empty()) out.error = message;
        failed.store(true);
    }

    // One run: a fresh search with the configuration and the seed.
    void runOne(RunRecord& r) {
        Options options = optionsOf(configs[r.config]);
        options.hasSeed = true;
        options.seed = engineSeed(r.seed);
        options.nbWorkers = 1;
        GSAT gsat;
        gsat.setOptions(options);
        std::string failure;  // kept off the standard output
        if (!gsat.initialize(problem, &failure)) {
            fail("out of memory for the search state of a run");
            return;
        }
        RunPoll poll{gsat, limits.flips, options.knobs.tryFlips()};
        SingleSearch search;
        search.timeLimit = limits.seconds;
        search.stop = {&RunPoll::stop, &poll};
        const SingleResult result = searchAlone(gsat, search);
        const CFormula& f = *gsat.formula;
        r.solved = result.solved;
        r.seconds = GSAT::realTime() - result.startTime;
        r.flips = f.getNbFlips();
        r.tries = f.getNbIterations();
        r.fewestFalse = r.solved ? 0 : std::min(poll.fewestFalse, f.nbFalseClauses());
        if (r.solved && !check(f.fVars.data())) {
            fail("internal error: the assignment of configuration " + configs[r.config].name +
                 ", seed " + std::to_string(r.seed) + " leaves a clause false");
            r.solved = false;
            return;
        }
        // A run stopped by a signal is not a measurement.
        r.done = r.solved || !stopSignalled();
        if (!r.solved) return;
        const size_t index = static_cast<size_t>(&r - out.records.data());
        std::lock_guard<std::mutex> lock(mutex);
        if (index < firstSolved) {
            firstSolved = index;
            out.assignment.assign(f.fVars.data(), f.fVars.data() + f.nVars);
        }
    }

    void work() {
        const uint64_t total = runs * configs.size();
        for (uint64_t j; !failed.load() && !stopSignalled() && (j = next++) < total;) {
            runOne(out.records[j]);
            ++done;
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (--running == 0) finished.notify_all();
    }
};

// The run of rank ceil(p * n) among n, unsolved ones last (infinite).
double quantile(std::vector<double> solved, uint64_t total, double p) {
    std::sort(solved.begin(), solved.end());
    const uint64_t rank = static_cast<uint64_t>(std::ceil(p * static_cast<double>(total)));
    if (rank == 0 || rank > solved.size()) return std::numeric_limits<double>::infinity();
    return solved[rank - 1];
}

}  // namespace

RunsOutcome runSeeded(std::shared_ptr<const Problem> problem,
                      const std::vector<WorkerConfig>& configs, uint32_t firstSeed, uint64_t runs,
                      unsigned threads, RunLimits limits, const FinalCheck& check,
                      const std::function<void(uint64_t done)>& tick) {
    RunsOutcome out;
    for (size_t c = 0; c < configs.size(); ++c)
        for (uint64_t k = 0; k < runs; ++k) {
            RunRecord r;
            r.config = c;
            r.seed = static_cast<uint32_t>(firstSeed + k);
            out.records.push_back(r);
        }
    Pool pool(problem, configs, runs, limits, check, out);
    threads = static_cast<unsigned>(std::min<uint64_t>(threads, out.records.size()));
    std::vector<std::thread> workers;
    pool.running = threads;
    for (unsigned i = 0; i < threads; ++i) {
        try {
            workers.emplace_back(&Pool::work, &pool);
        } catch (const std::system_error& e) {
            pool.fail("cannot start worker thread " + std::to_string(i + 1) + " of " +
                      std::to_string(threads) + ": " + e.what());
            std::lock_guard<std::mutex> lock(pool.mutex);
            pool.running -= threads - i;
            break;
        }
    }
    {
        std::unique_lock<std::mutex> lock(pool.mutex);
        while (pool.running > 0) {
            if (!tick) {
                pool.finished.wait(lock);
            } else if (pool.finished.wait_for(lock, std::chrono::seconds(1)) ==
                           std::cv_status::timeout &&
                       pool.running > 0) {
                lock.unlock();
                tick(pool.done.load());
                lock.lock();
            }
        }
    }
    for (std::thread& t : workers) t.join();
    return out;
}

RunSummary summarize(const std::vector<RunRecord>& records, size_t config) {
    RunSummary s;
    std::vector<double> flips, seconds;
    for (const RunRecord& r : records) {
        if (r.config != config || !r.done) continue;
        ++s.total;
        if (!r.solved) continue;
        ++s.solved;
        flips.push_back(static_cast<double>(r.flips));
        seconds.push_back(r.seconds);
    }
    const double inf = std::numeric_limits<double>::infinity();
    s.medianFlips = quantile(flips, s.total, 0.5);
    s.p90Flips = quantile(flips, s.total, 0.9);
    s.medianSeconds = quantile(seconds, s.total, 0.5);
    s.p90Seconds = quantile(seconds, s.total, 0.9);
    s.meanFlips = flips.empty() ? inf : 0;
    s.meanSeconds = seconds.empty() ? inf : 0;
    for (double f : flips) s.meanFlips += f / static_cast<double>(flips.size());
    for (double t : seconds) s.meanSeconds += t / static_cast<double>(seconds.size());
    return s;
}

namespace {

std::string figure(double v, int decimals) {
    if (std::isinf(v)) return "inf";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    return buffer;
}

std::string ratio(double v, double best) {
    if (std::isinf(v) || std::isinf(best)) return "inf";
    return best > 0 ? figure(v / best, 2) : v > 0 ? "inf" : "1.00";
}

}  // namespace

std::vector<std::string> summaryLines(const std::vector<WorkerConfig>& configs,
                                      const std::vector<RunRecord>& records) {
    std::vector<RunSummary> summaries;
    double bestFlips = std::numeric_limits<double>::infinity(), bestSeconds = bestFlips;
    for (size_t c = 0; c < configs.size(); ++c) {
        summaries.push_back(summarize(records, c));
        bestFlips = std::min(bestFlips, summaries.back().medianFlips);
        bestSeconds = std::min(bestSeconds, summaries.back().medianSeconds);
    }
    std::vector<std::string> lines;
    for (size_t c = 0; c < configs.size(); ++c) {
        const RunSummary& s = summaries[c];
        const std::string name = "runs of " + configs[c].name + ": ";
        lines.push_back(name + "solved " + std::to_string(s.solved) + "/" +
                        std::to_string(s.total));
        lines.push_back(name + "flips median " + figure(s.medianFlips, 0) + ", p90 " +
                        figure(s.p90Flips, 0) + ", mean " + figure(s.meanFlips, 0) +
                        ", median/best " + ratio(s.medianFlips, bestFlips));
        lines.push_back(name + "seconds median " + figure(s.medianSeconds, 6) + ", p90 " +
                        figure(s.p90Seconds, 6) + ", mean " + figure(s.meanSeconds, 6) +
                        ", median/best " + ratio(s.medianSeconds, bestSeconds));
    }
    return lines;
}

const char kRunsTableHeader[] = "file\tconfiguration\tseed\tsolved\tflips\tseconds\tfewest_false";

bool writeRunsTable(std::FILE* f, const std::string& path, const std::string& fileName,
                    const std::vector<WorkerConfig>& configs, const std::vector<RunRecord>& records,
                    std::string& message) {
    std::fprintf(f, "%s\n", kRunsTableHeader);
    for (const RunRecord& r : records) {
        if (!r.done) continue;
        std::fprintf(f, "%s\t%s\t%u\t%d\t%llu\t%.6f\t%u\n", fileName.c_str(),
                     configs[r.config].name.c_str(), r.seed, r.solved ? 1 : 0,
                     static_cast<unsigned long long>(r.flips), r.seconds,
                     r.fewestFalse == UINT32_MAX ? 0u : r.fewestFalse);
    }
    const bool failed = std::ferror(f) != 0;
    const int savedErrno = errno;
    if (std::fclose(f) != 0 || failed) {
        message = "cannot write '" + path + "': " + std::strerror(failed ? savedErrno : errno);
        return false;
    }
    return true;
}
