#pragma once

#include "Internal/Preference.Clearable.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Lock.hpp"
#include "Tavro/UI/View/Setting/View.Setting.hpp"

#include <QPointer>

#include <functional>
#include <initializer_list>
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

// What a setting whose value has several parts holds besides its views: the value's
// cell (with its own lock, never held across a view update or a send), the stream of
// edited values that `wireCompositeEdits` feeds, and the wiring's observations, ended
// with the control. Writing the value refreshes the views through `update()`; it never
// sends the action and never writes the bound value. Main thread.
template<class Value>
class CompositeSettingControl : public SettingControlProtocol<Value> {
public:
    ~CompositeSettingControl() override
    {
        if (m_harkline)
            m_harkline->dispose();
    }

    std::optional<Value> value() const override { return m_value.get(); }
    void setValue(std::optional<Value> value) override
    {
        m_value.set(std::move(value));
        update();
    }

protected:
    using Pipe = typename platform::reactive::Signal<std::optional<Value>, platform::reactive::NoError>::Pipe;

    CompositeSettingControl() = default;

    // Shows the value in the views.
    virtual void update() = 0;

    // Keeps the observations of a new wiring, ending those of the one before.
    void replaceHarkline(platform::reactive::DisposablePtr harkline)
    {
        if (m_harkline)
            m_harkline->dispose();
        m_harkline = std::move(harkline);
    }

    // For a control that binds its captions itself: each connected one of `captions`
    // resets the bound value (to its default, or to none) on a double click, without
    // telling a default; then the common binding.
    std::shared_ptr<sturdel::Disposable> bindCaptioned(std::initializer_list<SettingLabel*> captions,
        std::shared_ptr<sturdel::MutableDefaulting<Value>> bound)
    {
        bindCaptions(captions, internal::Clearable::of(bound));
        return SettingControlProtocol<Value>::bind(std::move(bound));
    }
    std::shared_ptr<sturdel::Disposable> bindCaptioned(std::initializer_list<SettingLabel*> captions,
        std::shared_ptr<sturdel::Mutable<std::optional<Value>>> bound)
    {
        bindCaptions(captions, internal::Clearable::make([bound] { bound->set(std::nullopt); }));
        return SettingControlProtocol<Value>::bind(std::move(bound));
    }

    Pipe m_pipe = platform::reactive::Signal<std::optional<Value>, platform::reactive::NoError>::pipe();

private:
    static void bindCaptions(std::initializer_list<SettingLabel*> captions, const std::shared_ptr<internal::Clearable>& reset)
    {
        for (auto* caption : captions) {
            if (caption)
                caption->bind(reset);
        }
    }

    std::shared_ptr<sturdel::Lock> m_lock = sturdel::Lock::make();
    sturdel::Atomic<std::optional<Value>> m_value { std::nullopt, m_lock };
    platform::reactive::DisposablePtr m_harkline;
};

}
