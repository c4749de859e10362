"""The GSAT local search SAT solver from Python, over the shared library
libgsat (ctypes, standard library only).

    import gsat
    s = gsat.Solver()
    s.add_clauses([[1, 2], [-1, 2]])
    s.set_time_limit(10)
    if s.solve() == gsat.SATISFIABLE:
        print(s.model())

Settings are made with the set_* methods and, as in the C library, hold for
every later solve until they are set again; solve() takes only the
assumptions, which hold for that solve alone.

Every argument is checked before anything reaches the library: a call that
raises (TypeError or ValueError for an argument of the wrong type or out of
the C type's range, GsatError for a value the library refuses or a call out
of order) leaves the solver as it was. A closed solver raises GsatError on
every call but close(). Ctrl-C during solve() stops the search and raises
KeyboardInterrupt.

The library is looked for, in this order: the file that the GSAT_LIBRARY
environment variable names; next to this module; in the build tree beside
it (build/release/lib, build/debug/lib); under the installation prefix when
the module is installed as PREFIX/lib/python3/dist-packages/gsat.py; and
where the system's loader finds libgsat.so.0.
"""

import array
import collections
import ctypes
import ctypes.util
import glob
import itertools
import numbers
import operator
import os
import queue
import threading

__all__ = ["Solver", "GsatError", "SATISFIABLE", "UNSATISFIABLE", "OPTIMUM", "UNKNOWN",
           "library_path"]

SATISFIABLE = 10
UNSATISFIABLE = 20
OPTIMUM = 30  # a weighted formula's cheapest model, its cost proved the least
UNKNOWN = 0


class GsatError(Exception):
    """A call the library refused, with its message."""


class _Stats(ctypes.Structure):
    _fields_ = [
        ("flips", ctypes.c_uint64),
        ("tries", ctypes.c_uint64),
        ("seconds", ctypes.c_double),
        ("winner", ctypes.c_int32),
        ("winner_seed", ctypes.c_uint32),
        ("result", ctypes.c_int32),
        ("threads", ctypes.c_int32),
        ("solves", ctypes.c_uint64),
        ("fixed_by_units", ctypes.c_uint32),
        ("fixed_pure", ctypes.c_uint32),
        ("removed_clauses", ctypes.c_uint32),
        ("removed_literals", ctypes.c_uint32),
    ]


def _candidates():
    here = os.path.dirname(os.path.abspath(__file__))
    env = os.environ.get("GSAT_LIBRARY")
    if env:
        yield env
    names = ("libgsat.so", "libgsat.so.0")
    for name in names:
        yield os.path.join(here, name)
    root = os.path.dirname(here)
    for build in ("release", "debug"):
        for name in names:
            yield os.path.join(root, "build", build, "lib", name)
    # PREFIX/lib/python3/dist-packages/gsat.py: the library is in PREFIX/lib
    # or another library directory of the prefix.
    prefix = os.path.dirname(os.path.dirname(os.path.dirname(here)))
    for name in names:
        yield os.path.join(prefix, "lib", name)
        for found in sorted(glob.glob(os.path.join(prefix, "lib*", "*", name))):
            yield found
        yield os.path.join(prefix, "lib64", name)
    system = ctypes.util.find_library("gsat")
    if system:
        yield system


def _load():
    tried = []
    for path in _candidates():
        if os.sep in path and not os.path.exists(path):
            tried.append(path)
            continue
        try:
            return ctypes.CDLL(path), path
        except OSError as error:
            tried.append("%s (%s)" % (path, error))
    raise ImportError("gsat: libgsat not found; set GSAT_LIBRARY to its path. Tried: " +
                      ", ".join(tried))


_lib, library_path = _load()


def _declare(name, result, *arguments):
    function = getattr(_lib, name)
    function.restype = result
    function.argtypes = list(arguments)
    return function


class _Handle(ctypes.Structure):
    """The library's opaque `gsat` (include/gsat/gsat.h): only pointers to it exist."""


