#include "Interrupt.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t requested = 0;

extern "C" void onStopSignal(int sig) {
    if (sig == SIGINT && requested != 0) {
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
        return;
    }
    requested = 1;
}

}  // namespace

void installStopSignals() {
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
}

bool stopSignalled() { return requested != 0; }
