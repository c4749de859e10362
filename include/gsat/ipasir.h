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

/* A new solver handle, or NULL when memory runs out. */
IPASIR_API void* ipasir_init(void);

/* Frees the handle and everything it holds. NULL is accepted. */
IPASIR_API void ipasir_release(void* solver);

/* Adds a literal to the clause being built, or ends it with 0. Clauses stay
 * for every later solve. A clause ended with no literal is the empty clause:
 * every later solve returns 20. INT32_MIN is not a literal: the formula is
 * then broken and every later solve refuses (ipasir_solve returns 0,
 * gsat_solve -1 with the message in gsat_last_error). */
IPASIR_API void ipasir_add(void* solver, int32_t lit_or_zero);

/* Assumes a literal for the next solve only: the assumed literals are fixed
 * (added as unit clauses to a copy of the formula for that solve) and
 * forgotten when it returns. 0 and INT32_MIN make that solve refuse. */
IPASIR_API void ipasir_assume(void* solver, int32_t lit);

/* Searches. Returns 10 when a model was found (checked against every clause
 * and assumption), 20 when the formula is proved unsatisfiable, and 0
 * otherwise: terminated by the callback or gsat_interrupt, a time or flip
 * limit reached, or an error (gsat_solve then returns -1 and gsat_last_error
 * says why). The proofs this engine gives: an empty clause, assumptions that
 * contradict each other (a literal and its negation), and a refutation by
 * the unit propagation that runs before the search. Without limits and
 * without a terminate callback, the search of an unsatisfiable formula that
 * propagation does not refute does not end. */
IPASIR_API int ipasir_solve(void* solver);

/* After a solve returned 10: lit when lit is true in the model, -lit when it
 * is false. Every variable up to the largest one named by a clause, an
 * assumption or a loaded problem line has a value (one that occurs nowhere
 * has an arbitrary one); a variable above them all gets 0 ("don't care").
 * Returns 0 in any other state (before a solve, after one that did not return
 * 10, or once a clause or assumption was added since). */
IPASIR_API int32_t ipasir_val(void* solver, int32_t lit);

/* After a solve returned 20: 1 when the assumption lit is part of the reason.
 * A local search proves nothing under assumptions but what propagation
 * shows: for two contradicting assumptions those two are reported; when
 * unit propagation refutes the formula with the assumptions but not without
 * them, every assumption is (the whole set, not a smallest one). Returns 0
 * for every other literal, and always 0 when the formula is refuted without
 * any assumption (the reason then needs none). */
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
