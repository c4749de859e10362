"""The Python module over the shared library: the formula table of the C
interface's tests, the interrupt, refusals as Python exceptions, the
settings and their ranges, and the statistics structure against the C
header."""

import bz2
import ctypes
import gzip
import lzma
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import gsat

import fuzz_calls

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


def planted(variables, clauses, seed):
    """A random 3-SAT formula that a hidden assignment satisfies."""
    rng = random.Random(seed)
    hidden = [None] + [rng.random() < 0.5 for _ in range(variables)]
    formula = []
    while len(formula) < clauses:
        clause = [v if rng.random() < 0.5 else -v for v in rng.sample(range(1, variables + 1), 3)]
        if any((lit > 0) == hidden[abs(lit)] for lit in clause):
            formula.append(clause)
    return formula


# A satisfiable formula over 1..40, and over 41..43 a part that the
# assumption -43 makes unsatisfiable without a refutation by propagation:
# a solve then runs up to its flip limit.
FORMULA = planted(40, 168, 11) + [[41, 42], [-41, 42], [41, -42], [-41, -42, 43]]


def prepared(state):
    """A solver with FORMULA and settings, fresh, after a satisfiable solve,
    or after an unsatisfiable one under assumptions."""
    s = gsat.Solver()
    s.add_clauses(FORMULA)
    s.set_seed(7)
    s.set_flip_limit(20000)
    s.set_time_limit(600)
    s.set_strategy("walksat-skc")
    s.set_option("noise", 0.4)
    if state == "sat":
        assert s.solve([5]) == gsat.SATISFIABLE
    if state == "unsat":
        assert s.solve([3, 9, -3]) == gsat.UNSATISFIABLE
    return s


def fingerprint(s):
    """What can be seen of a solver: its formula's size, the answer of its
    last solve, and two more solves with its settings: one that finds a
    model (which shows the seed, the strategy and the knobs), one that runs
    to the flip limit (which shows it and the threads)."""
    seen = {"variables": s.variables, "clauses": s.clauses}
    for name, call in (("model", s.model), ("core", s.core)):
        try:
            seen[name] = call()
        except gsat.GsatError as error:
            seen[name] = str(error)
    for assumptions in ([], [-43]):
        seen["solve %r" % assumptions] = s.solve(assumptions)
        stats = s.stats()
        del stats["seconds"]
        seen["stats %r" % assumptions] = stats
        if stats["result"] == gsat.SATISFIABLE:
            seen["model %r" % assumptions] = s.model()
    return seen


class Interrupting:
    """An iterable that raises after its first items."""

    def __init__(self, items):
        self.items = items

    def __iter__(self):
        yield from self.items
        raise RuntimeError("the iterable fails")


