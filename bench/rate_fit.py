#!/usr/bin/env python3
"""Flip rates from whole-process times (bench/cc-shapes-bench.sh).

    bench/rate_fit.py runs.tsv

Per family and solver, over the runs that report their flips (all of
gsat's, stopped by the time limit or not; CCAnr's solved ones): a
least-squares fit of
seconds = start + flips / rate, and the share of the runs' time the fitted
flips account for (flips / rate / seconds, summed); below 25% the runs are
mostly start-up and the rate is marked "~" (uncertain). For gsat, also its
own count: total flips / total search time. Ratio: gsat's fitted rate over
CCAnr's.
"""
import collections
import sys


def fit(points):
    """(start, seconds per flip) of the least-squares line, or None."""
    n = len(points)
    if n < 3:
        return None
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    sxx = sum((x - mx) ** 2 for x, _ in points)
    if sxx == 0:
        return None
    slope = sum((x - mx) * (y - my) for x, y in points) / sxx
    return my - slope * mx, slope


def main():
    rows = collections.defaultdict(list)
    search = collections.defaultdict(lambda: [0, 0.0])
    with open(sys.argv[1]) as f:
        header = f.readline()
        assert header.startswith("family\t")
        for line in f:
            family, _, solver, _, solved, flips, seconds, own = line.rstrip("\n").split("\t")
            if flips == "-":
                continue
            rows[(family, solver)].append((int(flips), float(seconds)))
            if own != "-":
                search[family][0] += int(flips)
                search[family][1] += float(own)
    families = sorted({fam for fam, _ in rows})
    print("family\tCCAnr runs\tCCAnr flips/s\tgsat runs\tgsat flips/s\tratio\tgsat own flips/s")
    for fam in families:
        cells = []
        rates = {}
        for solver in ("CCAnr", "ccswt"):
            pts = rows.get((fam, solver), [])
            line = fit(pts)
            if line is None or line[1] <= 0:
                cells += [str(len(pts)), "-"]
                continue
            rate = 1.0 / line[1]
            share = sum(x / rate for x, _ in pts) / sum(y for _, y in pts)
            rates[solver] = rate
            cells += [str(len(pts)), ("%.3g" % rate) + ("" if share >= 0.25 else " ~")]
        ratio = "%.2f" % (rates["ccswt"] / rates["CCAnr"]) if len(rates) == 2 else "-"
        flips, secs = search.get(fam, (0, 0.0))
        own = "%.3g" % (flips / secs) if secs > 0 else "-"
        print("\t".join([fam] + cells + [ratio, own]))


if __name__ == "__main__":
    main()
