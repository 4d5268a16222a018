#pragma once

#include "Platform/Reactive/Disposable.hpp"
#include "Platform/Reactive/Signal.hpp"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavro {

// The last stage of a setting whose value has several parts (resize, dither, palette):
// its views send edits, each one replacing a part of the value. Each edit applies to
// what the setting holds now (`blank` when it holds nothing); one that changes nothing
// is dropped, and so is one `accept` refuses (when given). Compared with the current
// value, not the last result sent: after a label's reset the same choice must still
// reach the bound value. What passes goes through `pipe` (the setting's stream of
// edited values), then becomes the setting's value and is sent as its action. The
// observations are added to `harkline`. Main thread.
template<class Setting, class Value>
void wireCompositeEdits(const std::shared_ptr<platform::reactive::CompositeDisposable>& harkline, QPointer<Setting> self,
    const platform::reactive::Signal<std::function<Value(Value)>, platform::reactive::NoError>& edits, Value blank,
    typename platform::reactive::Signal<std::optional<Value>, platform::reactive::NoError>::Pipe& pipe,
    std::function<bool(const Value&)> accept = nullptr)
{
    using Edit = std::function<Value(Value)>;
    auto results = edits.filterMap([self, blank = std::move(blank), accept = std::move(accept)](const Edit& edit) -> std::optional<std::optional<Value>> {
        if (!self)
            return std::nullopt;
        const auto current = self->value();
        auto next = edit(current.value_or(blank));
        if (current == next)
            return std::nullopt;
        if (accept && !accept(next))
            return std::nullopt;
        return std::optional<Value>(std::move(next));
    });
    harkline->add(results.observe(pipe.input));
    harkline->add(pipe.output.observeValues([self](const std::optional<Value>& edited) {
        if (!self)
            return;
        self->setValue(edited);
        self->sendAction(self->action(), self->target());
    }));
}

}