HUGE = 10 ** 400
# name, state before, the call, what it raises. After each, the solver
# must be as one given the same calls but this one.
MISUSES = [
    ("clause with a str", "sat", lambda s: s.add_clause([1, "2"]), TypeError),
    ("clause with a bool", "sat", lambda s: s.add_clause([1, True]), TypeError),
    ("clause with a float", "sat", lambda s: s.add_clause([1, 2.0]), TypeError),
    ("clause with 0", "sat", lambda s: s.add_clause([1, 0, 2]), ValueError),
    ("clause with 2^31", "sat", lambda s: s.add_clause([1, 2 ** 31]), ValueError),
    ("clause with INT32_MIN", "sat", lambda s: s.add_clause([1, -(2 ** 31)]), ValueError),
    ("clause that is an int", "sat", lambda s: s.add_clause(5), TypeError),
    ("clause that is a str", "sat", lambda s: s.add_clause("12"), TypeError),
    ("clause that is None", "sat", lambda s: s.add_clause(None), TypeError),
    ("clause that fails while read", "sat",
     lambda s: s.add_clause(Interrupting([1, 2])), RuntimeError),
    ("clauses, the second bad", "sat", lambda s: s.add_clauses([[1], [2, "x"]]), TypeError),
    ("clauses, the second with 0", "sat", lambda s: s.add_clauses([[1], [0]]), ValueError),
    ("clauses, the second an int", "sat", lambda s: s.add_clauses([[1], 5]), TypeError),
    ("clauses that are an int", "sat", lambda s: s.add_clauses(5), TypeError),
    ("clauses that fail while read", "sat",
     lambda s: s.add_clauses(Interrupting([[1], [2]])), RuntimeError),
    ("assumption that is a str", "sat", lambda s: s.solve(assumptions=[1, "x"]), TypeError),
    ("assumption 0", "sat", lambda s: s.solve([-1, 0]), ValueError),
    ("assumption 2^31", "sat", lambda s: s.solve([2 ** 31]), ValueError),
    ("assumptions that are an int", "sat", lambda s: s.solve(5), TypeError),
    ("assumptions that fail while read", "sat",
     lambda s: s.solve(Interrupting([-43, 2])), RuntimeError),
    ("seed -1", "sat", lambda s: s.set_seed(-1), ValueError),
    ("seed 2^32", "sat", lambda s: s.set_seed(2 ** 32), ValueError),
    ("seed 1.0", "sat", lambda s: s.set_seed(1.0), TypeError),
    ("seed True", "sat", lambda s: s.set_seed(True), TypeError),
    ("seed '8'", "sat", lambda s: s.set_seed("8"), TypeError),
    ("threads 2^32+2", "sat", lambda s: s.set_threads(2 ** 32 + 2), ValueError),
    ("threads -2^31-1", "sat", lambda s: s.set_threads(-(2 ** 31) - 1), ValueError),
    ("threads 0", "sat", lambda s: s.set_threads(0), gsat.GsatError),
    ("threads 4097", "sat", lambda s: s.set_threads(4097), gsat.GsatError),
    ("threads 2.0", "sat", lambda s: s.set_threads(2.0), TypeError),
    ("flip limit -1", "sat", lambda s: s.set_flip_limit(-1), ValueError),
    ("flip limit 2^64", "sat", lambda s: s.set_flip_limit(2 ** 64), ValueError),
    ("flip limit 1e4", "sat", lambda s: s.set_flip_limit(1e4), TypeError),
    ("time limit -1", "sat", lambda s: s.set_time_limit(-1), gsat.GsatError),
    ("time limit NaN", "sat", lambda s: s.set_time_limit(float("nan")), gsat.GsatError),
    ("time limit 10^400", "sat", lambda s: s.set_time_limit(HUGE), ValueError),
    ("time limit '5'", "sat", lambda s: s.set_time_limit("5"), TypeError),
    ("time limit None", "sat", lambda s: s.set_time_limit(None), TypeError),
    ("strategy None", "sat", lambda s: s.set_strategy(None), TypeError),
    ("strategy with NUL", "sat", lambda s: s.set_strategy("probsat\0x"), ValueError),
    ("strategy unknown", "sat", lambda s: s.set_strategy("annealing"), gsat.GsatError),
    ("option name None", "sat", lambda s: s.set_option(None, 0.5), TypeError),
    ("option name with NUL", "sat", lambda s: s.set_option("noise\0x", 0.1), ValueError),
    ("option unknown", "sat", lambda s: s.set_option("no-such-knob", 1), gsat.GsatError),
    ("option value '0.1'", "sat", lambda s: s.set_option("noise", "0.1"), TypeError),
    ("option value out of range", "sat", lambda s: s.set_option("noise", 2), gsat.GsatError),
    ("option value 10^400", "sat", lambda s: s.set_option("try-flips", HUGE), ValueError),
    ("load a missing file", "sat", lambda s: s.load("/nonexistent/f.cnf"), gsat.GsatError),
    ("load a path with NUL", "sat", lambda s: s.load(DATA + "\0x"), ValueError),
    ("load None", "sat", lambda s: s.load(None), TypeError),
    ("text that is an int", "sat", lambda s: s.load_text(5), TypeError),
    ("text without problem line", "sat", lambda s: s.load_text("c no clause\n"), gsat.GsatError),
    ("text with a bad literal", "sat", lambda s: s.load_text("p cnf 2 1\n1 a 0\n"),
     gsat.GsatError),
    ("value of a str", "sat", lambda s: s.value("1"), TypeError),
    ("value of 0", "sat", lambda s: s.value(0), ValueError),
    ("value without a model", "unsat", lambda s: s.value(1), gsat.GsatError),
    ("model without one", "unsat", lambda s: s.model(), gsat.GsatError),
    ("core without a refutation", "sat", lambda s: s.core(), gsat.GsatError),
    ("failed without a refutation", "sat", lambda s: s.failed(5), gsat.GsatError),
    ("failed of a literal not assumed", "unsat", lambda s: s.failed(4), ValueError),
    ("failed of 0", "unsat", lambda s: s.failed(0), ValueError),
    ("failed of None", "unsat", lambda s: s.failed(None), TypeError),
    ("solve with a time limit", "sat", lambda s: s.solve(time_limit=10), TypeError),
]

