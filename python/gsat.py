"""The GSAT local search SAT solver from Python, over the shared library
libgsat (ctypes, standard library only).

    import gsat
    s = gsat.Solver()
    s.add_clause([1, 2]); s.add_clause([-1, 2])
    s.set_time_limit(10)
    if s.solve() == gsat.SATISFIABLE:
        print(s.model())

Settings are made with the set_* methods and, as in the C library, hold for
every later solve until they are set again; solve() takes only the
assumptions, which hold for that solve alone.

The library is looked for, in this order: the file that the GSAT_LIBRARY
environment variable names; next to this module; in the build tree beside
it (build/release/lib, build/debug/lib); under the installation prefix when
the module is installed as PREFIX/lib/python3/dist-packages/gsat.py; and
where the system's loader finds libgsat.so.0.
"""

import ctypes
import ctypes.util
import glob
import os

__all__ = ["Solver", "GsatError", "SATISFIABLE", "UNSATISFIABLE", "UNKNOWN", "library_path"]

SATISFIABLE = 10
UNSATISFIABLE = 20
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
_get_stats = _declare("gsat_get_stats", ctypes.c_int, _hp, ctypes.POINTER(_Stats))
_signature = _declare("ipasir_signature", ctypes.c_char_p)

_INT32_MIN, _INT32_MAX = -(2 ** 31), 2 ** 31 - 1


def signature():
    """Name and version of the library, for example 'gsat 0.1.0'."""
    return _signature().decode()


class Solver:
    """One solver handle: the clauses added and the settings made stay for
    every later solve."""

    def __init__(self):
        self._handle = _new()
        if not self._handle:
            raise MemoryError("gsat: no memory for a solver")
        self._result = None

    def close(self):
        """Frees the handle (also done when the object is collected)."""
        if self._handle:
            _delete(self._handle)
            self._handle = None

    def __del__(self):
        self.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _check(self, status):
        if status < 0:
            raise GsatError(_last_error(self._handle).decode(errors="replace"))
        return status

    @staticmethod
    def _literal(lit):
        if isinstance(lit, bool) or not isinstance(lit, int):
            raise TypeError("gsat: a literal is a non-zero int, not %r" % (lit,))
        if lit == 0 or not _INT32_MIN < lit <= _INT32_MAX:
            raise ValueError("gsat: %r is not a literal (non-zero, within 32 bits)" % (lit,))
        return lit

    @classmethod
    def from_dimacs(cls, path):
        """A solver holding the clauses of a DIMACS CNF file."""
        solver = cls()
        solver.load(path)
        return solver

    def load(self, path):
        """Adds the clauses of a DIMACS CNF file."""
        self._check(_load_file(self._handle, os.fsencode(path)))

    def load_text(self, text):
        """Adds the clauses of DIMACS CNF text (str or bytes)."""
        data = text.encode() if isinstance(text, str) else bytes(text)
        self._check(_load_buffer(self._handle, data, len(data)))

    def add_clause(self, literals):
        """Adds a clause (an iterable of non-zero ints); [] is the empty clause."""
        lits = [self._literal(lit) for lit in literals]
        for lit in lits:
            _add(self._handle, lit)
        _add(self._handle, 0)
        self._result = None

    def solve(self, assumptions=()):
        """Searches: SATISFIABLE (10), UNSATISFIABLE (20: an empty clause, or
        a refutation by unit propagation) or UNKNOWN (0: a limit reached, or
        interrupt()). The assumptions (non-zero ints) hold for this solve
        only."""
        for lit in assumptions:
            _assume(self._handle, self._literal(lit))
        self._result = self._check(_solve(self._handle))
        return self._result

    def set_seed(self, seed):
        """Seed of the random engines (default 0): worker i searches as worker 0
        with seed + i would, and as worker i of `gsat --seed=SEED`."""
        self._check(_set_seed(self._handle, seed))

    def set_threads(self, threads):
        """Workers racing on the formula, 1 to 4096 (default 1)."""
        self._check(_set_threads(self._handle, threads))

    def set_time_limit(self, seconds):
        """Wall-clock seconds a solve may take (default 0: no limit)."""
        self._check(_set_time_limit(self._handle, float(seconds)))

    def set_flip_limit(self, flips):
        """Flips each worker may make in a solve (default 0: no limit)."""
        self._check(_set_flip_limit(self._handle, flips))

    def set_strategy(self, names):
        """'auto' (the default), or configurations separated by commas, as
        gsat's --config takes them (rows of the configuration table,
        heuristics by name or number, 'mixed')."""
        self._check(_set_strategy(self._handle, str(names).encode()))

    def set_option(self, name, value):
        """A search knob by gsat's name ('noise', 'cb', 'eps', 'try-flips',
        'greedy-factor', ...; '_' for '-'), with gsat's ranges (`gsat --help`
        lists them). set_option('deterministic', 1) makes a solve with
        several threads give the same model and statistics on every run."""
        self._check(_set_option(self._handle, name.encode(), float(value)))

    def interrupt(self):
        """Stops a running solve (from any thread); without one, the next
        solve returns UNKNOWN at once."""
        _interrupt(self._handle)

    def value(self, lit):
        """After SATISFIABLE: True when lit is true in the model, False when
        it is false, None for a variable beyond every one of the formula."""
        if self._result != SATISFIABLE:
            raise GsatError("gsat: no model: the last solve did not return SATISFIABLE")
        v = _val(self._handle, self._literal(lit))
        return None if v == 0 else v == lit

    def model(self):
        """After SATISFIABLE: the model as DIMACS literals, one per variable
        1..n (v when true, -v when false)."""
        if self._result != SATISFIABLE:
            raise GsatError("gsat: no model: the last solve did not return SATISFIABLE")
        return [_val(self._handle, v) or v for v in range(1, _variables(self._handle) + 1)]

    def stats(self):
        """Figures of the last solve, as a dict."""
        s = _Stats()
        self._check(_get_stats(self._handle, ctypes.byref(s)))
        return {name: getattr(s, name) for name, _ in _Stats._fields_}

    @property
    def variables(self):
        return _variables(self._handle)
