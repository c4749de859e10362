"""The Python module over the shared library: the formula table of the C
interface's tests, the interrupt, refusals as Python exceptions, the
settings and their ranges, and the statistics structure against the C
header."""

import bz2
import ctypes
import gzip
import lzma
import os
import re
import tempfile
import threading
import time
import unittest

import gsat

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.dirname(TESTS)
DATA = os.path.join(TESTS, "data")
HEADER = os.path.join(ROOT, "include", "gsat", "gsat.h")
# The SATLIB set kept beside the project, one folder per family.
SHARED_BENCH = os.path.normpath(os.path.join(ROOT, "..", "shared", "bench"))


def shared(test, family, name):
    """The path of a SATLIB file of the shared set; skips `test` when it is absent."""
    path = os.path.join(SHARED_BENCH, family, name)
    if not os.access(path, os.R_OK):
        test.skipTest(f"{family}/{name} is not in the shared benchmark set {SHARED_BENCH}"
                      " (kept beside the project)")
    return path


def satisfied(clauses, model):
    true = {lit for lit in model}
    return all(any(lit in true for lit in clause) for clause in clauses)


def read_cnf(path):
    clauses, current = [], []
    with open(path) as f:
        for line in f:
            if line.startswith("%"):
                break
            if line[:1] in ("c", "p"):
                continue
            for token in line.split():
                lit = int(token)
                if lit == 0:
                    clauses.append(current)
                    current = []
                else:
                    current.append(lit)
    return clauses


# name, clauses, assumptions, expected result (as in tests/LibraryTest.cpp)
FORMULAS = [
    ("satisfiable", [[1, 2], [-1, 2], [1, -2]], [], gsat.SATISFIABLE),
    ("tautology_and_repeats", [[1, -1], [2, 2, -3], [3], [-1, -1]], [], gsat.SATISFIABLE),
    ("refuted_by_unit_propagation", [[1], [-1, 2], [-2]], [], gsat.UNSATISFIABLE),
    ("unsatisfiable_without_a_refutation", [[1, 2], [-1, 2], [1, -2], [-1, -2]], [],
     gsat.UNKNOWN),
    ("empty_clause", [[1, 2], [], [-1]], [], gsat.UNSATISFIABLE),
    ("no_clauses", [], [], gsat.SATISFIABLE),
    ("variables_beyond_those_used", [[7], [-7, 9]], [], gsat.SATISFIABLE),
    ("assumption_fixes_a_value", [[1, 2]], [-1], gsat.SATISFIABLE),
    ("assumptions_that_contradict", [[1, 2]], [3, -3], gsat.UNSATISFIABLE),
]


class FormulaTable(unittest.TestCase):
    def test_formulas(self):
        for name, clauses, assumptions, expected in FORMULAS:
            with self.subTest(name), gsat.Solver() as s:
                for clause in clauses:
                    s.add_clause(clause)
                s.set_flip_limit(20000)
                s.set_seed(3)
                result = s.solve(assumptions=assumptions)
                self.assertEqual(result, expected)
                if result != gsat.SATISFIABLE:
                    self.assertRaises(gsat.GsatError, s.model)
                    continue
                model = s.model()
                self.assertEqual([abs(lit) for lit in model], list(range(1, len(model) + 1)))
                self.assertTrue(satisfied(clauses, model))
                for lit in assumptions:
                    self.assertIs(s.value(lit), True)
                for lit in model:
                    self.assertIs(s.value(lit), True)
                    self.assertIs(s.value(-lit), False)
                self.assertIsNone(s.value(len(model) + 1))
                self.assertEqual(s.stats()["result"], gsat.SATISFIABLE)

    def test_file(self):
        path = shared(self, "uf20-91", "uf20-01.cnf")
        s = gsat.Solver.from_dimacs(path)
        s.set_seed(1)
        s.set_threads(2)
        s.set_time_limit(60)
        self.assertEqual(s.solve(), gsat.SATISFIABLE)
        self.assertTrue(satisfied(read_cnf(path), s.model()))
        stats = s.stats()
        self.assertEqual(stats["threads"], 2)
        self.assertGreaterEqual(stats["winner"], 0)
        self.assertEqual(stats["winner_seed"], 1 + stats["winner"])