# Calls that the same check sees change the solver: it can fail.
CHANGES = [
    ("seed", lambda s: s.set_seed(8)),
    ("threads", lambda s: s.set_threads(2)),
    ("flip limit", lambda s: s.set_flip_limit(20001)),
    ("strategy", lambda s: s.set_strategy("probsat")),
    ("option", lambda s: s.set_option("noise", 0.3)),
    ("clause", lambda s: s.add_clause([1, 2])),
    ("assumption", lambda s: s.solve([1])),
    ("text", lambda s: s.load_text("p cnf 44 0\n")),
]


class Misuse(unittest.TestCase):
    def test_a_refused_call_changes_nothing(self):
        expected = {state: fingerprint(prepared(state)) for state in ("fresh", "sat", "unsat")}
        for name, state, call, error in MISUSES:
            with self.subTest(name):
                s = prepared(state)
                self.assertRaises(error, call, s)
                self.assertEqual(fingerprint(s), expected[state])

    def test_the_check_sees_each_change(self):
        unchanged = fingerprint(prepared("sat"))
        for name, call in CHANGES:
            with self.subTest(name):
                s = prepared("sat")
                call(s)
                self.assertNotEqual(fingerprint(s), unchanged)

    def test_a_refused_assumption_is_not_assumed(self):
        """The formula (-1): a refused solve([1, 'x']) used to leave 1
        assumed, and the next solve answered UNSATISFIABLE."""
        s = gsat.Solver()
        s.add_clause([-1])
        self.assertRaises(TypeError, s.solve, assumptions=[1, "x"])
        self.assertEqual(s.solve(), gsat.SATISFIABLE)
        self.assertEqual(s.model(), [-1])

    def test_the_edges_of_the_c_types_are_taken(self):
        s = gsat.Solver()
        s.set_seed(2 ** 32 - 1)
        s.set_flip_limit(2 ** 64 - 1)
        s.set_flip_limit(5)
        s.add_clause([2 ** 31 - 1, -(2 ** 31 - 1)])  # no solve: the library is dense only up to there
        self.assertEqual(s.variables, 2 ** 31 - 1)
        s.set_option("simplify", False)  # a bool for a 0/1 option

    def test_int_like_objects_are_taken(self):
        class Index:
            def __init__(self, v):
                self.v = v

            def __index__(self):
                return self.v

        s = gsat.Solver()
        s.add_clause([Index(1), -2])
        s.set_seed(Index(3))
        self.assertEqual(s.solve([Index(2)]), gsat.SATISFIABLE)
        self.assertEqual(s.model(), [1, 2])
        self.assertEqual(s.stats()["winner_seed"], 3)

    def test_a_load_forgets_the_model_and_a_refused_one_keeps_it(self):
        s = gsat.Solver()
        s.add_clause([1])
        self.assertEqual(s.solve(), gsat.SATISFIABLE)
        self.assertRaises(gsat.GsatError, s.load_text, "c no problem line\n")
        self.assertEqual(s.model(), [1])
        s.load_text("p cnf 3 1\n-2 0\n")
        self.assertRaises(gsat.GsatError, s.model)  # it used to give [1, 2, 3]
        self.assertRaises(gsat.GsatError, s.value, 2)

    def test_a_closed_solver_refuses_every_call(self):
        s = prepared("sat")
        s.close()
        self.assertTrue(s.closed)
        calls = {
            "add_clause": lambda: s.add_clause([1]),
            "add_clauses": lambda: s.add_clauses([[1]]),
            "add_soft": lambda: s.add_soft([1], 1),
            "cost": s.cost,
            "load": lambda: s.load(os.path.join(DATA, "knob-ranges.tsv")),
            "load_text": lambda: s.load_text("p cnf 1 1\n1 0\n"),
            "solve": s.solve,
            "interrupt": s.interrupt,
            "set_seed": lambda: s.set_seed(1),
            "set_threads": lambda: s.set_threads(1),
            "set_time_limit": lambda: s.set_time_limit(1),
            "set_flip_limit": lambda: s.set_flip_limit(1),
            "set_strategy": lambda: s.set_strategy("auto"),
            "set_option": lambda: s.set_option("noise", 0.5),
            "value": lambda: s.value(1),
            "model": s.model,
            "failed": lambda: s.failed(1),
            "core": s.core,
            "stats": s.stats,
            "variables": lambda: s.variables,
            "clauses": lambda: s.clauses,
            "with": lambda: s.__enter__(),
        }
        public = {name for name in dir(gsat.Solver) if not name.startswith("_")}
        self.assertEqual(public - set(calls), {"close", "closed", "from_dimacs"})
        for name, call in calls.items():
            with self.subTest(name):
                self.assertRaises(gsat.GsatError, call)
        s.close()  # as a file's close(), a second one does nothing

    def test_one_call_at_a_time(self):
        s = gsat.Solver()
        s.add_clauses(pigeons(6))
        s.set_threads(2)
        solving = threading.Thread(target=s.solve)  # no limit: stopped by interrupt()
        solving.start()
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:  # until the solve holds the solver
            try:
                s.variables
            except gsat.GsatError:
                break
            time.sleep(0.001)
        for name, call in (("add_clause", lambda: s.add_clause([1])), ("solve", s.solve),
                           ("set_seed", lambda: s.set_seed(1)), ("close", s.close),
                           ("stats", s.stats)):
            with self.subTest(name):
                self.assertRaises(gsat.GsatError, call)
        s.interrupt()
        solving.join(60)
        self.assertFalse(solving.is_alive())
        self.assertEqual(s.stats()["result"], gsat.UNKNOWN)
        self.assertEqual(s.clauses, len(pigeons(6)))
        self.assertEqual(s.stats()["solves"], 1)