# The gsat_* functions take a `gsat *`; the IPASIR ones take the same handle
# as `void *`, which a pointer to _Handle converts to.
_hp = ctypes.POINTER(_Handle)
_vp = ctypes.c_void_p
_new = _declare("gsat_new", _hp)
_delete = _declare("gsat_delete", None, _hp)
_add = _declare("ipasir_add", None, _vp, ctypes.c_int32)
_assume = _declare("ipasir_assume", None, _vp, ctypes.c_int32)
_val = _declare("ipasir_val", ctypes.c_int32, _vp, ctypes.c_int32)
_failed = _declare("ipasir_failed", ctypes.c_int, _vp, ctypes.c_int32)
_solve = _declare("gsat_solve", ctypes.c_int, _hp)
_interrupt = _declare("gsat_interrupt", None, _hp)
_last_error = _declare("gsat_last_error", ctypes.c_char_p, _hp)
_set_seed = _declare("gsat_set_seed", ctypes.c_int, _hp, ctypes.c_uint32)
_set_threads = _declare("gsat_set_threads", ctypes.c_int, _hp, ctypes.c_int)
_set_time_limit = _declare("gsat_set_time_limit", ctypes.c_int, _hp, ctypes.c_double)
_set_flip_limit = _declare("gsat_set_flip_limit", ctypes.c_int, _hp, ctypes.c_uint64)
_set_strategy = _declare("gsat_set_strategy", ctypes.c_int, _hp, ctypes.c_char_p)
_set_option = _declare("gsat_set_option", ctypes.c_int, _hp, ctypes.c_char_p, ctypes.c_double)
_load_file = _declare("gsat_load_file", ctypes.c_int, _hp, ctypes.c_char_p)
_load_buffer = _declare("gsat_load_buffer", ctypes.c_int, _hp, ctypes.c_char_p, ctypes.c_size_t)
_variables = _declare("gsat_variables", ctypes.c_int32, _hp)
_clauses = _declare("gsat_clauses", ctypes.c_uint64, _hp)
_get_stats = _declare("gsat_get_stats", ctypes.c_int, _hp, ctypes.POINTER(_Stats))
_add_soft = _declare("gsat_add_soft", ctypes.c_int, _hp, ctypes.c_uint64,
                     ctypes.POINTER(ctypes.c_int32), ctypes.c_size_t)
_cost = _declare("gsat_cost", ctypes.c_char_p, _hp)
_signature = _declare("ipasir_signature", ctypes.c_char_p)


_NAMES = {SATISFIABLE: "SATISFIABLE", UNSATISFIABLE: "UNSATISFIABLE", OPTIMUM: "OPTIMUM"}
_MODELS, _REFUTED = (SATISFIABLE, OPTIMUM), (UNSATISFIABLE,)

# The C types' ranges. INT32_MIN is no literal: its negation does not exist.
_INT32_MIN, _INT32_MAX = -(2 ** 31), 2 ** 31 - 1
_SOFT_WEIGHT_MAX = 2 ** 63 - 1
_UINT32_MAX, _UINT64_MAX = 2 ** 32 - 1, 2 ** 64 - 1
_INT_BITS = 8 * ctypes.sizeof(ctypes.c_int)
_INT_MIN, _INT_MAX = -(2 ** (_INT_BITS - 1)), 2 ** (_INT_BITS - 1) - 1
# The array type code of int32_t, for literals.
_I32 = next(code for code in "ilq" if array.array(code).itemsize == 4)

# How long the main thread sleeps between looks at a solve that runs on the
# solving thread: a bound on the delay of Ctrl-C when the wait is not woken by it.
_WAIT_STEP = 0.02

_PLAIN_INT = frozenset((int,))


def signature():
    """Name and version of the library, for example 'gsat 0.1.0'."""
    return _signature().decode()


def _integer(value, what, low, high):
    """An int (or an object with __index__, not a bool) from low to high."""
    if isinstance(value, bool):
        raise TypeError("gsat: %s is an int, not the bool %r" % (what, value))
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError("gsat: %s is an int, not %r" % (what, value)) from None
    if not low <= number <= high:
        raise ValueError("gsat: %s %d is not from %d to %d" % (what, number, low, high))
    return number


