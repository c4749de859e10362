#!/usr/bin/env python3
"""How soon Ctrl-C stops Solver.solve() of the Python module.

    PYTHONPATH=python GSAT_LIBRARY=build/release/lib/libgsat.so \
        python3 bench/python-interrupt.py [RUNS]

For 1 and 4 threads, RUNS times (default 21): a child process solves 9
pigeons in 8 holes without a limit (unsatisfiable, not refuted by
propagation: only an interrupt ends it); SIGINT is sent 0.2 to 0.6 s after
it starts to solve; the delay is from the signal to the KeyboardInterrupt
the child catches (both read CLOCK_MONOTONIC), and to the child's end.
Then what a solve in the main thread pays for running on the solving thread:
the mean time of a solve of a tiny formula there and in another thread.
"""

import random
import signal
import statistics
import subprocess
import sys
import threading
import time

import gsat

CHILD = """
import time
import gsat
holes = 8
p = lambda i, j: i * holes + j + 1
s = gsat.Solver()
s.add_clauses([[p(i, j) for j in range(holes)] for i in range(holes + 1)])
s.add_clauses([[-p(i, j), -p(k, j)] for j in range(holes)
               for i in range(holes + 1) for k in range(i + 1, holes + 1)])
s.set_threads(%d)
print("solving", flush=True)
try:
    s.solve()
except KeyboardInterrupt:
    print(time.monotonic(), s.stats()["flips"], flush=True)
"""


def one(threads, rng):
    child = subprocess.Popen([sys.executable, "-c", CHILD % threads], stdout=subprocess.PIPE,
                             text=True,
                             preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    assert child.stdout.readline() == "solving\n"
    time.sleep(rng.uniform(0.2, 0.6))
    sent = time.monotonic()
    child.send_signal(signal.SIGINT)
    out, _ = child.communicate(timeout=60)
    ended = time.monotonic()
    caught, flips = out.split()
    assert child.returncode == 0 and int(flips) > 0, out
    return float(caught) - sent, ended - sent


def overhead(count=2000):
    s = gsat.Solver()
    s.add_clauses([[1, 2], [-1, 2], [1, -2]])

    def timed():
        started = time.perf_counter()
        for _ in range(count):
            s.solve()
        return (time.perf_counter() - started) / count

    main = timed()
    box = []
    worker = threading.Thread(target=lambda: box.append(timed()))
    worker.start()
    worker.join()
    return main, box[0]


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 21
    rng = random.Random(1)
    print("library", gsat.library_path)
    for threads in (1, 4):
        delays = [one(threads, rng) for _ in range(runs)]
        caught = sorted(d[0] for d in delays)
        ended = sorted(d[1] for d in delays)
        print("threads %d, %d runs: SIGINT to KeyboardInterrupt median %.1f ms, max %.1f ms;"
              " to the end of the process median %.1f ms, max %.1f ms"
              % (threads, runs, 1000 * statistics.median(caught), 1000 * caught[-1],
                 1000 * statistics.median(ended), 1000 * ended[-1]))
    main_thread, other = overhead()
    print("tiny solve: %.0f us in the main thread (on the solving thread), %.0f us in another"
          % (1e6 * main_thread, 1e6 * other))


if __name__ == "__main__":
    main()