def pigeons(holes):
    """holes + 1 pigeons in `holes` holes: unsatisfiable, and not refuted by
    propagation, so a search without a limit does not end."""
    p = lambda i, j: i * holes + j + 1  # noqa: E731
    clauses = [[p(i, j) for j in range(holes)] for i in range(holes + 1)]
    clauses += [[-p(i, j), -p(k, j)] for j in range(holes)
                for i in range(holes + 1) for k in range(i + 1, holes + 1)]
    return clauses


class BulkAndReasons(unittest.TestCase):
    def test_add_clauses_is_add_clause_in_turn(self):
        one, bulk = gsat.Solver(), gsat.Solver()
        for clause in FORMULA:
            one.add_clause(clause)
        bulk.add_clauses(tuple(c) for c in FORMULA)  # any iterable of iterables
        for s in (one, bulk):
            s.set_seed(4)
            s.set_flip_limit(20000)
        self.assertEqual(fingerprint(one), fingerprint(bulk))
        bulk.add_clauses([[], [1]])
        self.assertEqual(bulk.clauses, len(FORMULA) + 2)
        self.assertEqual(bulk.solve(), gsat.UNSATISFIABLE)

    def test_core_and_failed(self):
        """The reason is a set of the assumptions that, with the formula,
        propagation refutes (what the library's ipasir_failed names)."""
        formula = [[-1, 2], [-2, 3], [4, 5]]
        cases = [  # assumptions, refutable
            ([1, 4, -3], True),  # 1 -> 2 -> 3 against -3
            ([6, 7, -6], True),  # a literal and its negation
            ([6, 6, -6, 6], True),  # the same, repeated
            ([1, 4], False),
        ]
        for assumptions, refuted in cases:
            with self.subTest(assumptions=assumptions), gsat.Solver() as s:
                s.add_clauses(formula)
                s.set_flip_limit(10000)
                result = s.solve(assumptions)
                if not refuted:
                    self.assertEqual(result, gsat.SATISFIABLE)
                    self.assertRaises(gsat.GsatError, s.core)
                    self.assertRaises(gsat.GsatError, s.failed, 1)
                    continue
                self.assertEqual(result, gsat.UNSATISFIABLE)
                core = s.core()
                self.assertTrue(core)
                self.assertEqual(len(core), len(set(core)))
                self.assertLessEqual(set(core), set(assumptions))
                self.assertEqual([lit for lit in dict.fromkeys(assumptions) if lit in core], core)
                for lit in assumptions:
                    self.assertEqual(s.failed(lit), lit in core)
                # The reason alone refutes the formula.
                with gsat.Solver() as again:
                    again.add_clauses(formula)
                    again.set_flip_limit(10000)
                    self.assertEqual(again.solve(core), gsat.UNSATISFIABLE)
                s.add_clause([8])  # a new clause: the reason is gone
                self.assertRaises(gsat.GsatError, s.core)

    def test_a_formula_refuted_alone_has_an_empty_core(self):
        s = gsat.Solver()
        s.add_clauses([[1], [-1]])
        self.assertEqual(s.solve([2]), gsat.UNSATISFIABLE)
        self.assertEqual(s.core(), [])
        self.assertIs(s.failed(2), False)


