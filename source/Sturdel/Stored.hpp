#pragma once

#include "Sturdel/Mutable.hpp"
#include "Sturdel/Strong.hpp"

#include <memory>
#include <utility>

namespace sturdel {

// An observable value that owns its storage (a Strong box, or any mutable wrapper
// it is given) and keeps its observers itself: every write calls each of them,
// also when the value written equals the current one. Threads as for Mutable; the
// storage is only as thread-safe as the wrapper (an Atomic is, a Strong box is not).
template<typename Value>
class Stored : public Mutable<Value> {
public:
    static std::shared_ptr<Stored> make(Value value) { return make(Strong<Value>::make(std::move(value))); }

    static std::shared_ptr<Stored> make(std::shared_ptr<MutableWrapper<Value>> wrapper)
    {
        auto getter = [wrapper] { return wrapper->get(); };
        auto setter = [wrapper](const Value& value) { wrapper->set(value); };
        return std::shared_ptr<Stored>(new Stored(std::move(getter), std::move(setter)));
    }

protected:
    Stored(typename Mutable<Value>::Getter getter, typename Mutable<Value>::Setter setter)
        : Mutable<Value>(std::move(getter), std::move(setter), nullptr)
    {
    }
};

}
