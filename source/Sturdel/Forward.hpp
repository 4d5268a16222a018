#pragma once

// Forward declarations of the Sturdel library.
//
// Swift spellings and their C++ names in this library:
//
//   Lock.try(_:)                  Lock::tryLock(flag)
//   unlock(&flag) (in-out)        Lock::unlock(bool*)
//   Once.do(_:)                   Once::run(block)
//   x.wrapped / x.wrappedValue    x.get() or x.wrapped(); write: x.set(v) or x.setWrapped(v)
//   x.wrapped.change()            x.modify([](Value& v) { ... })  (read, change, write back)
//   defaulting.unwrapped = v      MutableDefaulting::setUnwrapped(v), modifyUnwrapped(change)
//   DefaultingProtocol.default    defaultValue()
//   composite += disposable       CompositeDisposable::add(disposable) (operator+= also works)
//   source.coded(...)             coded(source, ...)
//   source.defaulting(d)          defaulting(source, d)
//   variable =-> value            assign(variable, value)
//   optional ??? "text"           orText(optional, [] { return "text"; })  (or a plain text)
//   String(describing:) / "\(x)"  describe(x)
//   Optional<Object>              std::shared_ptr<Object>; Optional<Value> std::optional<Value>
//   unowned / weak references     std::weak_ptr

#include <memory>

namespace sturdel {

class Lock;
class Error;

template<typename Value> class ImmutableWrapper;
template<typename Value> class MutableWrapper;
template<typename Value> class Atomic;
template<typename Object> class WeakAtomic;
template<typename Record> class Synchronized;
class Once;

class Disposable;
class ActionDisposable;
class CompositeDisposable;
class Identifiable;

template<typename T> struct OptionalProtocol;
template<typename Value> class Readable;
template<typename Value> class Writable;
template<typename Value> class Immutable;
template<typename Value> class Mutable;

template<typename Wrapped, typename Unwrapped> class Decoder;
template<typename Wrapped, typename Unwrapped> class Encoder;
template<typename Wrapped, typename Unwrapped> class Coder;
template<typename Wrapped, typename Unwrapped> class BlockDecoder;
template<typename Wrapped, typename Unwrapped> class BlockEncoder;
template<typename Wrapped, typename Unwrapped> class BlockCoder;
template<typename Value> class DefaultingProtocol;
template<typename Root, typename Value> class KeyPath;
template<typename Root, typename Value> class WritableKeyPath;
template<typename Root, typename Value> class ImmutableReference;
template<typename Root, typename Value> class MutableReference;
template<typename Value> class ImmutableCoded;
template<typename Value> class MutableCoded;
template<typename Value> class ImmutableDefaulting;
template<typename Value> class MutableDefaulting;
template<typename Root, typename Value> class ImmutableProxy;
template<typename Root, typename Value> class MutableProxy;
template<typename Value> class Stored;

template<typename Value> class Strong;
template<typename Object> class Weak;

}
