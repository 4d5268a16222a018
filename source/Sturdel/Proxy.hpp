#pragma once

#include "Sturdel/Immutable.hpp"
#include "Sturdel/Mutable.hpp"
#include "Sturdel/Reference.hpp"

#include <memory>
#include <utility>

namespace sturdel {

// A read-only observable value over a property of a root. It can be observed only
// through the registration function it is given; without one `observe` gives null.
template<typename Root, typename Value>
class ImmutableProxy : public Immutable<Value> {
public:
    using Reference = ImmutableReference<Root, Value>;

    static std::shared_ptr<ImmutableProxy> make(std::shared_ptr<Reference> reference,
        ObserverRegistration<Value> registration = nullptr)
    {
        return std::shared_ptr<ImmutableProxy>(new ImmutableProxy(std::move(reference), std::move(registration)));
    }

    static std::shared_ptr<ImmutableProxy> make(Root root, KeyPath<Root, Value> keyPath)
    {
        return make(Reference::make(std::move(root), std::move(keyPath)));
    }

    const std::shared_ptr<Reference>& reference() const { return m_reference; }
    const Root& root() const { return m_reference->root(); }
    const KeyPath<Root, Value>& keyPath() const { return m_reference->keyPath(); }

protected:
    ImmutableProxy(std::shared_ptr<Reference> reference, ObserverRegistration<Value> registration)
        : Immutable<Value>([reference] { return reference->get(); }, std::move(registration))
        , m_reference(std::move(reference))
    {
    }

private:
    std::shared_ptr<Reference> m_reference;
};

// A writable observable value over a property of a root object. With a
// registration function it is observed through that; without one it keeps its own
// observers, which hear the writes made through the proxy and nothing of changes
// made to the object directly.
template<typename Root, typename Value>
class MutableProxy : public Mutable<Value> {
public:
    using Reference = MutableReference<Root, Value>;

    static std::shared_ptr<MutableProxy> make(std::shared_ptr<Reference> reference,
        ObserverRegistration<Value> registration = nullptr)
    {
        return std::shared_ptr<MutableProxy>(new MutableProxy(std::move(reference), std::move(registration)));
    }

    static std::shared_ptr<MutableProxy> make(std::shared_ptr<Root> root, WritableKeyPath<Root, Value> keyPath)
    {
        return make(Reference::make(std::move(root), std::move(keyPath)));
    }

    const std::shared_ptr<Reference>& reference() const { return m_reference; }
    const std::shared_ptr<Root>& root() const { return m_reference->root(); }
    const WritableKeyPath<Root, Value>& keyPath() const { return m_reference->keyPath(); }

protected:
    MutableProxy(std::shared_ptr<Reference> reference, ObserverRegistration<Value> registration)
        : Mutable<Value>([reference] { return reference->get(); },
            [reference](const Value& value) { reference->set(value); }, std::move(registration))
        , m_reference(std::move(reference))
    {
    }

private:
    std::shared_ptr<Reference> m_reference;
};

}
