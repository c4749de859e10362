#!/usr/bin/env python3
"""The delay between a stop (gsat's --time-limit, or SIGTERM) and the end of
the process, whatever stage the run is in: driven by bench/stage-stop-bench.sh.

  stage_stop.py GSAT CPUS MEMORY_KB CASE...

A CASE is `name:how:input[:threads]`; `how` is `file` (the input given by
name) or `pipe=RATE` (the input fed on the standard input at RATE bytes per
second). Per case, a first run with --flips=1 times the stages (the load,
simplification and search times gsat prints: the search's start there is the
workers' set-up); then each trigger runs once: the limits 0.2, 0.5 and 2 s,
the middle of each stage as a limit, and SIGTERM at the same moments. A row
per run: the case, the trigger, the stage it came in (what the report shows
the run reached: loading, simplifying, searching), the seconds from the
trigger to the s line and to the process's end, the allowance (0.1 s + 2% of
the limit; 0.1 s for a signal) and the status. The last lines: the worst
delay to the end, against its allowance.
"""
import os
import re
import resource
import signal
import subprocess
import sys
import threading
import time


def feed(proc, path, rate):
    """Writes the file to the process's standard input at `rate` bytes/s."""
    block = 65536
    pause = block / rate
    try:
        with open(path, 'rb') as f:
            nxt = time.monotonic()
            while True:
                data = f.read(block)
                if not data:
                    break
                proc.stdin.write(data)
                proc.stdin.flush()
                nxt += pause
                delay = nxt - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
    except (BrokenPipeError, ValueError, OSError):
        pass
    try:
        proc.stdin.close()
    except OSError:
        pass


def run(gsat, cpus, memory, how, path, threads, extra, sigterm_at=None):
    """One run; returns (start, answer time, end time, status, output)."""
    args = ['taskset', '-c', cpus, gsat, '-n', '-t', str(threads)] + extra
    piped = how.startswith('pipe=')
    args.append('-' if piped else path)

    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (memory * 1024, memory * 1024))

    start = time.monotonic()
    proc = subprocess.Popen(args, stdin=subprocess.PIPE if piped else subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            preexec_fn=limit)
    feeder = None
    if piped:
        feeder = threading.Thread(target=feed, args=(proc, path, float(how[5:])), daemon=True)
        feeder.start()
    timer = None
    sent = [None]
    if sigterm_at is not None:
        def term():
            sent[0] = time.monotonic()
            try:
                proc.send_signal(signal.SIGTERM)
            except ProcessLookupError:
                pass
        timer = threading.Timer(sigterm_at - (time.monotonic() - start), term)
        timer.start()
    answer = None
    lines = []
    for raw in proc.stdout:
        line = raw.decode('utf-8', 'replace')
        if line.startswith('v '):
            continue
        lines.append(line)
        if line.startswith('s ') and answer is None:
            answer = time.monotonic()
    status = proc.wait()
    end = time.monotonic()
    if timer is not None:
        timer.cancel()
    if feeder is not None:
        feeder.join(timeout=1)
    return start, answer, end, status, ''.join(lines), sent[0]


def reached(output):
    if 'variables:' not in output and 'weighted MaxSAT:' not in output:
        return 'loading'
    if 'weighted MaxSAT:' not in output and 'configuration ' not in output:
        return 'simplifying'
    return 'searching'


def seconds(output, what):
    m = re.search(r'c %s: ([0-9.]+) s' % what, output)
    return float(m.group(1)) if m else 0.0


def main():
    gsat, cpus, memory = sys.argv[1], sys.argv[2], int(sys.argv[3])
    print('case\ttrigger\tstage reached\tto s line\tto end\tallowance\tstatus')
    worst = []
    for case in sys.argv[4:]:
        parts = case.split(':')
        name, how, path = parts[0], parts[1], parts[2]
        threads = int(parts[3]) if len(parts) > 3 else 1
        _, _, end0, _, out0, _ = run(gsat, cpus, memory, how, path, threads, ['--flips=1'])
        load = seconds(out0, 'load time')
        simp = seconds(out0, 'simplification time')
        search = seconds(out0, 'search time')
        marks = [0.2, 0.5, 2.0, load / 2, load + simp / 2, load + simp + search / 2]
        marks = sorted(set(round(m, 2) for m in marks if m >= 0.05))
        print('# %s: %s, %d thread(s): load %.2f s, simplification %.2f s, search with'
              ' one flip per worker %.2f s' % (name, os.path.basename(path), threads, load, simp,
                                                search),
              flush=True)
        for m in marks:
            for trigger in ('limit', 'sigterm'):
                if trigger == 'limit':
                    start, answer, end, status, out, _ = run(
                        gsat, cpus, memory, how, path, threads, ['--time-limit=%g' % m])
                    at = start + m
                    allowance = 0.1 + 0.02 * m
                else:
                    start, answer, end, status, out, sent = run(
                        gsat, cpus, memory, how, path, threads, [], sigterm_at=m)
                    at = sent if sent is not None else end
                    allowance = 0.1
                to_answer = (answer - at) if answer is not None else float('nan')
                to_end = end - at
                print('%s\t%s %g s\t%s\t%.3f\t%.3f\t%.3f\t%d' %
                      (name, trigger, m, reached(out), to_answer, to_end, allowance, status),
                      flush=True)
                worst.append((to_end - allowance, to_end, allowance, name, trigger, m))
    worst.sort(reverse=True)
    for w in worst[:3]:
        print('# worst: %.3f s to the end (allowance %.3f s): %s, %s %g s' %
              (w[1], w[2], w[3], w[4], w[5]))
    over = [w for w in worst if w[0] > 0]
    print('# runs past their allowance: %d of %d' % (len(over), len(worst)))


if __name__ == '__main__':
    main()
