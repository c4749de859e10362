#!/usr/bin/env python3
"""Runs gsat on every file of the MaxSAT set kept beside the project and
checks each answer (python3 standard library only).

  bench/maxsat-sweep.py [--gsat PATH] [--set DIR] [--time-limit S]
                        [--one-cpu CPU] [--cpus LIST] [--dirs edge,mse,reduced]

Each file of the set's folders (default edge, mse, reduced) is given to gsat
four ways: the file, a gzip copy, the file on the standard input and the gzip
copy on the standard input; each with -t 1 pinned to one CPU and with all
threads (gsat's default: the CPUs it may use) pinned to the CPUs given, both
with --time-limit. Every run must end without a crash, with exactly one s
line and the exit status that line has (30 OPTIMUM FOUND, 10 SATISFIABLE, 20
UNSATISFIABLE, 0 UNKNOWN); a v line, recounted here on the file as read by
this script's own reading of both WCNF forms, must satisfy every hard clause
and cost exactly the last o line; OPTIMUM FOUND must be the optimum that
labels.tsv gives (where it gives one), and UNSATISFIABLE only where its
complete solver found the hard clauses unsatisfiable. Prints one line per
file and run kind, then the failures; the exit status is 1 when any.
"""
import argparse
import gzip
import os
import subprocess
import sys
import tempfile

STATUS = {"OPTIMUM FOUND": 30, "SATISFIABLE": 10, "UNSATISFIABLE": 20, "UNKNOWN": 0}


def read_wcnf(data):
    """(nvars, [(weight or None for hard, [lits])]) of WCNF text, either form."""
    top, nvars, clauses = None, 0, []
    open_clause = None
    for raw in data.replace(b"\r\n", b"\n").replace(b"\r", b"\n").split(b"\n"):
        line = raw.decode("latin-1")
        if line.startswith("c"):
            continue
        if line.startswith("%"):
            break
        if line.startswith("p"):
            s = line.split()
            nvars = int(s[2])
            top = int(s[4]) if len(s) > 4 else None
            continue
        for tok in line.split():
            if open_clause is None:
                if tok == "h":
                    w = None
                else:
                    w = int(tok)
                    if top is not None and w >= top:
                        w = None
                open_clause = (w, [])
                continue
            v = int(tok)
            if v == 0:
                clauses.append(open_clause)
                open_clause = None
            else:
                open_clause[1].append(v)
                nvars = max(nvars, abs(v))
    if open_clause is not None:
        clauses.append(open_clause)
    return nvars, clauses


def cost_of(clauses, bits):
    """(cost, hard clauses falsified) of the model given as 0/1 characters."""
    cost, hard_false = 0, 0
    for w, lits in clauses:
        sat = False
        for l in lits:
            v = abs(l)
            if v <= len(bits) and (bits[v - 1] == "1") == (l > 0):
                sat = True
                break
        if not sat:
            if w is None:
                hard_false += 1
            else:
                cost += w
    return cost, hard_false


def labels_of(path):
    out = {}
    with open(path) as f:
        head = f.readline().rstrip("\n").split("\t")
        for line in f:
            row = dict(zip(head, line.rstrip("\n").split("\t")))
            out[row["file"]] = row
    return out


