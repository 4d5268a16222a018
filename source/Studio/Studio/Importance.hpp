#pragma once

#include "Platform/Foundation/Operation.hpp"

namespace studio {

// How urgent a request's operation is, onto the operation's queue priority and
// quality of service. `normal` leaves both as the operation was made.
enum class Importance { veryHigh, high, low, normal };

inline void applyImportance(Importance importance, platform::foundation::Operation& operation)
{
    using platform::foundation::QualityOfService;
    using platform::foundation::QueuePriority;
    switch (importance) {
    case Importance::veryHigh:
        operation.setQueuePriority(QueuePriority::veryHigh);
        operation.setQualityOfService(QualityOfService::userInteractive);
        break;
    case Importance::high:
        operation.setQueuePriority(QueuePriority::high);
        operation.setQualityOfService(QualityOfService::userInitiated);
        break;
    case Importance::low:
        operation.setQueuePriority(QueuePriority::low);
        operation.setQualityOfService(QualityOfService::defaultClass);
        break;
    case Importance::normal:
        break;
    }
}

}
