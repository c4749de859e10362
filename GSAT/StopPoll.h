#ifndef GSAT_STOPPOLL_H
#define GSAT_STOPPOLL_H

#include <cstdint>

// Asked during a try whether the search must stop now; the program decides
// (a signal, a time limit, another worker's win).
struct StopPoll {
    bool (*requested)(void* context) = nullptr;
    void* context = nullptr;
    bool operator()() const { return requested != nullptr && requested(context); }
};

// Asks the stop poll after a budget of work instead of a fixed number of
// flips, so that the time between two polls does not grow with the formula
// or with what a step of the strategy costs. A unit is about one memory
// access: a clause or occurrence visited, a variable scanned; 2^16 units take
// from about 0.1 ms (a small formula in cache) to a few milliseconds (cache
// misses on a large one), while a poll costs a clock read.
class WorkPacer {
  public:
    static constexpr int64_t kBudget = int64_t{1} << 16;

    void setPoll(StopPoll p) { poll = p; }
    // Counts `units` of work done; when the budget is spent, polls. True:
    // the search must stop.
    bool spend(uint64_t units) {
        left -= static_cast<int64_t>(units);
        if (left > 0) return false;
        return pollNow();
    }
    // Polls now, the budget renewed.
    bool pollNow() {
        left = kBudget;
        return poll();
    }

  private:
    StopPoll poll;
    int64_t left = kBudget;
};

#endif
