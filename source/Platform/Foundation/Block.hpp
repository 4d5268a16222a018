#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace platform::foundation {

// A piece of work handed to a queue: any callable taking nothing, moved in and
// run once or more. Unlike std::function, which keeps on the heap every capture
// that is not trivially copyable (a shared pointer is not) or over 16 bytes, a
// block keeps a callable of up to `inlineSize` bytes that moves without throwing
// inside itself, so handing a typical closure to a queue allocates nothing.
// Larger callables go on the heap. Move-only; an empty block (default, null, or
// made from an empty std::function) is false.
class Block {
public:
    static constexpr std::size_t inlineSize = 56;

    Block() noexcept = default;
    Block(std::nullptr_t) noexcept { }

    template<typename F, typename D = std::decay_t<F>,
        std::enable_if_t<!std::is_same_v<D, Block> && std::is_invocable_v<D&>, int> = 0>
    Block(F&& callable)
    {
        if constexpr (std::is_constructible_v<bool, const D&>) {
            // std::function, a function pointer: empty stays empty.
            if (!static_cast<bool>(callable))
                return;
        }
        if constexpr (storedInline<D>) {
            ::new (static_cast<void*>(m_storage)) D(std::forward<F>(callable));
            m_operations = &inlineOperations<D>;
        } else {
            *reinterpret_cast<D**>(m_storage) = new D(std::forward<F>(callable));
            m_operations = &heapOperations<D>;
        }
    }

    Block(Block&& other) noexcept { take(other); }
    Block& operator=(Block&& other) noexcept
    {
        if (this != &other) {
            reset();
            take(other);
        }
        return *this;
    }
    Block& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }
    ~Block() { reset(); }

    explicit operator bool() const noexcept { return m_operations != nullptr; }
    void operator()() { m_operations->invoke(m_storage); }

private:
    struct Operations {
        void (*invoke)(void* storage);
        // Moves the callable from one storage into the other (raw) one and ends it there.
        void (*relocate)(void* from, void* to) noexcept;
        void (*destroy)(void* storage) noexcept;
    };

    template<typename D>
    static constexpr bool storedInline = sizeof(D) <= inlineSize && alignof(D) <= alignof(std::max_align_t)
        && std::is_nothrow_move_constructible_v<D>;

    template<typename D>
    static constexpr Operations inlineOperations {
        [](void* storage) { (*std::launder(static_cast<D*>(storage)))(); },
        [](void* from, void* to) noexcept {
            auto* callable = std::launder(static_cast<D*>(from));
            ::new (to) D(std::move(*callable));
            callable->~D();
        },
        [](void* storage) noexcept { std::launder(static_cast<D*>(storage))->~D(); },
    };

    template<typename D>
    static constexpr Operations heapOperations {
        [](void* storage) { (**static_cast<D**>(storage))(); },
        [](void* from, void* to) noexcept { *static_cast<D**>(to) = *static_cast<D**>(from); },
        [](void* storage) noexcept { delete *static_cast<D**>(storage); },
    };

    void take(Block& other) noexcept
    {
        if (!other.m_operations)
            return;
        other.m_operations->relocate(other.m_storage, m_storage);
        m_operations = std::exchange(other.m_operations, nullptr);
    }

    void reset() noexcept
    {
        if (auto* operations = std::exchange(m_operations, nullptr))
            operations->destroy(m_storage);
    }

    alignas(std::max_align_t) unsigned char m_storage[inlineSize];
    const Operations* m_operations = nullptr;
};

}