def check(run, text_clauses, nvars, label):
    """The failures of one run, as words."""
    rc, out, err = run
    bad = []
    if rc < 0:
        return ["ended by signal %d" % -rc]
    o_lines = [l[2:].strip() for l in out.splitlines() if l.startswith("o ")]
    s_lines = [l[2:].strip() for l in out.splitlines() if l.startswith("s ")]
    v_lines = [l[2:].strip() for l in out.splitlines() if l.startswith("v ")]
    if len(s_lines) != 1:
        return ["%d s lines (status %d): %s" % (len(s_lines), rc, err.strip()[:200])]
    status = s_lines[0]
    if STATUS.get(status) != rc:
        bad.append("s %s with exit status %d" % (status, rc))
    if status in ("OPTIMUM FOUND", "SATISFIABLE"):
        if len(v_lines) != 1:
            bad.append("%d v lines" % len(v_lines))
        elif not o_lines:
            bad.append("a model without an o line")
        else:
            bits = v_lines[0]
            if len(bits) != nvars or set(bits) - {"0", "1"}:
                bad.append("v line of %d characters for %d variables" % (len(bits), nvars))
            cost, hard_false = cost_of(text_clauses, bits)
            if hard_false:
                bad.append("the model falsifies %d hard clauses" % hard_false)
            if str(cost) != o_lines[-1]:
                bad.append("the model costs %d, the last o line says %s" % (cost, o_lines[-1]))
            if [int(c) for c in o_lines] != sorted((int(c) for c in o_lines), reverse=True):
                bad.append("o lines that do not decrease")
    optimum = label.get("optimum", "")
    if status == "OPTIMUM FOUND" and optimum and o_lines and o_lines[-1] != optimum:
        bad.append("OPTIMUM FOUND %s, the optimum is %s" % (o_lines[-1], optimum))
    if status == "UNSATISFIABLE" and label.get("openwbo_status") != "hard-unsat":
        bad.append("UNSATISFIABLE where the hard clauses are satisfiable")
    if status != "UNSATISFIABLE" and label.get("openwbo_status") == "hard-unsat":
        bad.append("s %s where the hard clauses are unsatisfiable" % status)
    return bad


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    ap = argparse.ArgumentParser()
    ap.add_argument("--gsat", default=os.path.join(root, "build/release/gsat"))
    ap.add_argument("--set", default=os.path.join(root, "../shared/bench-maxsat"))
    ap.add_argument("--time-limit", default="1")
    allowed = sorted(os.sched_getaffinity(0))
    ap.add_argument("--one-cpu", default=str(allowed[-1]))
    ap.add_argument("--cpus", default=",".join(str(c) for c in allowed))
    ap.add_argument("--dirs", default="edge,mse,reduced")
    a = ap.parse_args()
    labels = labels_of(os.path.join(a.set, "labels.tsv"))
    failures = []
    runs = 0
    tmp = tempfile.mkdtemp(prefix="maxsat-sweep.")
    shown_gsat = os.path.relpath(a.gsat, root) if a.gsat.startswith(root + os.sep) else "gsat"
    print("# %s, --time-limit=%s; -t 1 on CPU %s, all threads on CPUs %s"
          % (shown_gsat, a.time_limit, a.one_cpu, a.cpus))
    print("%-58s %-6s %-52s" % ("file", "run", "s line / last o line of: file gz stdin stdin-gz"))
    try:
        for d in a.dirs.split(","):
            for name in sorted(os.listdir(os.path.join(a.set, d))):
                if not name.endswith(".wcnf"):
                    continue
                rel = d + "/" + name
                path = os.path.join(a.set, rel)
                with open(path, "rb") as f:
                    data = f.read()
                nvars, clauses = read_wcnf(data)
                gz = os.path.join(tmp, name + ".gz")
                with open(gz, "wb") as f:
                    f.write(gzip.compress(data))
                label = labels.get(rel, {})
                for kind, cpus, extra in (("t1", a.one_cpu, ["-t", "1"]), ("all", a.cpus, [])):
                    shown = []
                    for form, arg, stdin in (("file", path, None), ("gz", gz, None),
                                             ("stdin", "-", path), ("stdin-gz", "-", gz)):
                        cmd = ["taskset", "-c", cpus, a.gsat, "--time-limit=" + a.time_limit] + extra + [arg]
                        inp = open(stdin, "rb") if stdin else subprocess.DEVNULL
                        try:
                            p = subprocess.run(cmd, stdin=inp, capture_output=True, timeout=60)
                        finally:
                            if stdin:
                                inp.close()
                        out = p.stdout.decode("latin-1")
                        run = (p.returncode, out, p.stderr.decode("latin-1"))
                        runs += 1
                        for b in check(run, clauses, nvars, label):
                            failures.append("%s %s %s: %s" % (rel, kind, form, b))
                        s = [l[2:] for l in out.splitlines() if l.startswith("s ")]
                        o = [l[2:] for l in out.splitlines() if l.startswith("o ")]
                        shown.append((s[0] if s else "?").split()[0] + ("/" + o[-1] if o else ""))
                    same = all(x == shown[0] for x in shown)
                    print("%-58s %-6s %s" % (rel, kind, shown[0] + " (all four)" if same else " ".join(shown)))
                    sys.stdout.flush()
    finally:
        for f in os.listdir(tmp):
            os.unlink(os.path.join(tmp, f))
        os.rmdir(tmp)
    print("# %d runs, %d failures" % (runs, len(failures)))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
