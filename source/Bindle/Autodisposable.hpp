#pragma once

#include "Platform/Reactive/Disposable.hpp"

#include <memory>

namespace bindle {

// A disposable that ends its subscriptions when its holder releases it (its last owner) or
// disposes it, whichever comes first, exactly once. Classes keep one in a field (named
// `harkline` in most): assigning a new value ends the previous subscriptions, and the
// instance's end ends the current ones. It is the reactive library's scoped disposable.
using Autodisposable = platform::reactive::ScopedDisposable;
using AutodisposablePtr = std::shared_ptr<Autodisposable>;

// Wraps `disposable` so that it is disposed when the result is released.
inline AutodisposablePtr autodispose(platform::reactive::DisposablePtr disposable)
{
    return Autodisposable::make(std::move(disposable));
}

}