def _literal(lit):
    if type(lit) is not int:
        if isinstance(lit, bool):
            raise TypeError("gsat: a literal is a non-zero int, not the bool %r" % (lit,))
        try:
            lit = operator.index(lit)
        except TypeError:
            raise TypeError("gsat: a literal is a non-zero int, not %r" % (lit,)) from None
    if lit == 0 or not _INT32_MIN < lit <= _INT32_MAX:
        raise ValueError("gsat: %r is not a literal (non-zero, from %d to %d)"
                         % (lit, _INT32_MIN + 1, _INT32_MAX))
    return lit


def _literals(items, what):
    """The literals of an iterable, all checked, as an array of int32."""
    if isinstance(items, (str, bytes, bytearray, memoryview)) or not _iterable(items):
        raise TypeError("gsat: %s is an iterable of non-zero ints, not %r" % (what, items))
    lits = items if isinstance(items, (list, tuple)) else list(items)
    if set(map(type, lits)) <= _PLAIN_INT:
        # Only ints (no bool, no other type): checked in C, as a whole.
        try:
            checked = array.array(_I32, lits)
        except OverflowError:
            checked = None
        if checked is not None and 0 not in checked and _INT32_MIN not in checked:
            return checked
    return array.array(_I32, [_literal(lit) for lit in lits])


def _iterable(items):
    try:
        iter(items)
    except TypeError:
        return False
    return True


def _real(value, what, bools=False):
    """A float from an int, a float or another real number (a bool only when
    `bools`: True and False then stand for 1 and 0)."""
    if (isinstance(value, bool) and not bools) or not isinstance(value, numbers.Real):
        raise TypeError("gsat: %s is a number, not %r" % (what, value))
    try:
        return float(value)
    except OverflowError:
        raise ValueError("gsat: %s %r is beyond a double" % (what, value)) from None


def _text(value, what):
    """A str without NUL (C would end it there), as UTF-8."""
    if not isinstance(value, str):
        raise TypeError("gsat: %s is a str, not %r" % (what, value))
    if "\0" in value:
        raise ValueError("gsat: %s %r holds a NUL character" % (what, value))
    return value.encode()


def _path(value):
    path = os.fsencode(value)  # TypeError for what is not a path
    if b"\0" in path:
        raise ValueError("gsat: the path %r holds a NUL character" % (value,))
    return path


def _feed(function, handle, values):
    """Calls function(handle, v) for every v in a loop that runs in C (map
    consumed by a deque of length 0): no Python code runs between two calls,
    so no signal handler can raise there and leave half a clause added."""
    collections.deque(map(function, itertools.repeat(handle, len(values)), values), maxlen=0)


