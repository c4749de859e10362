/*
 * Makes every pairing of configuration and seed one record, lets worker threads fill the records
 * in, and turns the result into comment lines and a tab-separated table. runSeeded lays out all
 * records before any thread starts, and each worker then claims the next unclaimed index from a
 * shared counter, so a record has one writer and needs no lock. The calling thread waits,
 * reporting progress, until the count of running workers reaches zero, then joins them. summarize,
 * summaryLines and writeRunsTable work on the finished records and skip those not marked done.
 */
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
#include <new>
#include <system_error>
#include <thread>

namespace {

struct Pool {
    Pool(const gsatlib::Engine& engine, uint64_t runs, gsatlib::RunLimits limits, RunsOutcome& out)
        : engine(engine), runs(runs), limits(limits), out(out) {}
    const gsatlib::Engine& engine;
    uint64_t runs;
    gsatlib::RunLimits limits;
    RunsOutcome& out;
    // Next record index to hand out. It can end above the number of records, since each worker may
    // draw one index too many before it stops.
    std::atomic<uint64_t> next{0};
    std::atomic<uint64_t> done{0};
    // Keeps workers from claiming further records; a run already under way still goes to its end.
    std::atomic<bool> failed{false};
    std::atomic<bool> outOfMemory{false};
    std::mutex mutex;  // guards out.error and out.model, and `running`
    std::condition_variable finished;
    // Workers that have not yet finished. The waiting thread leaves its loop only when this is
    // zero.
    unsigned running = 0;
    size_t firstSolved = SIZE_MAX;  // index of the record whose model out holds

    // Keeps the first message only. Copying it can throw bad_alloc before the flag is set; in a
    // worker, the handler in work() sets the flag then.
    void fail(const std::string& message) {
        std::lock_guard<std::mutex> lock(mutex);
        if (out.error.empty()) out.error = message;
        failed.store(true);
    }

    // One run: a fresh search with the configuration and the seed.
    void runOne(RunRecord& r) {
        gsatlib::RunResult result = engine.run(r.config, r.seed, limits);
        // The record keeps done == false here, so summaries and the table leave it out.
        if (!result.error.empty()) {
            fail(result.error);
            return;
        }
        r.solved = result.solved;
        r.seconds = result.seconds;
        r.flips = result.flips;
        r.tries = result.tries;
        r.fewestFalse = result.fewestFalse;
        // A run a signal stopped is not a measurement.
        r.done = r.solved || !result.stopped;
        if (!r.solved) return;
        // The index comes from the record's address, which holds only because the vector is full
        // before the workers start and never reallocates while they run.
        const size_t index = static_cast<size_t>(&r - out.records.data());
        std::lock_guard<std::mutex> lock(mutex);
        // The lowest index wins, whatever order the runs finish in: if record 5 is solved first
        // its model is stored, record 2 then replaces it, and a later record 7 changes nothing.
        if (index < firstSolved) {
            firstSolved = index;
            out.model = std::move(result.model);
        }
    }

    void work() {
        const uint64_t total = out.records.size();
        // An exception must not leave the thread: memory refused stops every
        // worker, and the runs end with that error.
        try {
            // The stop checks come before next++, so a stopping worker does not claim a record it
            // will not run.
            for (uint64_t j; !failed.load() && !gsatlib::stopSignalled() && (j = next++) < total;) {
                runOne(out.records[j]);
                ++done;
            }
        } catch (const std::bad_alloc&) {
            outOfMemory.store(true);
            failed.store(true);
        }
        // Reached after an exception too, as a worker that skipped this decrement would leave
        // runSeeded waiting forever.
        std::lock_guard<std::mutex> lock(mutex);
        if (--running == 0) finished.notify_all();
    }
};

// The run of rank ceil(p * n) among n, unsolved ones last (infinite).
double quantile(std::vector<double> solved, uint64_t total, double p) {
    std::sort(solved.begin(), solved.end());
    const uint64_t rank = static_cast<uint64_t>(std::ceil(p * static_cast<double>(total)));
    // With 5 runs of which 3 are solved, p = 0.5 gives rank ceil(2.5) = 3, the slowest solved run,
    // while p = 0.9 gives rank 5, beyond the solved ones, so infinity. Rank 0 arises when there
    // are no runs.
    if (rank == 0 || rank > solved.size()) return std::numeric_limits<double>::infinity();
    return solved[rank - 1];
}

}  // namespace