class Weighted(unittest.TestCase):
    def test_the_model_of_an_optimum_is_read(self):
        """A WCNF text: the hard clause 1 or 2, soft -1 (3) and -2 (2): the
        cheapest model, cost 2, has 2 alone true."""
        s = gsat.Solver()
        s.load_text("p wcnf 2 3 10\n10 1 2 0\n3 -1 0\n2 -2 0\n")
        s.set_time_limit(60)
        self.assertEqual(s.solve(), gsat.OPTIMUM)
        self.assertIs(s.value(1), False)
        self.assertIs(s.value(2), True)
        self.assertRaises(gsat.GsatError, s.core)


class SolvingThread(unittest.TestCase):
    def test_a_forked_child_solves(self):
        """The main thread's solves run on a thread kept for them, which a
        child made by fork does not have: it starts its own."""
        s = gsat.Solver()
        s.add_clause([1])
        self.assertEqual(s.solve(), gsat.SATISFIABLE)
        pid = os.fork()
        if pid == 0:
            status = 1
            try:
                t = gsat.Solver()
                t.add_clauses([[-1, 2], [-2, 3]])
                if t.solve([1]) == gsat.SATISFIABLE and t.model() == [1, 2, 3]:
                    status = 0
            finally:
                os._exit(status)
        _, status = os.waitpid(pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        self.assertEqual(s.solve([-1]), gsat.UNSATISFIABLE)


# The child of the Ctrl-C test: solves a formula that only an interrupt ends.
CHILD = """
import sys, time
sys.path[:0] = [{tests!r}]
import gsat, test_gsat
s = gsat.Solver()
s.add_clauses(test_gsat.pigeons(8))
s.set_threads({threads})
print("solving", flush=True)
try:
    s.solve()
    print("returned", flush=True)
except KeyboardInterrupt:
    print("interrupted", time.monotonic(), s.stats()["flips"], flush=True)
# The solver is whole: a solve with a limit runs to it.
s.set_flip_limit(30000)
print("next", s.solve([1, -1]), s.solve(), s.stats()["flips"], flush=True)
"""


def interrupted_child(threads, wait=0.5):
    """Runs CHILD, sends it SIGINT `wait` seconds after it started to solve;
    returns its output, its status and when the signal was sent."""
    code = CHILD.format(tests=os.path.join(TESTS, "python"), threads=threads)
    # Python takes SIGINT only where it was not ignored (as for a job in the
    # background of a shell).
    child = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True,
                             preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    try:
        if child.stdout.readline() != "solving\n":
            raise AssertionError("the child did not start to solve")
        time.sleep(wait)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=120)  # only against a hang
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    return out, child.returncode, sent


