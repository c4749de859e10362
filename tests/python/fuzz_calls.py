"""Random call sequences on gsat.Solver, with arguments of every type and
range, against an account of what each call must do.

Two solvers take the same sequence: the first every call, the second only
the calls the first accepted. Every refused call must raise the exception
its argument deserves and leave the first solver as the second: their
variable and clause counts, results, models, reasons and statistics agree
(exactly with one thread, where the search repeats). Every answer is
checked against the clauses given: a model satisfies them and the
assumptions, a refutation and a reason are confirmed by enumeration.

    python3 fuzz_calls.py [--seconds S] [--first-seed N] [--steps N]

runs sequences from seed N on until S seconds have passed and prints the
count of sequences and calls; the first failure ends it with its seed.
"""

import argparse
import gzip
import itertools
import math
import random
import sys
import time

import gsat

VARIABLES = 9  # every valid literal names one of 1..VARIABLES


class Index:
    """An int-like object (as numpy's integers are): taken where an int is."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value

    def __repr__(self):
        return "Index(%d)" % self.value


class Broken(Exception):
    """Raised by an iterable in the middle of its items."""


def raising(items):
    for item in items:
        yield item
    raise Broken("the iterable fails")


def literal_fault(lit):
    """The exception a literal deserves, None when it is one."""
    if isinstance(lit, bool):
        return TypeError
    if isinstance(lit, Index):
        lit = lit.value
    elif not isinstance(lit, int):
        return TypeError
    return ValueError if lit == 0 or not -(2 ** 31) < lit < 2 ** 31 else None


def plain(lit):
    return lit.value if isinstance(lit, Index) else lit


class Case:
    """An argument as passed, what it should raise, the value it stands for
    and what the mirror is given for it (the value, by default, as an
    iterator passed is used up)."""

    def __init__(self, argument, fault=None, value=None, describe=None, again=None):
        self.argument, self.fault, self.value = argument, fault, value
        self.describe = describe if describe is not None else repr(argument)
        if again is None:
            again = value if value is not None else argument
        self.again = again


class Generator:
    def __init__(self, rng):
        self.rng = rng

    def chance(self, p):
        return self.rng.random() < p

    def valid_literal(self):
        v = self.rng.randint(1, VARIABLES)
        lit = v if self.chance(0.5) else -v
        return Index(lit) if self.chance(0.05) else lit

    def bad_literal(self):
        return self.rng.choice([0, 2 ** 31, -(2 ** 31), 2 ** 40, -(2 ** 64), True, False, 1.0, -2.5,
                                "1", b"1", None, [1], Index(0), Index(2 ** 31), float("nan"),
                                complex(1, 0)])

    def literals(self, what):
        """A Case for an iterable of literals (a clause or assumptions)."""
        r = self.rng
        n = r.choice([0, 1, 2, 3, 3, 4, 5])
        lits = [self.valid_literal() for _ in range(n)]
        roll = r.random()
        if roll < 0.25 and n:
            lits[r.randrange(n)] = self.bad_literal()
        elif roll < 0.3:
            return Case(r.choice([5, None, 1.5, "1 2", b"\x01", object()]), TypeError)
        fault = next((f for f in map(literal_fault, lits) if f is not None), None)
        value = [plain(lit) for lit in lits]
        shape = r.random()
        if shape < 0.1 and fault is None:
            return Case(raising(lits), Broken, describe="raising(%r)" % (lits,))
        if shape < 0.2:
            return Case(iter(lits), fault, value, describe="iter(%r)" % (lits,))
        if shape < 0.3:
            return Case(tuple(lits), fault, value)
        return Case(lits, fault, value)

    def clauses(self):
        r = self.rng
        if r.random() < 0.05:
            return Case(r.choice([5, None, "1 0", 2.0]), TypeError)
        parts = [self.literals("clause") for _ in range(r.randint(0, 4))]
        fault = next((p.fault for p in parts if p.fault is not None), None)
        args = [p.argument for p in parts]
        shown = "[%s]" % ", ".join(p.describe for p in parts)
        value = [p.value for p in parts]
        if r.random() < 0.2:
            return Case(iter(args), fault, value, describe="iter(%s)" % shown)
        return Case(args, fault, value, describe=shown)

    def integer(self, low, high, usable, accepted):
        """A Case for an argument of C type range [low, high]: an int drawn
        from `usable`, an edge, or one of another type; None for a value the
        library accepts (`accepted`) but the run does not use."""
        r = self.rng
        roll = r.random()
        if roll < 0.5:
            v = r.choice(usable)
            return Case(Index(v) if self.chance(0.1) else v, None, v)
        if roll < 0.85:
            v = r.choice([low - 1, high + 1, low - 2 ** 33, high + 2 ** 32 + 2, -1, 2 ** 64, 2 ** 100,
                          low, high, 0, 4097, -5])
            if not low <= v <= high:
                return Case(v, ValueError)
            if not accepted(v):
                return Case(v, gsat.GsatError)
            return Case(v, None, v) if v in usable else None
        return Case(r.choice([True, False, 1.0, "3", None, [2], float("inf")]), TypeError)

    def text(self, valid, refused):
        r = self.rng
        roll = r.random()
        if roll < 0.6:
            v = r.choice(valid)
            return Case(v, None, v)
        if roll < 0.8:
            return Case(r.choice(refused), gsat.GsatError)
        if roll < 0.9:
            return Case(r.choice(valid) + "\0x", ValueError)
        return Case(r.choice([None, 7, b"auto", ["auto"]]), TypeError)

    def dimacs(self):
        """A Case for load_text: its value is (variables, clauses)."""
        r = self.rng
        n = r.randint(1, VARIABLES)
        clauses = [[r.choice((1, -1)) * r.randint(1, n) for _ in range(r.randint(1, 3))]
                   for _ in range(r.randint(0, 4))]
        text = "p cnf %d %d\n" % (n, len(clauses)) + "".join(
            " ".join(map(str, c)) + " 0\n" for c in clauses)
        roll = r.random()
        value = (n, clauses)
        if roll < 0.5:
            return Case(text, None, value, again=text)
        if roll < 0.65:
            packed = gzip.compress(text.encode())
            return Case(packed, None, value, describe="gzip(%r)" % text, again=packed)
        if roll < 0.75:
            return Case(bytearray(text.encode()), None, value, again=text)
        if roll < 0.9:
            return Case(r.choice(["c nothing\n", "p cnf x y\n", "p cnf 2 1\n1 a 0\n",
                                  gzip.compress(text.encode())[:-9]]), gsat.GsatError)
        return Case(r.choice([None, 5, [1, 0], 1.5]), TypeError)


def satisfies(assignment, clauses):
    return all(any((lit > 0) == assignment[abs(lit)] for lit in c) for c in clauses)


def satisfiable(clauses, variables):
    """Whether some assignment of 1..variables satisfies the clauses."""
    for bits in itertools.product((False, True), repeat=variables):
        if satisfies((None,) + bits, clauses):
            return True
    return False


class Divergence(AssertionError):
    pass


class Run:
    """One sequence: the solver under test, its mirror and the account."""

    STRATEGIES = ["auto", "probsat", "walksat", "walksat-skc", "novelty+", "ccswt", "mixed", "7",
                  "probsat,ccswt", "skc"]
    REFUSED_STRATEGIES = ["annealing", "", "auto,", "12", "probsat;ccswt"]

    def __init__(self, seed, steps):
        self.rng = random.Random(seed)
        self.gen = Generator(self.rng)
        self.steps = steps
        self.log = []
        self.test, self.mirror = gsat.Solver(), gsat.Solver()
        # What the formula holds, as given.
        self.clauses, self.variables = [], 0
        self.threads, self.closed = 1, False
        self.solved_threads = 1  # the threads of the last solve
        self.last = None  # (result, assumptions) of the last solve
        self.calls = 0
        for s in (self.test, self.mirror):
            # A flip limit always: an unsatisfiable formula is then searched
            # for a bounded time. The time limit only guards against a hang.
            s.set_flip_limit(20000)
            s.set_time_limit(60)

    def fail(self, message):
        raise Divergence("%s\n  calls so far:\n    %s" % (message, "\n    ".join(self.log[-25:])))

    def call(self, name, case=None, *more, apply=None):
        """Calls the method on the solver under test; checks what it raised
        against case.fault; on success replays the call on the mirror and
        applies the account's update."""
        cases = ([case] if case is not None else []) + list(more)
        args = [c.argument for c in cases]
        self.log.append("%s(%s)" % (name, ", ".join(c.describe for c in cases)))
        self.calls += 1
        expected = next((c.fault for c in cases if c.fault is not None), None)
        if self.closed and expected is None:  # arguments are checked first
            expected = gsat.GsatError
        try:
            result = getattr(self.test, name)(*args)
        except Exception as error:  # noqa: BLE001 - the kind is the check
            if expected is None or type(error) is not expected:
                self.fail("%s raised %s: %s (expected %s)" % (self.log[-1], type(error).__name__, error,
                                                             expected.__name__ if expected else "none"))
            return None, error
        if expected is not None:
            self.fail("%s returned %r (expected %s)" % (self.log[-1], result, expected.__name__))
        try:
            mirrored = getattr(self.mirror, name)(*[c.again for c in cases])
        except gsat.GsatError as error:
            # After solves with several threads, one may hold a model the
            # other did not find.
            if self.solved_threads == 1:
                self.fail("%s: the mirror raised %s" % (self.log[-1], error))
            mirrored = error
        if apply is not None:
            apply(*[c.value for c in cases])
        return (result, mirrored), None

    # -- the account's updates ---------------------------------------------

    def added(self, *clauses):
        for c in clauses:
            self.clauses.append(list(c))
            self.variables = max([self.variables] + [abs(lit) for lit in c])
        self.last = None

    def loaded(self, value):
        n, clauses = value
        self.clauses.extend(clauses)
        self.variables = max(self.variables, n)
        self.last = None

    # -- the steps ------------------------------------------------------------

    def step(self):
        r, g = self.rng, self.gen
        roll = r.random()
        if roll < 0.18:
            self.call("add_clause", g.literals("clause"), apply=self.added)
        elif roll < 0.26:
            self.call("add_clauses", g.clauses(), apply=lambda cs: self.added(*cs))
        elif roll < 0.30:
            self.call("load_text", g.dimacs(), apply=self.loaded)
        elif roll < 0.50:
            self.solve(g.literals("assumptions"))
        elif roll < 0.54:
            self.integer_call("set_seed", g.integer(0, 2 ** 32 - 1, range(0, 2 ** 32), lambda v: True))
        elif roll < 0.58:
            self.integer_call("set_threads", g.integer(-(2 ** 31), 2 ** 31 - 1, range(1, 4),
                                                       lambda v: 1 <= v <= 4096),
                              apply=self.set_threads)
        elif roll < 0.62:
            # 0 is no limit, and a large one takes long: not used.
            self.integer_call("set_flip_limit", g.integer(0, 2 ** 64 - 1, range(2000, 30001),
                                                          lambda v: True))
        elif roll < 0.64:
            self.call("set_time_limit", self.time_limit())
        elif roll < 0.68:
            self.call("set_strategy", g.text(self.STRATEGIES, self.REFUSED_STRATEGIES))
        elif roll < 0.74:
            name, value = self.option()
            self.call("set_option", name, value)
        elif roll < 0.80:
            self.value()
        elif roll < 0.84:
            self.failed()
        elif roll < 0.97:
            self.compare()
        elif roll < 0.975:
            self.call("interrupt")
        elif roll < 0.98 and not self.closed:
            self.call("close")
            self.closed = True
        else:
            self.compare()

    def integer_call(self, name, case, apply=None):
        if case is not None:
            self.call(name, case, apply=apply)

    def literal(self, among=()):
        """A literal for value() or failed(), often one of `among`."""
        if among and self.gen.chance(0.6):
            lit = self.rng.choice(among)
        else:
            lit = self.gen.valid_literal() if self.gen.chance(0.7) else self.gen.bad_literal()
        fault = literal_fault(lit)
        return lit, fault, (plain(lit) if fault is None else None)

    def value(self):
        lit, fault, v = self.literal()
        if fault is None and not self.closed and (self.last is None or
                                                  self.last[0] != gsat.SATISFIABLE):
            fault = gsat.GsatError
        outcome, _ = self.call("value", Case(lit, fault, v))
        if outcome is None or self.closed:
            return
        got = outcome[0]
        given = max([self.variables] + [abs(lit) for lit in self.last[1]])
        if abs(v) > given:
            if got is not None:
                self.fail("value(%d) beyond the %d variables gave %r" % (v, given, got))
        elif got is not (v in self.test.model()):
            self.fail("value(%d) gave %r against the model" % (v, got))
        if self.solved_threads == 1 and outcome[1] != got:
            self.fail("value(%d): %r and the mirror's %r" % (v, got, outcome[1]))

    def failed(self):
        assumed = self.last[1] if self.last is not None else []
        lit, fault, v = self.literal(assumed)
        if fault is None and not self.closed:
            if self.last is None or self.last[0] != gsat.UNSATISFIABLE:
                fault = gsat.GsatError
            elif v not in assumed:
                fault = ValueError
        outcome, _ = self.call("failed", Case(lit, fault, v))
        if outcome is not None and not self.closed and outcome[0] != (v in self.test.core()):
            self.fail("failed(%d) is %r, the reason %r" % (v, outcome[0], self.test.core()))

    def set_threads(self, value):
        self.threads = value

    def time_limit(self):
        r = self.rng
        roll = r.random()
        if roll < 0.4:
            v = r.choice([60, 120.5, 1e9])
            return Case(v, None, v)
        if roll < 0.7:
            return Case(r.choice([-1, -1e-9, float("nan"), float("inf"), -float("inf")]), gsat.GsatError)
        if roll < 0.8:
            return Case(10 ** 400, ValueError)
        return Case(r.choice(["10", None, True, [1], complex(1, 1)]), TypeError)

    OPTIONS = {  # name: (accepted values, refused values)
        "noise": ([0, 0.25, 0.5, 1], [1.5, -0.1, float("nan")]),
        "eps": ([0, 0.9, 2.5], [-1]),
        "cb": ([0.5, 2.06, 3], [0, -1]),
        "try-flips": ([1, 50, 1000, 2 ** 31 - 1], [0, 2.5, 2 ** 31]),
        "try_flips": ([100], [-3]),
        "from-best": ([0, 1, True, False], [2, 0.5]),
        "simplify": ([0, 1, True, False], [3]),
        "heuristic": ([-1, 0, 5, 7, 11], [12, -2, 1.5]),
        "greedy-factor": ([0, 0.8, 1], [1.01]),
        "no-such-option": ([], [1, 0]),
    }

    def option(self):
        r = self.rng
        name = r.choice(sorted(self.OPTIONS))
        accepted, refused = self.OPTIONS[name]
        roll = r.random()
        if roll < 0.05:
            return Case(r.choice([None, 3, b"noise"]), TypeError), Case(1, None, 1)
        if roll < 0.08:
            return Case(name + "\0", ValueError), Case(0.5, None, 0.5)
        if roll < 0.5 and accepted:
            v = r.choice(accepted)
            return Case(name, None, name), Case(v, None, v)
        if roll < 0.85 or not accepted:
            v = r.choice(refused)
            return Case(name, None, name), Case(v, gsat.GsatError, v)
        if roll < 0.93:
            return Case(name, None, name), Case(10 ** 400, ValueError)
        return Case(name, None, name), Case(r.choice(["0.5", None, [1], complex(0, 1)]), TypeError)

    def solve(self, case):
        outcome, _ = self.call("solve", case)
        if outcome is None:
            return
        result, mirrored = outcome
        assumptions = case.value
        self.last = (result, assumptions)
        self.solved_threads = self.threads
        if result not in (gsat.SATISFIABLE, gsat.UNSATISFIABLE, gsat.UNKNOWN):
            self.fail("solve returned %r" % (result,))
        if self.threads == 1 and result != mirrored:
            self.fail("solve returned %r, its mirror %r" % (result, mirrored))
        if gsat.UNSATISFIABLE in (result, mirrored) and result != mirrored:
            self.fail("a refutation for one solver only: %r and %r" % (result, mirrored))
        units = [[lit] for lit in assumptions]
        # A model gives the assumptions' variables too; the formula's count
        # does not hold them.
        variables = max([self.variables] + [abs(lit) for lit in assumptions])
        if result == gsat.SATISFIABLE:
            model = self.test.model()
            if [abs(lit) for lit in model] != list(range(1, variables + 1)):
                self.fail("the model %r does not give each of 1..%d" % (model, variables))
            assignment = [None] + [lit > 0 for lit in model]
            if not satisfies(assignment, self.clauses + units):
                self.fail("the model %r leaves a clause or an assumption false" % (model,))
        if result == gsat.UNSATISFIABLE:
            if satisfiable(self.clauses + units, variables):
                self.fail("UNSATISFIABLE for a satisfiable formula")
            core = self.test.core()
            if not set(core) <= set(assumptions) or len(set(core)) != len(core):
                self.fail("the reason %r is not a set of the assumptions %r" % (core, assumptions))
            if satisfiable(self.clauses + [[lit] for lit in core], variables):
                self.fail("the reason %r does not refute the formula" % (core,))
            if core != self.mirror.core():
                self.fail("reasons %r and %r" % (core, self.mirror.core()))
            for lit in assumptions:
                if self.test.failed(lit) != (lit in core):
                    self.fail("failed(%d) disagrees with the reason %r" % (lit, core))

    def compare(self):
        """The state of both solvers, seen through every reading call."""
        if self.closed:
            for name in ("model", "core", "stats", "solve", "interrupt", "__enter__"):
                self.call(name)
            for prop in ("variables", "clauses"):
                try:
                    getattr(self.test, prop)
                except gsat.GsatError:
                    continue
                self.fail("%s of a closed solver did not raise" % prop)
            return
        seen = []
        for s in (self.test, self.mirror):
            state = {"variables": s.variables, "clauses": s.clauses}
            for name in ("model", "core"):
                try:
                    state[name] = getattr(s, name)()
                except gsat.GsatError as error:
                    state[name] = str(error)
            stats = s.stats()
            del stats["seconds"]
            if self.solved_threads != 1:  # which worker finds what is a race
                stats = {k: stats[k] for k in ("threads", "solves")}
                del state["model"], state["core"]
            state["stats"] = stats
            seen.append(state)
        self.log.append("compare()")
        if seen[0] != seen[1]:
            self.fail("the solvers differ:\n    %r\n    %r" % tuple(seen))
        if seen[0]["variables"] != self.variables:
            self.fail("%d variables, %d given" % (seen[0]["variables"], self.variables))
        # The count holds the empty clause once, however often it was added.
        count = sum(1 for c in self.clauses if c) + (1 if [] in self.clauses else 0)
        if seen[0]["clauses"] != count:
            self.fail("%d clauses, %d given" % (seen[0]["clauses"], count))

    def run(self):
        try:
            for _ in range(self.steps):
                self.step()
            self.compare()
        finally:
            self.test.close()
            self.mirror.close()
        return self.calls


def run(seed, steps=60):
    """One sequence of `steps` random calls; returns the calls made."""
    return Run(seed, steps).run()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--first-seed", type=int, default=0)
    parser.add_argument("--steps", type=int, default=60)
    options = parser.parse_args()
    started = time.monotonic()
    seed, calls = options.first_seed, 0
    while time.monotonic() - started < options.seconds:
        try:
            calls += run(seed, options.steps)
        except Divergence as failure:
            print("seed %d: %s" % (seed, failure), flush=True)
            print("sequences %d calls %d failures 1" % (seed - options.first_seed, calls))
            return 1
        seed += 1
    cpu = time.process_time()
    print("sequences %d (seeds %d..%d) calls %d failures 0 wall %.0f s cpu %.0f s"
          % (seed - options.first_seed, options.first_seed, seed - 1, calls,
             time.monotonic() - started, cpu))
    return 0


if __name__ == "__main__":
    sys.exit(main())
