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
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
}

bool stopSignalled() {
    return requested.load(std::memory_order_relaxed) != 0;
}
