/* The GSAT engine's own settings and results, beside the IPASIR functions.
 *
 * Every function takes a solver handle, `gsat *`: the object gsat_new
 * returns, which is the one ipasir_init returns (as `void *`, the IPASIR
 * interface's type; in C it converts to `gsat *` without a cast, in C++
 * use gsat_new or a static_cast). The type is opaque: a pointer of another
 * kind is refused when the call is compiled. Functions returning int return
 * 0 on success and -1 on an error, whose message gsat_last_error then gives;
 * the handle is left as it was. When memory runs out the call fails the
 * same way, with a message "out of memory while ..."; the library never
 * aborts. Settings stay for every later solve until they are set again.
 *
 * Threads: as in ipasir.h, one thread at a time per handle, any number of
 * handles at once; gsat_interrupt alone may be called from another thread
 * while a solve runs.
 */
#ifndef GSAT_GSAT_H_PUBLIC
#define GSAT_GSAT_H_PUBLIC

#include <stddef.h>
#include <stdint.h>

#include "ipasir.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A solver handle. */
typedef struct gsat gsat;

/* The library's version, for example "0.1.0". */
IPASIR_API const char* gsat_version(void);

/* Same as ipasir_init and ipasir_release: a new handle (NULL when memory
 * runs out), with its default limits from GSAT_TIME_LIMIT and
 * GSAT_FLIP_LIMIT as ipasir.h says, and its end (NULL is accepted). */
IPASIR_API gsat* gsat_new(void);
IPASIR_API void gsat_delete(gsat* solver);

/* The message of the last failed call on this handle, or "" when the last
 * call that could fail succeeded. The text stays valid until the next call
 * on the handle. */
IPASIR_API const char* gsat_last_error(gsat* solver);

/* Seed of the random engines (default 0). Worker i of a solve searches as
 * worker 0 of a solve with seed + i would, and as the gsat program's worker i
 * with --seed=seed: a solve with one thread and the same seed repeats
 * exactly, and `gsat -t 1 --seed=S --config=X` makes the same flips as a solve
 * with seed S and strategy X. */
IPASIR_API int gsat_set_seed(gsat* solver, uint32_t seed);

/* Workers racing on the formula, each a thread with its own seed (default 1;
 * 1 to 4096, as everywhere). The formula is shared read-only by the workers. */
IPASIR_API int gsat_set_threads(gsat* solver, int threads);

/* Wall-clock seconds a solve may take (default GSAT_TIME_LIMIT, else 0: no
 * limit). */
IPASIR_API int gsat_set_time_limit(gsat* solver, double seconds);

/* Flips each worker may make in a solve (default GSAT_FLIP_LIMIT, else 0: no
 * limit). */
IPASIR_API int gsat_set_flip_limit(gsat* solver, uint64_t flips);

/* The strategy, as the gsat program's --config takes it: "auto" (the
 * default) runs the search configurations chosen by the shape of the
 * formula searched (clause lengths, ratio, size; after simplification),
 * spread over the workers as the gsat program spreads them (worker 0 on the
 * first), or, when the option "heuristic" is set, that heuristic on every
 * worker. Otherwise names separated by commas, in any case ("ProbSAT"
 * is "probsat"), which the workers take in turn: rows of the configuration
 * table ("probsat", "skc", "novelty+", "walksatlm", "ccswt", "ccswt-oldest",
 * "probsat-restart", "ccswt-restart", "probsat-best", "ccswt-best"), or
 * heuristics by name or by their number as a decimal text ("7"):
 * "first-best" (0), "random-best" (1), "distribution" (2), "random" (3),
 * "greedy-mix" (4), "walksat" (5), "gsat-walksat" (6),
 * "probsat" (7), "walksat-skc" (8), "novelty+" (9, adaptive noise),
 * "walksatlm" (10), "ccswt" (11, configuration checking with clause
 * weights), or "mixed" (-1: one of 0..6 drawn per try). The options set
 * with gsat_set_option apply over every row's own values. A refused list
 * leaves the strategy as it was; gsat_last_error names the refused name and
 * lists every name taken. */
IPASIR_API int gsat_set_strategy(gsat* solver, const char* name);

