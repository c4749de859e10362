// solve_bench: time to solution on the satisfiable SATLIB uf250-1065 files.
//
// For each heuristic (default 5, 7, 8), each file and each seed, one seeded
// formula runs one long try (a drawn fill, then up to 2,000,000,000 flips, as
// `gsat-sequential --heuristic H --flip_max 2000000000 --seed S` does) until
// the formula is satisfied or a cap stops it (by default 1 s or 50,000,000
// flips, whichever comes first, through the stop poll). Only the search is
// timed (steady_clock around startGSAT), not the load.
//
// usage: solve_bench [options] [DIR]
//   DIR                 the benchmark root holding uf250-1065/ (default:
//                       <project root>/../shared/bench)
//   --heuristics LIST   comma-separated heuristics (default 5,7,8)
//   --seeds N           seeds 1..N (default 5)
//   --files N           the first N files uf250-01 .. (default 20)
//   --cap-ms MS         time cap per run in milliseconds (default 1000)
//   --cap-flips N       flip cap per run (default 50000000)
//   --repeat R          run each (file, seed) R times and keep the median
//                       time (the flips are the same every time; default 1)
//   --per-file H        print per-file medians for heuristic H (default 7)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CFormulaTestAccess.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    std::string dir = GSAT_SOURCE_ROOT "/../shared/bench";
    std::vector<int> heuristics{5, 7, 8};
    int seeds = 5;
    int files = 20;
    double capMs = 1000.0;
    uint64_t capFlips = 50000000;
    int repeat = 1;
    int perFile = 7;
};

struct Run {
    bool solved = false;
    uint64_t flips = 0;  // flips made (to the solution, or until stopped)
    double ms = 0.0;     // search wall time
};

// What the stop poll reads: the formula's flip counter and the deadline.
struct Cap {
    const CFormula* formula;
    uint64_t flipLimit;
    Clock::time_point deadline;
};

bool capReached(void* context) {
    const Cap* cap = static_cast<const Cap*>(context);
    return cap->formula->getNbFlips() >= cap->flipLimit || Clock::now() >= cap->deadline;
}

// SATLIB's naming: uf250-01 .. uf250-09, then uf250-010 .. uf250-020.
std::string fileName(int k) {
    return "uf250-0" + std::to_string(k) + ".cnf";
}

bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

Run runOnce(const std::string& text, uint32_t seed, int heuristic, const Settings& settings) {
    auto f = formulaFromText(text, seed);
    const uint64_t before = f->getNbFlips();
    const Clock::time_point start = Clock::now();
    Cap cap{f.get(), before + settings.capFlips,
            start + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double, std::milli>(settings.capMs))};
    f->setStopPoll({&capReached, &cap});
    const bool solved = f->startGSAT(1, 2000000000, -1, heuristic);
    const Clock::time_point stop = Clock::now();
    Run r;
    r.solved = solved && !f->wasStopped();
    r.flips = f->getNbFlips() - before;
    r.ms = std::chrono::duration<double, std::milli>(stop - start).count();
    return r;
}

// One sample of a distribution: its value, and whether a cap stands for it.
struct Sample {
    double value;
    bool capped;
    bool operator<(const Sample& o) const {
        return value < o.value || (value == o.value && !capped && o.capped);
    }
};

// Median (mean of the two middle values for an even count) and the
// nearest-rank 90th percentile; `capped` tells that a capped sample enters.
struct Summary {
    double median = 0, p90 = 0, max = 0;
    bool medianCapped = false, p90Capped = false, maxCapped = false;
};

Summary summarise(std::vector<Sample> v) {
    Summary s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    if (n % 2 == 1) {
        s.median = v[n / 2].value;
        s.medianCapped = v[n / 2].capped;
    } else {
        s.median = (v[n / 2 - 1].value + v[n / 2].value) / 2;
        s.medianCapped = v[n / 2 - 1].capped || v[n / 2].capped;
    }
    size_t rank = static_cast<size_t>(std::ceil(0.9 * static_cast<double>(n)));
    if (rank == 0) rank = 1;
    s.p90 = v[rank - 1].value;
    s.p90Capped = v[rank - 1].capped;
    s.max = v.back().value;
    s.maxCapped = v.back().capped;
    return s;
}

