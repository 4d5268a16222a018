#pragma once

#include "Sturdel/Defaulting.hpp"
#include "Sturdel/Readable.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace internal {

// The reset of one setting, packaged as an object so that setting controls and
// preference panes can keep lists of them to restore defaults. Immutable.
class Clearable {
public:
    using Action = std::function<void()>;

    static std::shared_ptr<Clearable> make(Action clear) { return std::shared_ptr<Clearable>(new Clearable(std::move(clear))); }

    const Action& clear() const { return m_clear; }

    // The `clear()` of a writable optional value (a preference: writes an absent
    // value) or of a defaulting value (writes an absent value, so the default shows
    // again). Holds the value strongly.
    template<typename Clearing>
        requires requires(Clearing& value) { value.clear(); }
    static std::shared_ptr<Clearable> of(std::shared_ptr<Clearing> value)
    {
        return make([value = std::move(value)] { value->clear(); });
    }

private:
    explicit Clearable(Action clear) : m_clear(std::move(clear)) { }

    const Action m_clear;
};

}
