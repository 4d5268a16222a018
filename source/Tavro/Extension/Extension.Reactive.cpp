#include "Tavro/Extension/Extension.Reactive.hpp"

#include "Platform/Reactive/Disposable.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/ViewController.hpp"

#include <QEvent>

#include <utility>

namespace tavro {

using platform::reactive::NoError;
using platform::reactive::Signal;
using platform::reactive::Unit;

namespace {

// Sends the flag read after each event of one of two types reaches the widget.
class FlagEventFilter final : public QObject {
public:
    FlagEventFilter(QWidget* widget, QEvent::Type first, QEvent::Type second, bool (*read)(const QWidget&),
        platform::reactive::Observer<bool, NoError> input)
        : QObject(widget)
        , m_first(first)
        , m_second(second)
        , m_read(read)
        , m_input(std::move(input))
    {
        widget->installEventFilter(this);
    }

    // Completing the signal disposes it, whose disposal deletes a filter not already
    // going: the flag keeps either path from running the other's delete.
    ~FlagEventFilter() override
    {
        if (!std::exchange(m_ending, true))
            m_input.sendCompleted();
    }

    void disposeOnce()
    {
        if (!std::exchange(m_ending, true))
            delete this;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == m_first || event->type() == m_second) {
            if (auto* widget = qobject_cast<QWidget*>(watched))
                m_input.send(m_read(*widget));
        }
        return false;
    }

private:
    QEvent::Type m_first;
    QEvent::Type m_second;
    bool (*m_read)(const QWidget&);
    platform::reactive::Observer<bool, NoError> m_input;
    bool m_ending = false;
};

Signal<bool, NoError> flagSignal(QWidget* widget, QEvent::Type first, QEvent::Type second, bool (*read)(const QWidget&))
{
    if (!widget)
        return Signal<bool, NoError>::empty();
    return Signal<bool, NoError>::make([&](const platform::reactive::Observer<bool, NoError>& input) {
        QPointer<FlagEventFilter> filter = new FlagEventFilter(widget, first, second, read, input);
        // The filter is the widget's child: it goes with the widget or with the signal.
        return platform::reactive::ActionDisposable::make([filter] {
            if (filter)
                filter->disposeOnce();
        });
    });
}

std::shared_ptr<WidgetFlagProxy> flagProxy(QWidget* widget, bool (*read)(const QWidget&), void (*write)(QWidget&, bool),
    Signal<bool, NoError> changes)
{
    auto base = std::make_shared<WidgetReference>(widget);
    bindle::PropertyAccessor<WidgetReference, bool> accessor(
        [read](const WidgetReference& reference) {
            auto* target = reference.widget();
            return target ? read(*target) : false;
        },
        [write](WidgetReference& reference, const bool& value) {
            if (auto* target = reference.widget())
                write(*target, value);
        });
    return WidgetFlagProxy::make(std::move(base), std::move(accessor), std::move(changes));
}

bool readEnabled(const QWidget& widget) { return widget.isEnabled(); }
void writeEnabled(QWidget& widget, bool enabled) { widget.setEnabled(enabled); }
bool readHidden(const QWidget& widget) { return widget.isHidden(); }
void writeHidden(QWidget& widget, bool hidden) { widget.setHidden(hidden); }

}

WidgetReference::WidgetReference(QWidget* widget)
    : m_widget(widget)
    , m_lifetime(widget ? bindle::detail::qobjectLifetime(widget) : bindle::Lifetime::ended())
{
}

std::shared_ptr<WidgetFlagProxy> isEnabledProperty(QWidget* control)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    return flagProxy(control, readEnabled, writeEnabled, flagSignal(control, QEvent::EnabledChange, QEvent::EnabledChange, readEnabled));
}

std::shared_ptr<WidgetFlagProxy> isHiddenProperty(QWidget* view)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    return flagProxy(view, readHidden, writeHidden, flagSignal(view, QEvent::ShowToParent, QEvent::HideToParent, readHidden));
}

Signal<Unit, NoError> didDismiss(const std::shared_ptr<platform::ui::ViewController>& viewController)
{
    if (!viewController)
        return Signal<Unit, NoError>::empty();
    platform::ui::ViewController* controller = viewController.get();
    return Signal<Unit, NoError>::make([&](const platform::reactive::Observer<Unit, NoError>& input) {
        auto sent = QObject::connect(controller, &platform::ui::ViewController::dismissControllerCalls, [input] { input.send(Unit {}); });
        auto ended = QObject::connect(controller, &QObject::destroyed, [input] { input.sendCompleted(); });
        return platform::reactive::ActionDisposable::make([sent, ended] {
            QObject::disconnect(sent);
            QObject::disconnect(ended);
        });
    });
}

}
