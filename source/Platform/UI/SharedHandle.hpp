#pragma once

#include <QObject>

#include <memory>

namespace platform::ui {

// One non-owning shared_ptr per live object, the same on every call, so that widgets
// can be notification senders and observation bases. The layer keeps the only lasting
// strong reference and drops it when the object is destroyed: holders keep weak_ptrs,
// which then expire. A window's handle is its own shared_ptr, the sender of its
// notifications. Main thread only.
std::shared_ptr<QObject> sharedHandle(QObject* object);

}
