#pragma once

#include "Platform/Foundation/Operation.hpp"
#include "Platform/Reactive/Signal.hpp"

#include <memory>

namespace studio {

// Sends once each time the operation reports "isCancelled" as true, on the thread
// that cancelled it. Ends when the operation is released.
platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError> operationDidCancel(
    const std::shared_ptr<platform::foundation::Operation>& operation);

}
