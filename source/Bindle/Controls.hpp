#pragma once

#include "Bindle/Notifications.hpp"

#include "Platform/Reactive/Signal.hpp"
#include "Platform/Reactive/Unit.hpp"

#include <memory>

class QObject;

namespace bindle {

using platform::reactive::Unit;

// One unit value right after each action a control sends to its target (whatever the target
// did with it), on the sending thread; completes when the control is destroyed. Controls do
// not announce this themselves: the control wrappers call `noteDidSendAction` right after
// they send their action.
platform::reactive::Signal<Unit, platform::reactive::NoError> didSendAction(const QObject& control);
void noteDidSendAction(const QObject& control);

template<typename Control>
platform::reactive::Signal<Unit, platform::reactive::NoError> didSendAction(const std::shared_ptr<Control>& control)
{
    if (!control)
        return platform::reactive::Signal<Unit, platform::reactive::NoError>::empty();
    return didSendAction(static_cast<const QObject&>(*control));
}

inline constexpr const char* controlTextDidBeginEditingNotification = "NSControlTextDidBeginEditingNotification";
inline constexpr const char* controlTextDidEndEditingNotification = "NSControlTextDidEndEditingNotification";

// The begin- and end-editing notifications that the text field itself posts, as unit values.
template<typename TextField>
platform::reactive::Signal<Unit, platform::reactive::NoError> didBeginEditing(const std::shared_ptr<TextField>& textField)
{
    return notifications(textField, controlTextDidBeginEditingNotification).toVoid();
}

template<typename TextField>
platform::reactive::Signal<Unit, platform::reactive::NoError> didEndEditing(const std::shared_ptr<TextField>& textField)
{
    return notifications(textField, controlTextDidEndEditingNotification).toVoid();
}

}
