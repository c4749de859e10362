#!/usr/bin/env python3
"""Checks and scores the runs of bench/maxsat-bench.sh (python3 standard library only).

    bench/maxsat_score.py check FILE OUTPUT
        The model a solver printed in OUTPUT, counted on the weighted formula
        FILE (either form): prints one tab-separated line
            status  reported  cost  check
        status: the s line's words (OPTIMUM, SATISFIABLE, UNSATISFIABLE,
        UNKNOWN) or "-"; reported: the cost of the last o line or "-"; cost:
        the model's cost recounted, "-" without a model; check: "ok" or the
        faults found, comma separated (hard-false N: the model falsifies N hard
        clauses; o-differs: the last o line is not the model's cost; short-v:
        the v line does not give every variable; bad-v: a v line that is
        neither 0/1 characters nor literals).

    bench/maxsat_score.py summary RUNS [--labels LABELS.tsv] [--by-file] [--limit S]
        The MaxSAT Evaluation's incomplete-track score per solver: the sum over
        files of (1 + best known cost) / (1 + cost found), 0 for a run without
        a model that checks (averaged over the seeds of a file); the best known
        cost is the least cost of a checked model in the table, or the optimum
        of LABELS (the shared folder's labels.tsv, by its file column) when
        lower. A run's claim of an optimum above the best known cost, and
        every failed check, are listed as faults. --by-file adds the table of
        costs per file ("x": no model that checks); with --limit, runs whose
        wall time passed S + 2 seconds are listed (a stalled machine).
"""
import collections
import sys


def read_wcnf(path):
    """(variables, [(weight or None for hard, [literals])]) of either form."""
    top, clauses, nvars, problem = None, [], 0, False
    head, lits = None, []
    with open(path) as f:
        for line in f:
            s = line.split()
            if not s or s[0].startswith("c"):
                continue
            if s[0] == "%":
                break
            if s[0] == "p":
                problem = True
                nvars = int(s[2])
                top = int(s[4]) if len(s) > 4 else None
                continue
            for t in s:
                if head is None:
                    head = t
                elif t == "0":
                    w = None if head == "h" else int(head)
                    if w is not None and problem and top is not None and w >= top:
                        w = None
                    clauses.append((w, lits))
                    head, lits = None, []
                else:
                    lits.append(int(t))
    if not problem:
        for _, lits in clauses:
            for x in lits:
                nvars = max(nvars, abs(x))
    return nvars, clauses


def parse_output(path):
    """(status, last o cost, model tokens or None) of a solver's output."""
    status, reported, tokens = "-", None, None
    with open(path, errors="replace") as f:
        for line in f:
            s = line.split()
            if not s:
                continue
            if s[0] == "s" and len(s) > 1:
                status = s[1]
            elif s[0] == "o" and len(s) > 1 and s[1].isdigit():
                reported = int(s[1])
            elif s[0] == "v":
                tokens = (tokens or []) + s[1:]
    return status, reported, tokens


def model_of(tokens, nvars):
    """Values by variable (index 0 unused) and the faults of the v lines."""
    value = [False] * (nvars + 1)
    if len(tokens) == 1 and tokens[0] and set(tokens[0]) <= {"0", "1"} and \
            not (nvars > 1 and len(tokens[0]) == 1 and tokens[0] == "1"):
        bits = tokens[0]
        for v in range(1, min(nvars, len(bits)) + 1):
            value[v] = bits[v - 1] == "1"
        return value, [] if len(bits) >= nvars else ["short-v"]
    seen = set()
    for t in tokens:
        try:
            x = int(t)
        except ValueError:
            return value, ["bad-v"]
        if x == 0:
            continue
        if abs(x) <= nvars:
            value[abs(x)] = x > 0
            seen.add(abs(x))
    return value, [] if len(seen) >= nvars else ["short-v"]


