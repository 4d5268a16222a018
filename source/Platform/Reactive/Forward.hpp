#pragma once

#include <memory>

namespace platform::reactive {

struct Unit;
struct NoError;
class Disposable;
class ActionDisposable;
class CompositeDisposable;
class ScopedDisposable;
class SerialDisposable;
class Lifetime;
class Scheduler;
class DateScheduler;
class ImmediateScheduler;
class UIScheduler;
class QueueScheduler;
template<typename Value, typename Error>
class Observer;
template<typename Value, typename Error>
class Signal;
template<typename Value, typename Error>
class SignalProducer;
template<typename Value>
class ReadableProperty;
template<typename Value>
class WritableProperty;
template<typename Value>
class MutableProperty;
template<typename Value>
class Property;
template<typename Value>
struct BindingTarget;

using DisposablePtr = std::shared_ptr<Disposable>;

}