/* A search option by name: the gsat program's search knobs, with the same
 * names (an underscore may stand for a hyphen: "greedy_factor"), ranges and
 * defaults (`gsat --help` lists them):
 *   "heuristic"      -1 to 11, as the strategies above (default: none, the
 *                    configurations' own)
 *   "fill"           starting assignment, -1 to 5 as gsat-sequential's
 *                    --rnd_method (default 2: uniform)
 *   "try-flips"      flips before a restart from a new assignment, 1 to
 *                    2147483647 (default: none, one long try); the older
 *                    name "flips_per_try" is taken too
 *   "from-best"      1: every try after the first starts from the assignment
 *                    with the fewest false clauses so far (default 0)
 *   "noise"          noise of WalkSAT/SKC, WalkSATlm and Novelty+, 0 to 1
 *                    (default: none, by the formula's clause lengths, and
 *                    adaptive for Novelty+)
 *   "cb", "eps"      probSAT's parameters: cb above 0 (default: none, by
 *                    clause length), eps from 0 (default 0.9)
 *   "greedy-factor", "gw-factor"  chances of strategies 4 and 6, 0 to 1
 *                    (defaults 0.8 and 0.5)
 *   "swt-threshold", "swt-keep", "oldest-walk"  configuration checking's
 *                    clause-weight smoothing (above 0, default 300; 0 to 1,
 *                    default 0.3) and walk (0 or 1, default 0)
 *   "simplify"       1 (default): unit propagation and pure literals before
 *                    the search, so that a formula they refute gives 20;
 *                    0: the whole formula is searched
 *   "deterministic"  1: with several threads, the workers count their flips
 *                    in rounds and the lowest (round, worker) to solve the
 *                    formula wins, so that the model and the statistics are
 *                    the same on every solve with the same seed and threads
 *                    (the flips and tries counted up to the deciding point);
 *                    0 (default): the first worker to solve it wins
 * A value out of range, or not whole for the whole-number options, is
 * refused. */
IPASIR_API int gsat_set_option(gsat* solver, const char* name, double value);

/* Adds the clauses of DIMACS CNF text to the formula, from a file ("-" is
 * the standard input) or from memory (the text need not end with a NUL),
 * plain or compressed with gzip, xz, bzip2 or zstd (recognised by its first bytes).
 * The reading rules are the programs'. Variables up to the count of the
 * problem line then exist even when no clause names them. A file is read
 * with the terminate callback (ipasir_set_terminate) asked as it goes: when
 * it says stop, the load fails ("loading stopped"), adding nothing. */
IPASIR_API int gsat_load_file(gsat* solver, const char* path);
IPASIR_API int gsat_load_buffer(gsat* solver, const char* data, size_t size);

/* As ipasir_solve, but -1 on an error instead of 0. On a weighted formula
 * (see gsat_add_soft) the cheapest model found: 30 when its cost is proved
 * the least, 10 for a model of the hard clauses, 20 when the hard clauses are
 * refuted, 0 without a model (a limit or an interrupt); ipasir_solve answers
 * 10 for 30. */
IPASIR_API int gsat_solve(gsat* solver);

/* Weighted MaxSAT: a soft clause of n literals that costs `weight` (1 to
 * 2^63 - 1) when false. With one, the formula is weighted: every clause
 * added with ipasir_add or loaded as CNF is hard, as are the assumptions of
 * the next solve, and gsat_solve looks for the cheapest model. A WCNF file or
 * buffer (either form, see the README) loads a weighted formula too. 0, or
 * -1 when refused (a weight out of range, a literal 0 or INT32_MIN), changing
 * nothing. */
IPASIR_API int gsat_add_soft(gsat* solver, uint64_t weight, const int32_t* lits, size_t n);

/* After a weighted solve with a model: its cost in decimal digits (costs may
 * pass 2^64), counted on the formula as given; "" otherwise. The model is
 * read with ipasir_val. Valid until the next call on the handle. */
IPASIR_API const char* gsat_cost(gsat* solver);

/* Makes the running solve stop at its next poll and return 0; may be called
 * from any thread. When no solve is running, the next one returns 0 at once.
 * Each solve clears the request when it returns. */
IPASIR_API void gsat_interrupt(gsat* solver);

/* The largest variable of the formula (of its clauses and problem lines;
 * assumptions are not part of it) and its clause count (empty clause
 * included). */
IPASIR_API int32_t gsat_variables(gsat* solver);
IPASIR_API uint64_t gsat_clauses(gsat* solver);

/* Figures of the last solve. */
typedef struct gsat_stats {
    uint64_t flips;       /* flips of all workers */
    uint64_t tries;       /* tries (starting assignments) of all workers */
    double seconds;       /* wall time of the solve */
    int32_t winner;       /* worker that found the model, -1 when none */
    uint32_t winner_seed; /* its seed: the seed + winner (modulo 2^32) */
    int32_t result;       /* what the solve returned: 10, 20, 0 or -1 */
    int32_t threads;      /* workers that ran */
    uint64_t solves;      /* solves run by this handle so far */
    /* What simplification removed before the search (0 with it off). */
    uint32_t fixed_by_units;   /* variables fixed by unit propagation */
    uint32_t fixed_pure;       /* variables fixed as pure literals */
    uint32_t removed_clauses;  /* satisfied clauses and tautologies */
    uint32_t removed_literals; /* false literals and repeats */
} gsat_stats;

IPASIR_API int gsat_get_stats(gsat* solver, gsat_stats* stats);

#ifdef __cplusplus
}
#endif

#endif
