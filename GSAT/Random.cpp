#include "Random.h"

#include <ctime>

uint32_t millisecondTick() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Unsigned arithmetic wraps modulo 2^32, as the tick is defined.
    return static_cast<uint32_t>(now.tv_sec) * 1000u + static_cast<uint32_t>(now.tv_nsec / 1000000);
}
