#!/usr/bin/env python3
"""Summary of a bench/workers-bench.sh run table.

usage: workers_summary.py RUNS.tsv T

Per family (a file's name up to its first '-'), over the (file, seed) pairs
that some run solved: the median whole-process seconds of every label
(unsolved runs count as never finished), `best:ROW` the fastest of the T
one-worker runs of ROW for each pair, `each:ROW` all those one-worker runs,
and the ratios of every multi-worker label to t1 and to the fastest
yardstick of the family (the best row).
"""
import collections
import math
import sys


def median(values):
    v = sorted(values)
    if not v:
        return math.nan
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


def show(x):
    return "-" if math.isnan(x) else ("unsolved" if math.isinf(x) else "%.4g" % x)


def main():
    path, workers = sys.argv[1], int(sys.argv[2])
    # (family, (file, seed)) -> label -> [seconds]
    runs = collections.defaultdict(
        lambda: collections.defaultdict(lambda: collections.defaultdict(list)))
    solved_pairs = set()
    with open(path) as f:
        next(f)
        for line in f:
            file, label, _seed, solved, _flips, seconds, _search, first = line.rstrip("\n").split("\t")
            t = float(seconds) if solved == "1" else math.inf
            pair = (file, int(first))
            fam = runs[file.split("-")[0]][pair]
            if label.startswith("one:"):
                row = label[len("one:"):]
                fam["each:" + row].append(t)
                fam["best:" + row] = [min(fam["each:" + row])]
            else:
                fam[label].append(t)
            if t < math.inf:
                solved_pairs.add(pair)
    for family in sorted(runs):
        pairs = [p for p in runs[family] if p in solved_pairs]
        labels = collections.defaultdict(list)
        for p in pairs:
            for label, ts in runs[family][p].items():
                labels[label].extend(ts)
        med = {label: median(ts) for label, ts in labels.items()}
        solved = {label: sum(t < math.inf for t in ts) for label, ts in labels.items()}
        bests = [l for l in med if l.startswith("best:")]
        best = min(bests, key=lambda l: med[l]) if bests else None
        print("%s: %d pairs solved by some run (of %d)" % (family, len(pairs), len(runs[family])))
        print("  %-40s %9s %9s %8s %8s" % ("label", "solved", "median s", "/t1", "/" + (best or "-")))
        for label in sorted(med, key=lambda l: (l.split(":")[0], l)):
            r1 = med[label] / med["t1"] if "t1" in med and med["t1"] > 0 else math.nan
            rb = med[label] / med[best] if best and med[best] > 0 else math.nan
            print("  %-40s %9s %9s %8s %8s" % (label, "%d/%d" % (solved[label], len(labels[label])),
                                               show(med[label]), show(r1), show(rb)))


if __name__ == "__main__":
    main()