def check(formula, output):
    nvars, clauses = read_wcnf(formula)
    status, reported, tokens = parse_output(output)
    cost, faults = None, []
    if tokens is not None:
        value, faults = model_of(tokens, nvars)
        cost, hard_false = 0, 0
        for w, lits in clauses:
            if any((x > 0) == value[abs(x)] for x in lits):
                continue
            if w is None:
                hard_false += 1
            else:
                cost += w
        if hard_false:
            faults.append(f"hard-false {hard_false}")
        if reported is not None and reported != cost:
            faults.append("o-differs")
    print("\t".join([status, "-" if reported is None else str(reported),
                     "-" if cost is None else str(cost), ",".join(faults) or "ok"]))


def summary(runs, labels, by_file, limit):
    optimum = {}
    if labels:
        with open(labels) as f:
            header = f.readline().rstrip("\n").split("\t")
            col = header.index("optimum")
            for line in f:
                row = line.rstrip("\n").split("\t")
                if len(row) > col and row[col]:
                    optimum[row[0]] = int(row[col])
    rows = []
    with open(runs) as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            rows.append(dict(zip(header, line.rstrip("\n").split("\t"))))
    solvers = []
    for r in rows:
        if r["solver"] not in solvers:
            solvers.append(r["solver"])
    best = {}
    for r in rows:
        if r["check"] == "ok" and r["cost"] != "-":
            c = int(r["cost"])
            best[r["file"]] = min(best.get(r["file"], c), c)
    for file, opt in optimum.items():
        if file in best and opt < best[file]:
            best[file] = opt
    files = sorted({r["file"] for r in rows})
    score = collections.defaultdict(float)
    cell = collections.defaultdict(list)
    faults, late = [], []
    for file in files:
        for s in solvers:
            mine = [r for r in rows if r["file"] == file and r["solver"] == s]
            if not mine:
                continue
            total = 0.0
            for r in mine:
                ok = r["check"] == "ok" and r["cost"] != "-"
                if ok and file in best:
                    total += (1 + best[file]) / (1 + int(r["cost"]))
                if r["check"] != "ok":
                    faults.append(f"{s} seed {r['seed']} on {file}: {r['check']}")
                if r["status"] == "OPTIMUM" and file in best and \
                        (r["cost"] == "-" or int(r["cost"]) > best[file]):
                    faults.append(f"{s} seed {r['seed']} on {file}: OPTIMUM FOUND at cost "
                                  f"{r['cost']} above the best known {best[file]}")
                cell[(file, s)].append(r["cost"] if ok else "x")
                if limit is not None and float(r["seconds"]) > limit + 2:
                    late.append(f"{s} seed {r['seed']} on {file}: {r['seconds']} s")
            score[s] += total / len(mine)
    print(f"files: {len(files)}; best known: the least checked cost of the table"
          + (", or the optimum of the labels when lower" if labels else ""))
    print()
    print("| solver | score | files with a model | best known reached |")
    print("|---|---|---|---|")
    for s in solvers:
        modelled = sum(1 for f in files if any(c != "x" for c in cell[(f, s)]))
        reached = sum(1 for f in files if f in best and
                      any(c != "x" and int(c) == best[f] for c in cell[(f, s)]))
        print(f"| {s} | {score[s]:.3f} | {modelled} | {reached} |")
    if by_file:
        print()
        print("| file | best known | " + " | ".join(solvers) + " |")
        print("|---" * (len(solvers) + 2) + "|")
        for f in files:
            print(f"| {f} | {best.get(f, '-')} | " +
                  " | ".join(" ".join(cell[(f, s)]) or "-" for s in solvers) + " |")
    print()
    print("faults: " + ("none" if not faults else str(len(faults))))
    for line in faults:
        print("  " + line)
    if limit is not None:
        print(f"runs over {limit:g} + 2 s: " + ("none" if not late else str(len(late))))
        for line in late:
            print("  " + line)


def main():
    args = sys.argv[1:]
    if len(args) == 3 and args[0] == "check":
        check(args[1], args[2])
    elif len(args) >= 2 and args[0] == "summary":
        labels = None
        if "--labels" in args:
            labels = args[args.index("--labels") + 1]
        limit = float(args[args.index("--limit") + 1]) if "--limit" in args else None
        summary(args[1], labels, "--by-file" in args, limit)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
