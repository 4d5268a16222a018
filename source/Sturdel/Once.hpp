#pragma once

#include "Sturdel/Atomic.hpp"
#include "Sturdel/Lock.hpp"

#include <memory>
#include <optional>
#include <type_traits>

namespace sturdel {

// Runs a block at most once until re-armed. Usable from any thread: concurrent
// callers run the block once, and a caller that arrives while it runs waits, so
// after any `run` returns the block has finished.
class Once {
public:
    Once()
        : m_lock(Lock::make())
        , m_isDone(false, m_lock)
    {
    }

    static std::shared_ptr<Once> make() { return std::make_shared<Once>(); }

    Once(const Once&) = delete;
    Once& operator=(const Once&) = delete;

    bool isDone() const { return m_isDone.get(); }
    // Writing false arms the guard again.
    void setDone(bool isDone) { m_isDone.set(isDone); }

    // Runs `block` under the lock unless it has run. The guard becomes done also
    // when the block throws; the error passes on. A block returning nothing gives
    // whether it ran; a block returning a value gives that value, or nullopt.
    template<typename Block>
    auto run(Block&& block)
    {
        using Result = std::invoke_result_t<Block&>;
        auto release = m_lock->scoped();
        if (m_isDone.unwrapped()) {
            if constexpr (std::is_void_v<Result>)
                return false;
            else
                return std::optional<std::decay_t<Result>>();
        }
        // Destroyed before `release`, so the flag is set while the lock is held.
        struct MarkDone {
            bool& flag;
            ~MarkDone() { flag = true; }
        } markDone { m_isDone.unwrapped() };
        if constexpr (std::is_void_v<Result>) {
            block();
            return true;
        } else {
            return std::optional<std::decay_t<Result>>(block());
        }
    }

private:
    std::shared_ptr<Lock> m_lock;
    Atomic<bool> m_isDone;
};

}
