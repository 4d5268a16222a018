#pragma once

#include "Platform/UI/GuardedReference.hpp"

#include <QString>

#include <functional>
#include <map>
#include <optional>

class QObject;

namespace platform::ui {

// Something that answers actions by selector name ("zoomIn:", "copy:"): the base of
// windows, view and window controllers, the application and any widget that wants
// actions. Each fills its action map when it is made; the chain that finds the
// responder for an action is walked by `Application::target`. Main thread only.
class Responder {
public:
    using Handler = std::function<void(QObject* sender)>;

    virtual ~Responder() = default;

    virtual bool respondsTo(const QString& selector) const { return m_actions.contains(selector); }
    // Performs the action when this responder answers it; a subclass that answers
    // through respondsTo overrides this as well.
    virtual bool tryToPerform(const QString& selector, QObject* sender);
    // Whether `item` (a menu item or control sending the action) should be enabled;
    // nothing means no opinion, which enables it.
    virtual std::optional<bool> validate(QObject* /*item*/) { return std::nullopt; }
    // Another responder that stands in for this one for `selector`, asked when this
    // one does not respond.
    virtual Responder* supplementalTarget(const QString& /*selector*/, QObject* /*sender*/) { return nullptr; }

protected:
    // Widgets that are responders call it as Responder::addAction: QWidget has an
    // addAction(text, functor) that would win the overload, and they keep Qt's public
    // addActions with `using QWidget::addAction;`.
    void addAction(const QString& selector, Handler handler) { m_actions[selector] = std::move(handler); }
    void removeAction(const QString& selector) { m_actions.erase(selector); }

private:
    std::map<QString, Handler> m_actions;
};

using ResponderReference = GuardedReference<Responder>;

}
