#!/usr/bin/env python3
"""Summary of a bench/workers-bench.sh run table.

usage: workers_summary.py RUNS.tsv T

Per family (a file's name up to its first '-'), over the (file, seed) pairs
that some run solved: the median whole-process seconds of every label
(unsolved runs count as never finished), `best:ROW` the fastest of the T
one-worker runs of ROW for each pair, `each:ROW` all those one-worker runs,
the races the one-worker runs' search times predict (sim:first-row, every
worker on the first row of ROWS; sim:in-turn, the rows in turn over the
workers: worker k of a race of first seed S makes the search of the
one-worker run of seed S + k), and the ratios of every label to t1 and to
the fastest yardstick of the family (the best row).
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


def p90(values):
    # The run of rank ceil(0.9 n), unsolved runs above every solved one.
    v = sorted(values)
    return v[math.ceil(0.9 * len(v)) - 1] if v else math.nan


def show(x):
    return "-" if math.isnan(x) else ("unsolved" if math.isinf(x) else "%.4g" % x)


def main():
    path, workers = sys.argv[1], int(sys.argv[2])
    # (family, (file, seed)) -> label -> [seconds]
    runs = collections.defaultdict(
        lambda: collections.defaultdict(lambda: collections.defaultdict(list)))
    solved_pairs = set()
    order = []  # the rows in the order they ran (the chooser's, as given)
    search_of = collections.defaultdict(lambda: collections.defaultdict(dict))
    with open(path) as f:
        next(f)
        for line in f:
            file, label, seed, solved, _flips, seconds, search, first = line.rstrip("\n").split("\t")
            t = float(seconds) if solved == "1" else math.inf
            pair = (file, int(first))
            fam = runs[file.split("-")[0]][pair]
            if label.startswith("one:"):
                row = label[len("one:"):]
                fam["each:" + row].append(t)
                fam["best:" + row] = [min(fam["each:" + row])]
                if row not in order:
                    order.append(row)
                searched = float(search) if solved == "1" and search != "-" else math.inf
                search_of[pair][row][int(seed) - int(first)] = searched
            else:
                fam[label].append(t)
            if t < math.inf:
                solved_pairs.add(pair)
    # The races the one-worker runs predict from their search times: worker
    # k of a T-worker race makes the search of the one-worker run of seed
    # S + k, so a race ends at the fastest of its workers' searches.
    # sim:first-row has every worker on the first row, sim:in-turn worker k on
    # row k mod R (R the rows run), as the four-row portfolio spreads them;
    # -t2 and -t3: the same with the first 2 or 3 workers.
    for pair, rows in search_of.items():
        fam = runs[pair[0].split("-")[0]][pair]
        if len(rows) != len(order) or any(len(rows[r]) != workers for r in order):
            continue
        # The first row on all workers but the last one or two, which take
        # the next rows.
        for others in (1, 2):
            spread = [0] * (workers - others) + list(range(1, others + 1))
            if len(order) > others:
                fam["sim:first-row-but-%d" % others].append(
                    min(rows[order[spread[k]]][k] for k in range(workers)))
        # Worker 0 on the first row (as gsat -t 1), the others on another.
        for other in order[1:]:
            fam["sim:then-" + other].append(
                min([rows[order[0]][0]] + [rows[other][k] for k in range(1, workers)]))
        for t in sorted({2, 3, workers}):
            if t > workers:
                continue
            tag = "" if t == workers else "-t%d" % t
            fam["sim:first-row" + tag].append(min(rows[order[0]][k] for k in range(t)))
            fam["sim:in-turn" + tag].append(min(rows[order[k % len(order)]][k] for k in range(t)))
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
        print("  %-40s %9s %9s %9s %8s %8s" % ("label", "solved", "median s", "p90 s", "/t1",
                                               "/" + (best or "-")))
        for label in sorted(med, key=lambda l: (l.split(":")[0], l)):
            r1 = med[label] / med["t1"] if "t1" in med and med["t1"] > 0 else math.nan
            rb = med[label] / med[best] if best and med[best] > 0 else math.nan
            print("  %-40s %9s %9s %9s %8s %8s" % (label, "%d/%d" % (solved[label], len(labels[label])),
                                                   show(med[label]), show(p90(labels[label])),
                                                   show(r1), show(rb)))


if __name__ == "__main__":
    main()