class Solver:
    """One solver handle: the clauses added and the settings made stay for
    every later solve.

    One call at a time: a call made while another runs on the same solver
    (from another thread) raises GsatError, except interrupt(), which stops a
    running solve."""

    def __init__(self):
        self._handle = None
        self._busy = threading.Lock()  # held by the call using the handle
        self._life = threading.Lock()  # close() against interrupt()
        self._result = None
        self._assumed = ()  # the assumptions of the last solve
        handle = _new()
        if not handle:
            raise MemoryError("gsat: no memory for a solver")
        self._handle = handle

    # -- the handle's use: one call at a time, none after close() ----------

    def _enter(self):
        handle = self._handle
        if handle is None:
            raise GsatError("gsat: the solver is closed")
        if not self._busy.acquire(blocking=False):
            raise GsatError("gsat: the solver is in use by another call (one call at a time)")
        if self._handle is None:
            self._busy.release()
            raise GsatError("gsat: the solver is closed")
        return handle

    def _error(self, handle):
        return GsatError(_last_error(handle).decode(errors="replace"))

    def close(self):
        """Frees the handle (also done when the object is collected). Every
        later call but close() raises GsatError."""
        if self._handle is None:
            return
        if not self._busy.acquire(blocking=False):
            raise GsatError("gsat: the solver is in use by another call: it cannot be closed now")
        try:
            with self._life:
                handle, self._handle = self._handle, None
            if handle is not None:
                _delete(handle)
        finally:
            self._busy.release()

    def __del__(self):
        handle = getattr(self, "_handle", None)
        if handle is not None and _delete is not None:
            self._handle = None
            _delete(handle)

    def __enter__(self):
        if self._handle is None:
            raise GsatError("gsat: the solver is closed")
        return self

    def __exit__(self, *exc):
        self.close()

    @property
    def closed(self):
        return self._handle is None

    # -- the formula -----------------------------------------------------------

    @classmethod
    def from_dimacs(cls, path):
        """A solver holding the clauses of a DIMACS CNF file."""
        solver = cls()
        try:
            solver.load(path)
        except BaseException:
            solver.close()
            raise
        return solver

    def _forget(self):
        self._result = None
        self._assumed = ()

    def load(self, path):
        """Adds the clauses of a DIMACS CNF file (str, bytes or os.PathLike)."""
        path = _path(path)
        handle = self._enter()
        try:
            if _load_file(handle, path) < 0:
                raise self._error(handle)
            self._forget()
        finally:
            self._busy.release()

    def load_text(self, text):
        """Adds the clauses of DIMACS CNF text (str, or bytes-like: plain or
        compressed with gzip, xz or bzip2)."""
        if isinstance(text, str):
            data = text.encode()
        elif isinstance(text, (bytes, bytearray, memoryview)):
            data = bytes(text)
        else:
            raise TypeError("gsat: DIMACS text is a str or bytes, not %r" % (text,))
        handle = self._enter()
        try:
            if _load_buffer(handle, data, len(data)) < 0:
                raise self._error(handle)
            self._forget()
        finally:
            self._busy.release()

    def add_clause(self, literals):
        """Adds a clause (an iterable of non-zero ints); [] is the empty clause."""
        clause = _literals(literals, "a clause")
        clause.append(0)
        self._add(clause)

    def add_clauses(self, clauses):
        """Adds the clauses of an iterable of clauses, all or (when one of
        them is refused) none."""
        if isinstance(clauses, (str, bytes, bytearray, memoryview)) or not _iterable(clauses):
            raise TypeError("gsat: clauses are an iterable of clauses, not %r" % (clauses,))
        flat = array.array(_I32)
        for clause in clauses:
            flat.extend(_literals(clause, "a clause"))
            flat.append(0)
        self._add(flat)

    def add_soft(self, clause, weight):
        """Adds a soft clause (an iterable of non-zero ints) that costs
        weight (an int from 1 to 2^63-1) when false. With one, the formula is
        weighted: the clauses added and loaded are its hard clauses, and
        solve() looks for the cheapest model (OPTIMUM when its cost is proved
        the least, SATISFIABLE for a model of the hard clauses); cost() gives
        the model's cost."""
        lits = _literals(clause, "a soft clause")
        weight = _integer(weight, "the weight", 1, _SOFT_WEIGHT_MAX)
        handle = self._enter()
        try:
            self._forget()
            pointer = ctypes.cast(lits.buffer_info()[0], ctypes.POINTER(ctypes.c_int32))
            if _add_soft(handle, weight, pointer, len(lits)) < 0:
                raise self._error(handle)
        finally:
            self._busy.release()

    def cost(self):
        """After SATISFIABLE or OPTIMUM on a weighted formula: the model's
        cost (an int, exact beyond 2^64), counted on the formula as given."""
        handle = self._after(_MODELS, "cost")
        try:
            text = _cost(handle).decode()
            if text == "":
                raise GsatError("gsat: no cost: the formula has no soft clauses")
            return int(text)
        finally:
            self._busy.release()

    def _add(self, flat):
        handle = self._enter()
        try:
            self._forget()
            _feed(_add, handle, flat)
        finally:
            self._busy.release()

    @property
    def variables(self):
        """The largest variable of the formula (its clauses and problem
        lines; assumptions are not part of it)."""
        handle = self._enter()
        try:
            return _variables(handle)
        finally:
            self._busy.release()

    @property
    def clauses(self):
        """The clauses of the formula (the empty clause included)."""
        handle = self._enter()
        try:
            return _clauses(handle)
        finally:
            self._busy.release()

    # -- solving ---------------------------------------------------------------

    def solve(self, assumptions=()):
        """Searches: SATISFIABLE (10), UNSATISFIABLE (20: an empty clause,
        assumptions that contradict each other, or a refutation by unit
        propagation) or UNKNOWN (0: a limit reached, or interrupt()); on a
        weighted formula (WCNF loaded), SATISFIABLE is a model of the hard
        clauses and OPTIMUM (30) one whose cost is proved the least. The
        assumptions (non-zero ints) hold for this solve only.

        Without a limit, the search of an unsatisfiable formula that
        propagation does not refute does not end: Ctrl-C stops it (in the
        main thread the search runs on a thread kept for it while the main
        thread waits) and raises KeyboardInterrupt."""
        lits = _literals(assumptions, "assumptions")
        handle = self._enter()
        try:
            self._forget()
            if threading.current_thread() is threading.main_thread():
                status = self._solve_aside(handle, lits)
            else:
                status = _assume_and_solve(handle, lits)
            if status < 0:
                raise self._error(handle)
            self._result, self._assumed = status, tuple(lits)
            return status
        finally:
            self._busy.release()

    def _solve_aside(self, handle, lits):
        """Solves on the solving thread and waits in steps, so that Python
        runs its signal handlers; when one raises (Ctrl-C), stops the search
        and waits for its end before the exception goes on: the handle is
        never left in use."""
        # The first of "run" (by the solving thread) and "cancel" (by this
        # one, after an exception) decides whether the solve happens at all.
        claims, box, finished = [], [], threading.Event()

        def run():
            claims.append("run")
            if claims[0] != "run":
                return
            try:
                box.append(_assume_and_solve(handle, lits))
            finally:
                finished.set()

        try:
            try:
                _solving.submit(run)
            except RuntimeError:  # no thread to be had: solve here
                claims.append("cancel")
                if claims[0] == "cancel":
                    return _assume_and_solve(handle, lits)
            while not finished.wait(_WAIT_STEP):
                pass
            if not box:
                raise GsatError("gsat: the solve did not run")
            return box[0]
        except BaseException:
            while True:  # whatever further signal arrives meanwhile
                try:
                    if "cancel" not in claims:
                        claims.append("cancel")
                    if claims[0] == "run":
                        if not finished.is_set():
                            _interrupt(handle)
                        finished.wait()
                    break
                except BaseException:
                    continue
            if box and box[0] in (SATISFIABLE, UNSATISFIABLE, OPTIMUM):
                self._result, self._assumed = box[0], tuple(lits)
            raise

    def interrupt(self):
        """Stops a running solve (from any thread, or a signal handler);
        without one, the next solve returns UNKNOWN at once."""
        with self._life:
            if self._handle is None:
                raise GsatError("gsat: the solver is closed")
            _interrupt(self._handle)

    # -- settings --------------------------------------------------------------

    def _set(self, function, value):
        handle = self._enter()
        try:
            if function(handle, value) < 0:
                raise self._error(handle)
        finally:
            self._busy.release()

    def set_seed(self, seed):
        """Seed of the random engines, 0 to 2^32-1 (default 0): worker i
        searches as worker 0 with seed + i would, and as worker i of
        `gsat --seed=SEED`."""
        self._set(_set_seed, _integer(seed, "the seed", 0, _UINT32_MAX))

    def set_threads(self, threads):
        """Workers racing on the formula, 1 to 4096 (default 1)."""
        self._set(_set_threads, _integer(threads, "the thread count", _INT_MIN, _INT_MAX))

    def set_time_limit(self, seconds):
        """Wall-clock seconds a solve may take (default 0: no limit)."""
        self._set(_set_time_limit, _real(seconds, "the time limit"))

    def set_flip_limit(self, flips):
        """Flips each worker may make in a solve, 0 to 2^64-1 (default 0: no
        limit)."""
        self._set(_set_flip_limit, _integer(flips, "the flip limit", 0, _UINT64_MAX))

    def set_strategy(self, names):
        """'auto' (the default), or configurations separated by commas, as
        gsat's --config takes them (rows of the configuration table,
        heuristics by name or number, 'mixed')."""
        self._set(_set_strategy, _text(names, "the strategy"))

    def set_option(self, name, value):
        """A search knob by gsat's name ('noise', 'cb', 'eps', 'try-flips',
        'greedy-factor', ...; '_' for '-'), with gsat's ranges (`gsat --help`
        lists them); True and False stand for 1 and 0.
        set_option('deterministic', 1) makes a solve with several threads
        give the same model and statistics on every run."""
        name = _text(name, "the option name")
        value = _real(value, "the value of option %r" % (name.decode(),), bools=True)
        handle = self._enter()
        try:
            if _set_option(handle, name, value) < 0:
                raise self._error(handle)
        finally:
            self._busy.release()

    # -- results ---------------------------------------------------------------

    def _after(self, results, what):
        handle = self._enter()
        if self._result not in results:
            self._busy.release()
            raise GsatError("gsat: no %s: the last solve did not return %s"
                            % (what, " or ".join(_NAMES[r] for r in results)))
        return handle

    def _model_variables(self, handle):
        """The variables a model gives: the formula's and the assumptions'."""
        return max([_variables(handle)] + [abs(lit) for lit in self._assumed])

    def value(self, lit):
        """After SATISFIABLE (or OPTIMUM): True when lit is true in the
        model, False when it is false, None for a variable beyond every one
        of the formula and of the solve's assumptions."""
        lit = _literal(lit)
        handle = self._after(_MODELS, "model")
        try:
            v = _val(handle, lit)
            if v == 0 and abs(lit) <= self._model_variables(handle):
                raise GsatError("gsat: no model: the library holds none")
            return None if v == 0 else v == lit
        finally:
            self._busy.release()

    def model(self):
        """After SATISFIABLE (or OPTIMUM): the model as DIMACS literals, one
        per variable 1..n (v when true, -v when false), n the largest of the
        formula and of the solve's assumptions."""
        handle = self._after(_MODELS, "model")
        try:
            values = [_val(handle, v) for v in range(1, self._model_variables(handle) + 1)]
            if 0 in values:
                raise GsatError("gsat: no model: the library holds none")
            return values
        finally:
            self._busy.release()

    def failed(self, lit):
        """After UNSATISFIABLE: whether the assumption lit of that solve is
        part of the reason (the library's ipasir_failed: both of two
        contradicting assumptions, or those that unit propagation needed to
        refute the formula). ValueError for a literal that was not assumed."""
        lit = _literal(lit)
        handle = self._after(_REFUTED, "reason")
        try:
            if lit not in self._assumed:
                raise ValueError("gsat: %d is not an assumption of the last solve" % (lit,))
            return _failed(handle, lit) != 0
        finally:
            self._busy.release()

    def core(self):
        """After UNSATISFIABLE: the failed assumptions of that solve, in the
        order given, each once; [] when the formula is refuted without them."""
        handle = self._after(_REFUTED, "reason")
        try:
            return [lit for lit in dict.fromkeys(self._assumed) if _failed(handle, lit)]
        finally:
            self._busy.release()

    def stats(self):
        """Figures of the last solve, as a dict."""
        handle = self._enter()
        try:
            s = _Stats()
            if _get_stats(handle, ctypes.byref(s)) < 0:
                raise self._error(handle)
            return {name: getattr(s, name) for name, _ in _Stats._fields_}
        finally:
            self._busy.release()


class _SolvingThread:
    """The thread that runs the main thread's solves, started at the first
    and kept (again in a child after fork): the main thread waits for each
    solve to end, so there is one at a time."""

    def __init__(self):
        self.jobs, self.thread, self.pid = None, None, None

    def submit(self, job):
        if self.pid != os.getpid() or not self.thread.is_alive():
            self.pid = None
            self.jobs = queue.SimpleQueue()
            self.thread = threading.Thread(target=self.serve, args=(self.jobs,),
                                           name="gsat-solve", daemon=True)
            self.thread.start()
            self.pid = os.getpid()
        self.jobs.put(job)

    @staticmethod
    def serve(jobs):
        while True:
            job = jobs.get()
            try:
                job()
            except BaseException:  # noqa: BLE001 - the waiting thread sees no result
                pass
            del job


_solving = _SolvingThread()


def _assume_and_solve(handle, lits):
    _feed(_assume, handle, lits)
    return _solve(handle)
