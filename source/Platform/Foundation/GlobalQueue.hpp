#pragma once

#include "Platform/Foundation/Operation.hpp"
#include "Platform/Foundation/SerialQueue.hpp"

#include <memory>

namespace platform::foundation {

// The queue of a quality-of-service class: one labelled serial queue per class
// ("tavro.global.<class>"), each over a one-thread pool of its own, so a long
// blocking block never holds a worker of the shared pool. The utility and
// background threads run at a lower scheduling priority. Made on first use, never
// destroyed; any thread.
std::shared_ptr<SerialQueue> globalQueue(QualityOfService quality = QualityOfService::defaultClass);

}