class CtrlC(unittest.TestCase):
    def test_sigint_stops_a_solve_without_limit(self):
        for threads in (1, 3):
            with self.subTest(threads=threads):
                out, status, sent = interrupted_child(threads)
                lines = out.split("\n")
                self.assertEqual(status, 0, out)
                words = lines[0].split()
                self.assertEqual(words[0], "interrupted", out)
                self.assertGreaterEqual(float(words[1]), sent)
                self.assertGreater(int(words[2]), 0)  # it had been searching
                self.assertEqual(lines[1], "next 20 0 %d" % (30000 * threads), out)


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


class Fuzz(unittest.TestCase):
    def test_random_call_sequences(self):
        """A short run of fuzz_calls.py (run it alone for longer): random
        calls with arguments of every type and range, each refusal checked
        for its exception and for leaving the solver as it was."""
        calls = 0
        for seed in range(60):
            with self.subTest(seed=seed):
                calls += fuzz_calls.run(seed)
        self.assertGreater(calls, 1000)


class Weighted(unittest.TestCase):
    """Soft clauses beside hard ones, a WCNF text, the cost and the model,
    and refusals that change nothing."""

    def test_soft_clauses_cost_and_model(self):
        with gsat.Solver() as s:
            s.set_time_limit(30)  # the proofs end each solve long before
            s.add_clauses([[1, 2], [-3, -1]])
            s.add_soft([-1], 5)
            s.add_soft([-2], 3)
            s.add_soft([3], 2 ** 63 - 1)
            for clause, weight, error in (([1], 0, ValueError), ([1], 2 ** 63, ValueError),
                                          ([1], True, TypeError), (["x"], 1, TypeError),
                                          ([0], 1, ValueError), (5, 1, TypeError)):
                with self.assertRaises(error):
                    s.add_soft(clause, weight)
            self.assertEqual(s.clauses, 5)
            self.assertEqual(s.solve(), gsat.OPTIMUM)
            self.assertEqual(s.cost(), 3)
            self.assertEqual(s.model(), [-1, 2, 3])
            self.assertEqual(s.solve([-2]), gsat.OPTIMUM)
            self.assertEqual(s.cost(), 5 + 2 ** 63 - 1)
            s.close()
            with self.assertRaises(gsat.GsatError):
                s.add_soft([1], 1)

    def test_wcnf_text(self):
        with gsat.Solver() as s:
            s.load_text("c both forms are read\nh 1 2 0\n4 -1 0\n6 -2 0\n")
            self.assertEqual(s.variables, 2)
            self.assertEqual(s.solve(), gsat.OPTIMUM)
            self.assertEqual(s.cost(), 4)
            self.assertEqual(s.model(), [1, -2])
        with gsat.Solver() as s:
            s.add_clause([1])
            self.assertEqual(s.solve(), gsat.SATISFIABLE)
            with self.assertRaises(gsat.GsatError):
                s.cost()  # no soft clauses: no cost


if __name__ == "__main__":
    unittest.main()
