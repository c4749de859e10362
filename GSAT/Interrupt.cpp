#include "Interrupt.h"

#include <time.h>

#include <atomic>
#include <csignal>
#include <cstdint>

namespace {

// The first stop signal's number (0: none yet). Read by every worker thread,
// written by the handler: a lock-free atomic is
// both safe in a signal handler and free of data races across threads
// (a volatile sig_atomic_t is only the former).
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free,
              "the stop flag must be usable in a signal handler");

// When the first SIGINT came (monotonic nanoseconds, 0 for none yet).
std::atomic<int64_t> firstInterrupt{0};
static_assert(std::atomic<int64_t>::is_always_lock_free,
              "the time of the first SIGINT must be usable in a signal handler");

// A second SIGINT ends the process only this long after the first: one user
// action can deliver SIGINT twice (`timeout -s INT` signals the program, then
// its process group), and that must stop the run, not kill it.
constexpr int64_t kSecondInterruptAfter = 1000000000;

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGXCPU, SIGALRM};

// clock_gettime may be called from a signal handler.
int64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Never 0, which stands for "no SIGINT yet".
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec + 1;
}

extern "C" void onStopSignal(int sig) {
    if (sig == SIGINT) {
        const int64_t now = monotonicNanoseconds();
        int64_t first = 0;
        if (!firstInterrupt.compare_exchange_strong(first, now, std::memory_order_relaxed) &&
            now - first >= kSecondInterruptAfter) {
            std::signal(SIGINT, SIG_DFL);
            std::raise(SIGINT);
            return;
        }
    }
    int none = 0;
    requested.compare_exchange_strong(none, sig, std::memory_order_relaxed);
}

}  // namespace

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Reads of the input resume after the handler (the search polls the flag).
    action.sa_flags = SA_RESTART;
    for (int sig : kStopSignals) sigaction(sig, &action, nullptr);
}

bool stopSignalled() {
    return requested.load(std::memory_order_relaxed) != 0;
}

int stopSignalNumber() {
    return requested.load(std::memory_order_relaxed);
}
