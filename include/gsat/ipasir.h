/* The incremental SAT solver interface of the SAT competition (IPASIR), over
 * the GSAT local search engine.
 *
 * A local search can prove satisfiability (it finds a model, which is checked
 * against every clause before it is reported) but not unsatisfiability. What
 * that means for each function is said below; gsat.h has the engine's own
 * settings (seed, threads, limits, strategy, statistics, loading DIMACS).
 *
 * Threads: one handle used by one thread at a time is safe; several handles
 * may solve at the same time from different threads. A handle must not be
 * used from two threads at once, with the one exception of gsat_interrupt.
 *
 * Nothing here prints, installs a signal handler or ends the process.
 */
#ifndef GSAT_IPASIR_H
#define GSAT_IPASIR_H

#include <stdint.h>

#ifndef IPASIR_API
#if defined(__GNUC__)
#define IPASIR_API __attribute__((visibility("default")))
#else
#define IPASIR_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Name and version of the solver, for example "gsat 0.1.0". */
IPASIR_API const char* ipasir_signature(void);

/* A new solver handle, or NULL when memory runs out.
 *
 * Its default limits come from the environment, for a program that knows
 * only this interface and so cannot set one: GSAT_TIME_LIMIT, wall-clock
 * seconds per solve as a decimal number ("2.5"), and GSAT_FLIP_LIMIT, flips
 * per worker and solve ("100000", or with a suffix k, m or g for 10^3, 10^6,
 * 10^9); 0 or unset (or empty): none. gsat_set_time_limit and
 * gsat_set_flip_limit override them. A value that is not one of these is
 * ignored, and gsat_last_error on the new handle says so (until the next
 * call that can fail). gsat_new does the same; the gsat program's own
 * search does not read them. */
IPASIR_API void* ipasir_init(void);

/* Frees the handle and everything it holds. NULL is accepted. */
IPASIR_API void ipasir_release(void* solver);

/* Adds a literal to the clause being built, or ends it with 0. Clauses stay
 * for every later solve. A clause ended with no literal is the empty clause:
 * every later solve returns 20. Every other int32_t is a literal, up to
 * variable 2147483647: the memory a formula takes follows its size, not the
 * numbers in it (far apart numbers are numbered densely inside). INT32_MIN is not a literal: the
 * formula is then broken and every later solve refuses (ipasir_solve returns 0, gsat_solve -1 with
 * the message in gsat_last_error); so is it when memory runs out while a literal is taken ("out of
 * memory while adding a clause"). */
IPASIR_API void ipasir_add(void* solver, int32_t lit_or_zero);

/* Assumes a literal for the next solve only: the assumed literals are fixed
 * (added as unit clauses to a copy of the formula for that solve) and
 * forgotten when it returns: nothing of them stays with the handle, and an
 * assumption on a variable that no clause names only gives it its value.
 * 0 and INT32_MIN make that solve refuse, and so does memory running out
 * while the assumption is taken ("out of memory while adding an
 * assumption"). */
IPASIR_API void ipasir_assume(void* solver, int32_t lit);

/* Searches. Returns 10 when a model was found (checked against every clause
 * and assumption), 20 when the formula is proved unsatisfiable, and 0
 * otherwise: terminated by the callback or gsat_interrupt, a time or flip
 * limit reached, or an error (gsat_solve then returns -1 and gsat_last_error
 * says why: "out of memory while solving" when memory runs out, which never
 * ends the process). The proofs this engine gives: an empty clause, assumptions that
 * contradict each other (a literal and its negation), and a refutation by
 * the unit propagation that runs before the search. Without limits and
 * without a terminate callback, the search of an unsatisfiable formula that
 * propagation does not refute does not end. */
IPASIR_API int ipasir_solve(void* solver);

/* After a solve returned 10: lit when lit is true in the model, -lit when it
 * is false. Every variable up to the largest one named by a clause, a loaded
 * problem line or an assumption of that solve has a value (one that occurs
 * nowhere has an arbitrary one); a variable above them all gets 0 ("don't
 * care").
 * Returns 0 in any other state (before a solve, after one that did not return
 * 10, or once a clause or assumption was added since). */
IPASIR_API int32_t ipasir_val(void* solver, int32_t lit);

/* After a solve returned 20: 1 when the assumption lit is part of the reason.
 * A local search proves nothing under assumptions but what propagation
 * shows: for two contradicting assumptions those two are reported; when
 * unit propagation refutes the formula with the assumptions but not without
 * them, those the conflict needs are: propagation runs with the formula's
 * own units first, then the assumptions, and the assumptions reached by
 * walking back the implications from the conflict are named (a reason, not
 * always a smallest one: the formula with these assumptions alone is
 * refuted again). Returns 0 for every other literal, and always 0 when the
 * formula is refuted without any assumption (the reason then needs none). */
IPASIR_API int ipasir_failed(void* solver, int32_t lit);

/* Sets a callback polled during solve; a non-zero result stops the search,
 * which then returns 0. It is polled as each worker works (about every
 * millisecond or less, the start of a try included) and between tries, and with more than one
 * thread (gsat_set_threads) it is called from any of the worker threads, possibly from several at
 * once: it must be safe to call so. NULL removes it. */
IPASIR_API void ipasir_set_terminate(void* solver, void* data, int (*terminate)(void* data));

/* Accepted for compatibility: a local search learns no clauses, so the
 * callback is kept and never called. */
IPASIR_API void ipasir_set_learn(void* solver, void* data, int max_length,
                                 void (*learn)(void* data, int32_t* clause));

#ifdef __cplusplus
}
#endif

#endif
