#pragma once

#include "Bindle/Notifications.hpp"

#include "Platform/Reactive/ControlEvents.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/Reactive/Unit.hpp"

#include <memory>

namespace bindle {

using platform::reactive::Unit;

// The platform's control events, with the shared-pointer and text-field forms below.
using platform::reactive::didSendAction;
using platform::reactive::noteDidSendAction;
using platform::reactive::controlTextDidBeginEditingNotification;
using platform::reactive::controlTextDidEndEditingNotification;

template<typename Control>
platform::reactive::Signal<Unit, platform::reactive::NoError> didSendAction(const std::shared_ptr<Control>& control)
{
    if (!control)
        return platform::reactive::Signal<Unit, platform::reactive::NoError>::empty();
    return didSendAction(static_cast<const QObject&>(*control));
}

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
