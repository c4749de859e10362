#include "Interrupt.h"

#include <atomic>
#include <csignal>

namespace {

// Read by every worker thread, written by the handler: a lock-free atomic is
// both safe in a signal handler and free of data races across threads
// (a volatile sig_atomic_t is only the former).
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free,
              "the stop flag must be usable in a signal handler");

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGXCPU, SIGALRM};

extern "C" void onStopSignal(int sig) {
    if (sig == SIGINT && requested.load(std::memory_order_relaxed) != 0) {
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
        return;
    }
    requested.store(1, std::memory_order_relaxed);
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
