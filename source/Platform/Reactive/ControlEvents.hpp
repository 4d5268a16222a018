#pragma once

#include "Platform/Reactive/Signal.hpp"
#include "Platform/Reactive/Unit.hpp"

class QObject;

namespace platform::reactive {

// One unit value right after each action a control sends to its target (whatever the target
// did with it), on the sending thread; completes when the control is destroyed. Controls do
// not announce this themselves: the control wrappers call `noteDidSendAction` right after
// they send their action. Any thread.
Signal<Unit, NoError> didSendAction(const QObject& control);
void noteDidSendAction(const QObject& control);

// Posted to the default notification center by a text field, the field as sender, when
// the user starts and ends an editing session.
inline constexpr const char* controlTextDidBeginEditingNotification = "NSControlTextDidBeginEditingNotification";
inline constexpr const char* controlTextDidEndEditingNotification = "NSControlTextDidEndEditingNotification";

}
