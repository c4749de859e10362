// The C functions of include/gsat: each calls the handle's engine and turns
// an exception (std::bad_alloc, or std::length_error for a size no vector
// takes: both memory running out; std::system_error for a thread refused)
// into an error on the handle, never an abort. The handle, `gsat *` there
// and `void *` to IPASIR, is one engine.
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "Engine.h"
#include "OptionValues.h"
#include "gsat/gsat.h"

#ifndef GSAT_VERSION_TEXT
#error "GSAT_VERSION_TEXT must hold the project version"
#endif

using gsatlib::Engine;

// Holding the engine as a plain member means creating or deleting the handle creates or deletes
// the engine with it. A `void *` from IPASIR may be cast back to this type only because
// ipasir_init returns what gsat_new made.
struct gsat {
    Engine engine;
};

namespace {

const char kNoHandle[] = "no solver handle (NULL)";
const char kSolving[] = "out of memory while solving";
// A thread the system would not start (building a large problem uses some).
const char kRefused[] = "the system refused a thread the call needed";

// A null handle comes out as a null engine, so callers test the result once instead of testing the
// handle first.
Engine* solverOf(gsat* handle) {
    return handle == nullptr ? nullptr : &handle->engine;
}

// An IPASIR handle is a gsat handle under the interface's type.
Engine* solverOf(void* handle) {
    return solverOf(static_cast<gsat*>(handle));
}

// Runs `call` on the handle: its int result, or -1 when it fails; when memory
// runs out, the error is "out of memory while " + `doing`.
template <typename Handle, typename Call>
int guarded(Handle* handle, const char* outOfMemory, Call call) {
    // The handle's static type picks the overload, so the same template serves the `gsat *` and
    // the `void *` functions.
    Engine* s = solverOf(handle);
    // Without a handle there is nowhere to keep a message; gsat_last_error answers a null handle
    // with kNoHandle instead.
    if (s == nullptr) return -1;
    // Cleared before the call, so that an error read afterwards belongs to this call and not to an
    // earlier one.
    s->clearError();
    try {
        // The callable reports success as true, which becomes 0 here; false becomes -1, the same
        // value the handlers below fall through to.
        return call(*s) ? 0 : -1;
    } catch (const std::bad_alloc&) {
        s->failOutOfMemory(outOfMemory);
    } catch (const std::length_error&) {
        s->failOutOfMemory(outOfMemory);
    } catch (const std::system_error&) {
        s->failOutOfMemory(kRefused);
    }
    return -1;
}

// The default limits of a handle from GSAT_TIME_LIMIT (seconds) and
// GSAT_FLIP_LIMIT (flips), for a program that cannot set them itself; a
// value that is not one is ignored, and said in the handle's last error.
void readLimitsFromEnvironment(Engine& s) {
    // Collects the complaints about both variables, joined by "; ", because they are reported as
    // one error at the end.
    std::string ignored;
    auto note = [&ignored](const char* name, const char* text, const char* expected) {
        ignored += std::string(ignored.empty() ? "" : "; ") + name + ": ignored '" + text +
                   "': expected " + expected;
    };
    const char* time = std::getenv("GSAT_TIME_LIMIT");
    // A variable set to the empty string counts as unset and is not reported.
    if (time != nullptr && *time != '\0') {
        double seconds = 0;
        // The setter runs only on text that parsed; text that does not parse and a value the
        // engine refuses end in the same note.
        if (!gsatlib::parseDecimal(time, seconds) || !s.setTimeLimit(seconds))
            note("GSAT_TIME_LIMIT", time, "seconds as a decimal number, such as 2.5 (0: none)");
    }
    const char* flips = std::getenv("GSAT_FLIP_LIMIT");
    if (flips != nullptr && *flips != '\0') {
        uint64_t count = 0;
        if (!gsatlib::parseCount(flips, UINT64_MAX, count) || !s.setFlipLimit(count))
            note("GSAT_FLIP_LIMIT", flips, "a count of flips, such as 100000 or 5m (0: none)");
    }
    // A setter that refused its value may have left its own message, so that is cleared before the
    // combined text is stored. The handle stays usable either way, and the next guarded call
    // clears the text.
    s.clearError();
    if (!ignored.empty()) s.fail(ignored);
}

}  // namespace

