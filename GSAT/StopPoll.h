#ifndef GSAT_STOPPOLL_H
#define GSAT_STOPPOLL_H

#include <atomic>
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

// The stages of a run around its search, each of which polls for a stop as
// it works: a stop there ends the run as a stop of the search does.
enum class Stage : int {
    READING,      // the input's bytes
    DECODING,     // compressed input, on the decoding thread
    PARSING,      // the text's clauses
    BUILDING,     // the occurrence lists and counts of a problem
    SIMPLIFYING,  // unit propagation, pure literals, the reduced problem
    SETTING_UP,   // each worker's state, before its first flip
    CHECKING,     // the model against the formula as given
};
constexpr int kStages = 7;

// Asked by a stage whether the run must stop; the stage says which it is.
// Several threads of one stage may ask at once.
struct StagePoll {
    bool (*requested)(void* context, Stage stage) = nullptr;
    void* context = nullptr;
    // Every pacer's first spend polls, however little work a stage has (for
    // tests, which stop tiny inputs at a chosen stage); otherwise a stage
    // polls once it has done a budget of work.
    bool eager = false;
    bool operator()(Stage stage) const { return requested != nullptr && requested(context, stage); }
    bool set() const { return requested != nullptr; }
};

// A stage's polls by elapsed work, as WorkPacer's: each thread of a stage
// has its own, and they may share a flag so that a stop one of them sees
// ends the others at their next poll. Once a stop is seen it holds.
class StagePacer {
  public:
    static constexpr int64_t kBudget = WorkPacer::kBudget;

    StagePacer(const StagePoll& poll, Stage stage, std::atomic<bool>* shared = nullptr)
        : poll(poll), stage(stage), shared(shared), left(poll.eager ? 0 : kBudget) {}
    bool spend(uint64_t units) {
        left -= static_cast<int64_t>(units);
        if (left > 0) return seen;
        return now();
    }
    // Polls at once (a read that waits for its input does, between waits).
    bool now() {
        left = kBudget;
        if (seen || !poll.set()) return seen;
        if (shared != nullptr && shared->load(std::memory_order_relaxed)) return seen = true;
        if (poll(stage)) {
            seen = true;
            if (shared != nullptr) shared->store(true, std::memory_order_relaxed);
        }
        return seen;
    }
    bool stopped() const { return seen; }
    bool polls() const { return poll.set(); }

  private:
    StagePoll poll;
    Stage stage;
    std::atomic<bool>* shared;
    int64_t left;
    bool seen = false;
};

#endif