class Compressed(unittest.TestCase):
    def test_each_format_from_a_file_and_from_memory(self):
        path = shared(self, "uf20-91", "uf20-02.cnf")
        with open(path, "rb") as f:
            text = f.read()
        clauses = read_cnf(path)
        for name, compress in (("gzip", gzip.compress), ("xz", lzma.compress),
                               ("bzip2", bz2.compress)):
            packed = compress(text)
            with self.subTest(name), tempfile.NamedTemporaryFile(suffix=".cnf") as f:
                f.write(packed)
                f.flush()
                for s in (gsat.Solver.from_dimacs(f.name), gsat.Solver()):
                    if not s.variables:
                        s.load_text(packed)
                    self.assertEqual(s.variables, 20)
                    s.set_seed(2)
                    s.set_time_limit(60)
                    self.assertEqual(s.solve(), gsat.SATISFIABLE)
                    self.assertTrue(satisfied(clauses, s.model()))
                with self.assertRaises(gsat.GsatError) as caught:
                    gsat.Solver().load_text(packed[: len(packed) // 2])
                self.assertIn(name, str(caught.exception))


class Interrupt(unittest.TestCase):
    def test_interrupt_from_another_thread(self):
        s = gsat.Solver.from_dimacs(shared(self, "uuf50-218", "uuf50-01.cnf"))
        timer = threading.Timer(0.05, s.interrupt)
        timer.start()
        started = time.monotonic()
        s.set_threads(2)
        s.set_time_limit(120)
        self.assertEqual(s.solve(), gsat.UNKNOWN)
        timer.join()
        self.assertLess(time.monotonic() - started, 60)  # only against a hang
        self.assertGreater(s.stats()["flips"], 0)


class Refusals(unittest.TestCase):
    def test_bad_path(self):
        with self.assertRaises(gsat.GsatError) as caught:
            gsat.Solver.from_dimacs("/nonexistent/dir/f.cnf")
        self.assertIn("/nonexistent/dir/f.cnf", str(caught.exception))

    def test_bad_settings(self):
        s = gsat.Solver()
        s.add_clause([1])
        with self.assertRaises(gsat.GsatError):
            s.set_threads(0)
        with self.assertRaises(gsat.GsatError):
            s.set_strategy("annealing")
        with self.assertRaises(gsat.GsatError):
            s.set_option("noise", 2)
        self.assertEqual(s.solve(), gsat.SATISFIABLE)  # the handle stays usable
        self.assertEqual(s.stats()["threads"], 1)  # the refused setting was not taken

    def test_bad_literals(self):
        s = gsat.Solver()
        self.assertRaises(ValueError, s.add_clause, [1, 0])
        self.assertRaises(ValueError, s.add_clause, [2 ** 31])
        self.assertRaises(TypeError, s.add_clause, ["1"])
        s.add_clause([1])
        self.assertEqual(s.solve(), gsat.SATISFIABLE)
        self.assertEqual(s.model(), [1])  # nothing of the refused clauses was added

    def test_text_without_problem_line(self):
        s = gsat.Solver()
        self.assertRaises(gsat.GsatError, s.load_text, "c only a comment\n")


class Settings(unittest.TestCase):
    def test_settings_hold_for_every_later_solve(self):
        path = shared(self, "uuf50-218", "uuf50-01.cnf")
        s = gsat.Solver.from_dimacs(path)
        s.set_flip_limit(3000)
        s.set_option("try_flips", 1000)
        s.set_strategy("probsat")
        for _ in range(2):
            self.assertEqual(s.solve(), gsat.UNKNOWN)
            self.assertEqual(s.stats()["flips"], 3000)
            self.assertEqual(s.stats()["tries"], 3)

    def test_deterministic_solves_repeat(self):
        """With the knob deterministic, solves of four threads with one seed
        give the same model and counts, on fresh solvers and on one solver
        again."""
        path = shared(self, "uf250-1065", "uf250-02.cnf")
        seen = []
        for fresh in (True, True, False):
            if fresh or not seen:
                s = gsat.Solver.from_dimacs(path)
                s.set_seed(6)
                s.set_threads(4)
                s.set_option("deterministic", 1)
            self.assertEqual(s.solve(), gsat.SATISFIABLE)
            stats = s.stats()
            seen.append((s.model(), stats["winner"], stats["flips"], stats["tries"]))
        self.assertTrue(satisfied(read_cnf(path), seen[0][0]))
        self.assertEqual(seen[0], seen[1])
        self.assertEqual(seen[0], seen[2])

    def test_solve_takes_only_the_assumptions(self):
        s = gsat.Solver()
        s.add_clause([1, 2])
        with self.assertRaises(TypeError):
            s.solve(time_limit=10)
        self.assertEqual(s.solve([-1]), gsat.SATISFIABLE)
        self.assertEqual(s.model(), [-1, 2])

    def test_the_ranges_of_the_knob_table(self):
        """tests/data/knob-ranges.tsv: the edges of every knob's range, as
        gsat's command line and the C interface take them."""
        with open(os.path.join(DATA, "knob-ranges.tsv")) as f:
            rows = [line.rstrip("\n").split("\t") for line in f][1:]
        self.assertGreater(len(rows), 40)
        for knob, value, accepted in rows:
            for name in {knob, knob.replace("-", "_")}:
                with self.subTest(knob=name, value=value):
                    s = gsat.Solver()
                    try:
                        if knob == "threads":
                            s.set_threads(int(value))
                        else:
                            s.set_option(name, float(value))
                        taken = True
                    except gsat.GsatError:
                        taken = False
                    self.assertEqual(taken, accepted == "1")


class Statistics(unittest.TestCase):
    C_TYPES = {"uint64_t": ctypes.c_uint64, "uint32_t": ctypes.c_uint32,
               "int32_t": ctypes.c_int32, "double": ctypes.c_double}

    def test_the_structure_matches_the_header(self):
        with open(HEADER) as f:
            header = f.read()
        body = re.search(r"typedef struct gsat_stats \{(.*?)\} gsat_stats;", header, re.S)
        self.assertIsNotNone(body)
        fields = re.findall(r"^\s*(\w+)\s+(\w+);", re.sub(r"/\*.*?\*/", "", body.group(1), flags=re.S),
                            re.M)
        self.assertGreater(len(fields), 10)
        declared = [(name, self.C_TYPES[kind]) for kind, name in fields]
        self.assertEqual(declared, list(gsat._Stats._fields_))
        self.assertEqual(set(gsat.Solver().stats()), {name for _, name in fields})


if __name__ == "__main__":
    unittest.main()