RunsOutcome runSeeded(const gsatlib::Engine& engine, uint64_t firstSeed, uint64_t runs,
                      unsigned threads, gsatlib::RunLimits limits,
                      const std::function<void(uint64_t done)>& tick) {
    RunsOutcome out;
    const size_t configs = engine.candidates().size();
    try {
        out.records.reserve(configs * runs);
    } catch (const std::bad_alloc&) {
        out.error = "out of memory while allocating the runs";
        return out;
    }
    // Record c * runs + k holds configuration c and seed firstSeed + k, so "first solved" means
    // the earliest configuration, then the lowest seed.
    for (size_t c = 0; c < configs; ++c)
        for (uint64_t k = 0; k < runs; ++k) {
            RunRecord r;
            r.config = c;
            r.seed = firstSeed + k;
            out.records.push_back(r);
        }
    Pool pool(engine, runs, limits, out);
    // No more threads than records; with no records none start and the wait below ends at once.
    threads = static_cast<unsigned>(std::min<uint64_t>(threads, out.records.size()));
    std::vector<std::thread> workers;
    workers.reserve(threads);
    // Set to the full count before any thread starts, since a quick worker could otherwise
    // decrement it from zero and wrap around.
    pool.running = threads;
    for (unsigned i = 0; i < threads; ++i) {
        std::string refused;
        if (startWorker(workers, refused, &Pool::work, &pool)) continue;
        {
            std::lock_guard<std::mutex> lock(pool.mutex);
            // Takes off the workers that will never start: with 4 wanted and i = 2 refused, 2 are
            // subtracted and the 2 already started remain to be waited for.
            pool.running -= threads - i;
        }
        // Set before the message is built, because building it may throw and the started workers
        // must stop either way.
        pool.failed.store(true);
        try {
            pool.fail("cannot start worker thread " + std::to_string(i + 1) + " of " +
                      std::to_string(threads) + ": " + refused);
        } catch (const std::bad_alloc&) {
            pool.outOfMemory.store(true);
        }
        break;
    }
    {
        std::unique_lock<std::mutex> lock(pool.mutex);
        // Checked again after each wake-up, since a condition variable may wake without a
        // notification.
        while (pool.running > 0) {
            if (!tick) {
                pool.finished.wait(lock);
            } else if (pool.finished.wait_for(lock, std::chrono::seconds(1)) ==
                           std::cv_status::timeout &&
                       pool.running > 0) {
                // Released during tick so that workers can store a model or sign off while it
                // prints.
                lock.unlock();
                try {
                    tick(pool.done.load());
                } catch (const std::bad_alloc&) {
                    // The workers are still running: they stop, then the runs end.
                    pool.outOfMemory.store(true);
                    pool.failed.store(true);
                }
                lock.lock();
            }
        }
    }
    // Joined before pool and its mutex are destroyed. From here on, out is read without the lock.
    for (std::thread& t : workers) t.join();
    if (pool.outOfMemory.load() && out.error.empty()) out.error = "out of memory while searching";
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
    // Flips and seconds are sorted separately, so the two medians may come from different runs.
    s.medianFlips = quantile(flips, s.total, 0.5);
    s.p90Flips = quantile(flips, s.total, 0.9);
    s.medianSeconds = quantile(seconds, s.total, 0.5);
    s.p90Seconds = quantile(seconds, s.total, 0.9);
    // Starts at zero only when there are solved runs to average; infinity otherwise.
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
    // A best of zero cannot be divided by: a zero median then counts as equal to it, a larger one
    // as infinitely worse. Otherwise 300 against a best of 200 gives 1.50.
    return best > 0 ? figure(v / best, 2) : v > 0 ? "inf" : "1.00";
}

}  // namespace

std::vector<std::string> summaryLines(const std::vector<std::string>& configs,
                                      const std::vector<RunRecord>& records) {
    std::vector<RunSummary> summaries;
    double bestFlips = std::numeric_limits<double>::infinity(), bestSeconds = bestFlips;
    // Every summary is made before any line, since each ratio needs the lowest median of them all.
    for (size_t c = 0; c < configs.size(); ++c) {
        summaries.push_back(summarize(records, c));
        bestFlips = std::min(bestFlips, summaries.back().medianFlips);
        bestSeconds = std::min(bestSeconds, summaries.back().medianSeconds);
    }
    std::vector<std::string> lines;
    for (size_t c = 0; c < configs.size(); ++c) {
        const RunSummary& s = summaries[c];
        const std::string name = "runs of " + configs[c] + ": ";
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

bool closeTable(std::FILE* f, const std::string& path, std::string& message) {
    // The error flag and errno are read first, because fclose ends the stream and may change
    // errno. The stream is closed whatever the outcome.
    const bool failed = std::ferror(f) != 0;
    const int savedErrno = errno;
    if (std::fclose(f) != 0 || failed) {
        message = "cannot write '" + path + "': " + std::strerror(failed ? savedErrno : errno);
        return false;
    }
    return true;
}

// Has external linkage despite const, through the extern declaration in GsatRuns.h. The column
// order must match the row format in writeRunsTable.
const char kRunsTableHeader[] = "file\tconfiguration\tseed\tsolved\tflips\tseconds\tfewest_false";

bool writeRunsTable(std::FILE* f, const std::string& path, const std::string& fileName,
                    const std::vector<std::string>& configs, const std::vector<RunRecord>& records,
                    std::string& message) {
    // The results of fprintf are not checked one by one: a failed write leaves the stream's error
    // flag set, which closeTable tests.
    std::fprintf(f, "%s\n", kRunsTableHeader);
    for (const RunRecord& r : records) {
        if (!r.done) continue;
        // A fewestFalse still at its UINT32_MAX default is written as 0.
        std::fprintf(f, "%s\t%s\t%llu\t%d\t%llu\t%.6f\t%u\n", fileName.c_str(),
                     configs[r.config].c_str(), static_cast<unsigned long long>(r.seed),
                     r.solved ? 1 : 0, static_cast<unsigned long long>(r.flips), r.seconds,
                     r.fewestFalse == UINT32_MAX ? 0u : r.fewestFalse);
    }
    return closeTable(f, path, message);
}