extern "C" {

const char* ipasir_signature(void) {
    return "gsat " GSAT_VERSION_TEXT;
}

void* ipasir_init(void) {
    return gsat_new();
}

void ipasir_release(void* solver) {
    gsat_delete(static_cast<gsat*>(solver));
}

// IPASIR gives this function no result, so the value of guarded is dropped and a failure shows
// only in gsat_last_error.
void ipasir_add(void* solver, int32_t lit_or_zero) {
    guarded(solver, "out of memory while adding a clause", [&](Engine& s) {
        s.add(lit_or_zero);
        return true;
    });
}

void ipasir_assume(void* solver, int32_t lit) {
    guarded(solver, "out of memory while adding an assumption", [&](Engine& s) {
        s.assume(lit);
        return true;
    });
}

// Does not go through guarded, which would reduce the answer to 0 or -1: the engine's own result
// code has to reach the caller. After an exception, abandonSolve supplies that code along with the
// message.
int gsat_solve(gsat* solver) {
    Engine* s = solverOf(solver);
    if (s == nullptr) return -1;
    try {
        return s->weighted() ? s->solveWeighted() : s->solve();
    } catch (const std::bad_alloc&) {
        return s->abandonSolve(kSolving);
    } catch (const std::length_error&) {
        return s->abandonSolve(kSolving);
    } catch (const std::system_error&) {
        return s->abandonSolve(kRefused);
    }
}

int ipasir_solve(void* solver) {
    // IPASIR knows 10, 20 and 0 for undecided, so an error of -1 is passed on as 0, and OPTIMUM as
    // 10; other results go through unchanged.
    const int result = gsat_solve(static_cast<gsat*>(solver));
    // A weighted formula's optimum is a model of its hard clauses.
    return result < 0 ? 0 : result == gsatlib::OPTIMUM ? 10 : result;
}

int gsat_add_soft(gsat* solver, uint64_t weight, const int32_t* lits, size_t n) {
    return guarded(solver, "out of memory while adding a soft clause", [&](Engine& s) {
        // A null pointer is accepted with n == 0, which is an empty soft clause; null with n == 3,
        // say, fails before the engine sees it.
        return lits != nullptr || n == 0 ? s.addSoft(weight, lits, n)
                                         : s.fail("add_soft: no literals given");
    });
}

const char* gsat_cost(gsat* solver) {
    return solver == nullptr ? "" : solverOf(solver)->cost().c_str();
}

int32_t ipasir_val(void* solver, int32_t lit) {
    return solver == nullptr ? 0 : solverOf(solver)->val(lit);
}

int ipasir_failed(void* solver, int32_t lit) {
    return solver != nullptr && solverOf(solver)->failed(lit) ? 1 : 0;
}

void ipasir_set_terminate(void* solver, void* data, int (*terminate)(void* data)) {
    if (solver != nullptr) solverOf(solver)->setTerminate(data, terminate);
}

// Does nothing, so the callback is never called; the function exists because programs written to
// IPASIR link against it.
void ipasir_set_learn(void*, void*, int, void (*)(void*, int32_t*)) {}

const char* gsat_version(void) {
    return GSAT_VERSION_TEXT;
}

// Fails in two ways: with no memory for the handle the result is null, but when memory runs out
// while the environment is read, the handle is still returned, with the error on it.
gsat* gsat_new(void) {
    gsat* handle = nullptr;
    try {
        handle = new gsat();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    try {
        readLimitsFromEnvironment(handle->engine);
    } catch (const std::bad_alloc&) {
        handle->engine.failOutOfMemory(
            "out of memory while reading GSAT_TIME_LIMIT and GSAT_FLIP_LIMIT");
    }
    return handle;
}

void gsat_delete(gsat* solver) {
    // Deleting null does nothing, so a null handle needs no test here or in ipasir_release.
    delete solver;
}

const char* gsat_last_error(gsat* solver) {
    // Must not use guarded, which would clear the very message being asked for.
    return solver == nullptr ? kNoHandle : solverOf(solver)->lastErrorText();
}

int gsat_set_seed(gsat* solver, uint32_t seed) {
    return guarded(solver, "out of memory while setting the seed",
                   [&](Engine& s) { return s.setSeed(seed); });
}

int gsat_set_threads(gsat* solver, int threads) {
    return guarded(solver, "out of memory while setting the threads",
                   [&](Engine& s) { return s.setThreads(threads); });
}

int gsat_set_time_limit(gsat* solver, double seconds) {
    return guarded(solver, "out of memory while setting the time limit",
                   [&](Engine& s) { return s.setTimeLimit(seconds); });
}

int gsat_set_flip_limit(gsat* solver, uint64_t flips) {
    return guarded(solver, "out of memory while setting the flip limit",
                   [&](Engine& s) { return s.setFlipLimit(flips); });
}

int gsat_set_strategy(gsat* solver, const char* name) {
    return guarded(solver, "out of memory while setting the strategy", [&](Engine& s) {
        return name != nullptr ? s.setStrategy(name) : s.fail("strategy: no name given");
    });
}

int gsat_set_option(gsat* solver, const char* name, double value) {
    return guarded(solver, "out of memory while setting an option", [&](Engine& s) {
        return name != nullptr ? s.setOption(name, value) : s.fail("option: no name given");
    });
}

int gsat_load_file(gsat* solver, const char* path) {
    return guarded(solver, "out of memory while loading the formula", [&](Engine& s) {
        return path != nullptr ? s.loadFile(path) : s.fail("load: no file name given");
    });
}

int gsat_load_buffer(gsat* solver, const char* data, size_t size) {
    return guarded(solver, "out of memory while loading the formula",
                   [&](Engine& s) { return s.loadText(data, size); });
}

void gsat_interrupt(gsat* solver) {
    // Bypasses guarded, so interrupting leaves the handle's last error as it was.
    if (solver != nullptr) solverOf(solver)->interrupt();
}

int32_t gsat_variables(gsat* solver) {
    return solver == nullptr ? 0 : solverOf(solver)->variables();
}

uint64_t gsat_clauses(gsat* solver) {
    return solver == nullptr ? 0 : solverOf(solver)->clauses();
}

int gsat_get_stats(gsat* solver, gsat_stats* stats) {
    // Returns -1 without recording a message, so an earlier error on the handle stays in place.
    if (solver == nullptr || stats == nullptr) return -1;
    const gsatlib::Statistics& s = solverOf(solver)->stats();
    // Copied field by field, since the C struct is separate from the engine's own type; the caller
    // gets a snapshot that later solves do not change.
    stats->flips = s.flips;
    stats->tries = s.tries;
    stats->seconds = s.seconds;
    stats->winner = s.winner;
    // Narrowed to 32 bits, the width gsat_set_seed takes.
    stats->winner_seed = static_cast<uint32_t>(s.winnerSeed);
    stats->result = s.result;
    stats->threads = s.threads;
    stats->solves = s.solves;
    stats->fixed_by_units = s.simplified.unitVariables;
    stats->fixed_pure = s.simplified.pureVariables;
    stats->removed_clauses = s.simplified.clausesRemoved;
    stats->removed_literals = s.simplified.literalsRemoved;
    return 0;
}

}  // extern "C"
