#pragma once

#include <chrono>
#include <functional>

namespace platform::foundation {

// One background thread that hands blocks on at their deadline (steady clock).
// The blocks it runs only forward work to a queue, so they are short; delayed
// work of every queue shares this one thread. Thread-safe.
class DelayScheduler {
public:
    static DelayScheduler& shared();

    void schedule(std::chrono::nanoseconds delay, std::function<void()> block);

private:
    DelayScheduler();
    struct State;
    State* m_state;
};

}
