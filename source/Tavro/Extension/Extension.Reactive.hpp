#pragma once

#include "Bindle/ObjectLifetime.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/Reactive/Unit.hpp"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace platform::ui {
class ViewController;
}

namespace tavro {

// A widget held for a property proxy without owning it: Qt's parent owns the widget;
// the proxy's bindings end when it is destroyed, and reads of a destroyed widget give
// false.
class WidgetReference {
public:
    explicit WidgetReference(QWidget* widget);
    QWidget* widget() const { return m_widget.data(); }
    const bindle::LifetimePtr& lifetime() const { return m_lifetime; }

private:
    QPointer<QWidget> m_widget;
    bindle::LifetimePtr m_lifetime;
};

using WidgetFlagProxy = bindle::MutablePropertyProxy<WidgetReference, bool>;

// The control's enabled state (as shown, so a disabled ancestor reads false), read and
// written through `setEnabled`; its change signal sends the new state on every change.
// QWidget has no notify signal for it: the changes come from an event filter on the
// widget (EnabledChange). Main thread only.
std::shared_ptr<WidgetFlagProxy> isEnabledProperty(QWidget* control);

// The view's own hidden flag (`isHidden()`, set by hide()/show()/setHidden), with a
// change after each explicit hide or show (ShowToParent, HideToParent).
std::shared_ptr<WidgetFlagProxy> isHiddenProperty(QWidget* view);

// A value-less signal sent after each dismissController call on the controller,
// every call counting (also repeated ones); it completes when the controller goes.
platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError> didDismiss(
    const std::shared_ptr<platform::ui::ViewController>& viewController);

}
