#pragma once

#include "Platform/Reactive/Disposable.hpp"
#include "Platform/Reactive/Signal.hpp"

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace tavro {

// The emissions of a Qt signal as a reactive stream, on the emitting thread. `connect`
// gets the stream's input and returns the connection that feeds it; the connection is
// cut when the stream ends (its last observer gone) and with its sender.
template<class Value, class Connect>
platform::reactive::Signal<Value, platform::reactive::NoError> emissions(Connect&& connect)
{
    using Stream = platform::reactive::Signal<Value, platform::reactive::NoError>;
    return Stream::make([&](const typename Stream::ObserverType& input) -> platform::reactive::DisposablePtr {
        auto connection = std::forward<Connect>(connect)(input);
        return platform::reactive::ActionDisposable::make([connection] { QObject::disconnect(connection); });
    });
}

}
