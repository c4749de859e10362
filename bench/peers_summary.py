#!/usr/bin/env python3
"""Summary of a results table (bench/peers-bench.sh, bench/noise-tune.sh).

    bench/peers_summary.py runs.tsv [--by-file]

Per family (the file's directory; for generated files named kK-nN-mM-S.cnf
and files without a directory, the name up to its last '-') and
configuration: runs solved, median and 90th percentile of
seconds and of flips (unsolved runs count as above every solved one: "-"
when the quantile falls on them), and the median's ratio to the best peer's
median in the family (configurations named gsat:... are ours, the others
peers; below 1: faster than every peer). Files that no run solved (or
refuted) are left out. --by-file gives one group per file instead.
"""
import collections
import math
import os
import re
import sys


def family(path, by_file):
    if by_file:
        return os.path.basename(path)
    name = os.path.basename(path)
    parent = os.path.basename(os.path.dirname(path))
    if parent and not re.match(r"k\d+-n\d+-m\d+-", name):
        return parent
    return name.rsplit("-", 1)[0]


def quantile(values, count, q):
    """The q-quantile of `count` runs of which `values` (sorted) were solved."""
    k = max(1, math.ceil(q * count))
    return values[k - 1] if k <= len(values) else None


def main():
    by_file = "--by-file" in sys.argv
    path = [a for a in sys.argv[1:] if not a.startswith("--")][0]
    with open(path) as f:
        rows = [line.rstrip("\n").split("\t") for line in f][1:]
    solved_files = {r[0] for r in rows if r[3] in ("yes", "unsat")}
    groups = collections.defaultdict(list)
    for r in rows:
        if r[0] in solved_files:
            groups[(family(r[0], by_file), r[1])].append(r)
    stats = {}
    for key, runs in groups.items():
        ok = [r for r in runs if r[3] in ("yes", "unsat")]
        secs = sorted(float(r[5]) for r in ok)
        flips = sorted(int(r[4]) for r in ok if r[4] not in ("-", ""))
        stats[key] = (len(ok), len(runs), quantile(secs, len(runs), 0.5),
                      quantile(secs, len(runs), 0.9),
                      quantile(flips, len(runs), 0.5) if len(flips) == len(ok) else None)
    best = {}
    for (fam, conf), s in stats.items():
        if not conf.startswith("gsat:") and s[2] is not None:
            best[fam] = min(best.get(fam, s[2]), s[2])
    fmt = lambda x: "-" if x is None else ("%.4f" % x if isinstance(x, float) else str(x))
    print("family\tconfiguration\tsolved\tmedian s\tp90 s\tmedian flips\tratio to best peer")
    for (fam, conf) in sorted(stats):
        n_ok, n, med, p90, mflips = stats[(fam, conf)]
        ratio = "-" if med is None or fam not in best else "%.2f" % (med / best[fam])
        print("\t".join([fam, conf, "%d/%d" % (n_ok, n), fmt(med), fmt(p90), fmt(mflips), ratio]))


main()