std::string shown(double value, bool capped, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%.*f", capped ? ">=" : "", decimals, value);
    return buffer;
}

bool parseArguments(int argc, char** argv, Settings& s) {
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        auto value = [&](const char* name) -> const char* {
            if (k + 1 >= argc) {
                std::fprintf(stderr, "solve_bench: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++k];
        };
        if (a == "--heuristics") {
            s.heuristics.clear();
            std::stringstream list(value("--heuristics"));
            std::string item;
            while (std::getline(list, item, ',')) s.heuristics.push_back(std::atoi(item.c_str()));
        } else if (a == "--seeds") {
            s.seeds = std::atoi(value("--seeds"));
        } else if (a == "--files") {
            s.files = std::atoi(value("--files"));
        } else if (a == "--cap-ms") {
            s.capMs = std::atof(value("--cap-ms"));
        } else if (a == "--cap-flips") {
            s.capFlips = std::strtoull(value("--cap-flips"), nullptr, 10);
        } else if (a == "--repeat") {
            s.repeat = std::max(1, std::atoi(value("--repeat")));
        } else if (a == "--per-file") {
            s.perFile = std::atoi(value("--per-file"));
        } else if (a == "-h" || a == "--help") {
            return false;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "solve_bench: unknown option %s\n", a.c_str());
            return false;
        } else {
            s.dir = a;
        }
    }
    return s.seeds >= 1 && s.files >= 1 && s.files <= 20 && s.capMs > 0 && s.capFlips > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!parseArguments(argc, argv, settings)) {
        std::fprintf(
            stderr,
            "usage: solve_bench [--heuristics 5,7,8] [--seeds 5] [--files 20] [--cap-ms 1000]\n"
            "                   [--cap-flips 50000000] [--repeat 1] [--per-file 7] [DIR]\n");
        return 2;
    }
    std::vector<std::string> names, texts;
    for (int k = 1; k <= settings.files; ++k) {
        std::string text;
        const std::string path = settings.dir + "/uf250-1065/" + fileName(k);
        if (!readFile(path, text)) {
            std::fprintf(stderr, "solve_bench: cannot read %s\n", path.c_str());
            return 2;
        }
        names.push_back(fileName(k));
        texts.push_back(std::move(text));
    }

    std::printf(
        "# solve_bench: %zu uf250-1065 files x seeds 1..%d, one try of up to 2000000000 flips,\n"
        "# fill drawn; cap %.0f ms or %llu flips per run (stop polled by work).\n"
        "# Unsolved runs count as the cap (flip cap and time cap); a percentile\n"
        "# that falls on a capped run is shown as '>=cap'. Times: search only, %d run(s)\n"
        "# per (file, seed), median kept.\n",
        names.size(), settings.seeds, settings.capMs,
        static_cast<unsigned long long>(settings.capFlips), settings.repeat);
    std::printf("%-4s %8s %13s %13s %13s %11s %11s %11s %9s\n", "h", "solved", "median flips",
                "p90 flips", "max flips", "median ms", "p90 ms", "max ms", "Mflips/s");

    bool anomaly = false;
    std::vector<std::vector<Run>> perFileRuns;  // for settings.perFile
    for (int h : settings.heuristics) {
        std::vector<Sample> flips, ms;
        std::vector<std::vector<Run>> byFile(names.size());
        int solved = 0;
        uint64_t totalFlips = 0;
        double totalMs = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            for (int seed = 1; seed <= settings.seeds; ++seed) {
                std::vector<Run> runs;
                for (int r = 0; r < settings.repeat; ++r)
                    runs.push_back(runOnce(texts[i], static_cast<uint32_t>(seed), h, settings));
                for (const Run& r : runs)
                    if (r.solved && (!runs[0].solved || r.flips != runs[0].flips)) {
                        std::fprintf(stderr,
                                     "solve_bench: h%d %s seed %d: a repeat gave %llu flips, the "
                                     "first %llu\n",
                                     h, names[i].c_str(), seed,
                                     static_cast<unsigned long long>(r.flips),
                                     static_cast<unsigned long long>(runs[0].flips));
                        anomaly = true;
                    }
                std::vector<double> times;
                for (const Run& r : runs) times.push_back(r.ms);
                std::sort(times.begin(), times.end());
                Run run = runs[0];
                run.ms = times[times.size() / 2];
                totalFlips += run.flips;
                totalMs += run.ms;
                if (run.solved) {
                    ++solved;
                    flips.push_back({static_cast<double>(run.flips), false});
                    ms.push_back({run.ms, false});
                } else {
                    flips.push_back({static_cast<double>(settings.capFlips), true});
                    ms.push_back({settings.capMs, true});
                }
                byFile[i].push_back(run);
            }
        }
        const Summary f = summarise(flips), t = summarise(ms);
        char count[32];
        std::snprintf(count, sizeof count, "%d/%zu", solved, flips.size());
        std::printf("%-4d %8s %13s %13s %13s %11s %11s %11s %9.2f\n", h, count,
                    shown(f.median, f.medianCapped, 0).c_str(),
                    shown(f.p90, f.p90Capped, 0).c_str(), shown(f.max, f.maxCapped, 0).c_str(),
                    shown(t.median, t.medianCapped, 3).c_str(),
                    shown(t.p90, t.p90Capped, 3).c_str(), shown(t.max, t.maxCapped, 3).c_str(),
                    totalMs > 0 ? static_cast<double>(totalFlips) / totalMs / 1000.0 : 0.0);
        std::fflush(stdout);
        if (h == settings.perFile) perFileRuns = byFile;
    }

    if (!perFileRuns.empty()) {
        struct FileRow {
            size_t index;
            Summary flips, ms;
            int solved;
        };
        std::vector<FileRow> rows;
        for (size_t i = 0; i < names.size(); ++i) {
            std::vector<Sample> fl, tm;
            int solved = 0;
            for (const Run& r : perFileRuns[i]) {
                solved += r.solved ? 1 : 0;
                fl.push_back({r.solved ? static_cast<double>(r.flips)
                                       : static_cast<double>(settings.capFlips),
                              !r.solved});
                tm.push_back({r.solved ? r.ms : settings.capMs, !r.solved});
            }
            rows.push_back({i, summarise(fl), summarise(tm), solved});
        }
        std::vector<FileRow> ranked = rows;
        std::stable_sort(ranked.begin(), ranked.end(), [](const FileRow& a, const FileRow& b) {
            return a.flips.median > b.flips.median;
        });
        const size_t half = ranked.size() / 2;
        std::vector<bool> harder(names.size(), false);
        for (size_t k = 0; k < half; ++k) harder[ranked[k].index] = true;

        std::printf(
            "\n# per file, heuristic %d, over seeds 1..%d (sorted by median flips, hardest "
            "first)\n",
            settings.perFile, settings.seeds);
        std::printf("%-16s %7s %14s %12s %8s\n", "file", "solved", "median flips", "median ms",
                    "half");
        for (const FileRow& r : ranked) {
            char count[32];
            std::snprintf(count, sizeof count, "%d/%d", r.solved, settings.seeds);
            std::printf("%-16s %7s %14s %12s %8s\n", names[r.index].c_str(), count,
                        shown(r.flips.median, r.flips.medianCapped, 0).c_str(),
                        shown(r.ms.median, r.ms.medianCapped, 3).c_str(),
                        harder[r.index] ? "harder" : "easier");
        }
        // One line for scripts: the harder half, in file order.
        std::printf("harder-half:");
        for (size_t i = 0; i < names.size(); ++i)
            if (harder[i]) std::printf(" %s", names[i].c_str());
        std::printf("\n");
    }
    return anomaly ? 1 : 0;
}
