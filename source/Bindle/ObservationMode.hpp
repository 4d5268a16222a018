#pragma once

#include "Platform/Reactive/QueueScheduler.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/Reactive/SignalProducer.hpp"
#include "Platform/Reactive/UIScheduler.hpp"

#include <optional>

namespace bindle {

// Where the closures of one subscription run (absent: on the thread that sends).
enum class ObservationMode {
    ui,             // main thread; inline when sent on main with nothing of this subscription pending
    main,           // main queue, always queued
    asynchronous,   // a private serial queue of this subscription
    asynchronousUI, // a private serial queue first, then the main thread: never inside the send
};

using OptionalObservationMode = std::optional<ObservationMode>;

namespace detail {

// Inserts the mode's schedulers; each call makes the subscription's own UI and queue
// schedulers, so one subscription's backlog never delays another's.
template<typename Stream>
Stream observeIn(const Stream& stream, OptionalObservationMode mode)
{
    using platform::reactive::QueueScheduler;
    using platform::reactive::UIScheduler;
    if (!mode)
        return stream;
    switch (*mode) {
    case ObservationMode::ui:
        return stream.observeOn(UIScheduler::make());
    case ObservationMode::main:
        return stream.observeOn(QueueScheduler::main());
    case ObservationMode::asynchronous:
        return stream.observeOn(QueueScheduler::make());
    case ObservationMode::asynchronousUI:
        return stream.observeOn(QueueScheduler::make()).observeOn(UIScheduler::make());
    }
    return stream;
}

}

}
