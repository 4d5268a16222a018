#pragma once

#include "Sturdel/Wrapper.hpp"

#include <functional>
#include <memory>
#include <utility>

namespace sturdel {

// A typed accessor of one property reached from a root: a member pointer, or a
// getter for a derived property. (Not Petrin's dotted string path.)
template<typename Root, typename Value>
class KeyPath {
public:
    using Getter = std::function<Value(const Root&)>;

    KeyPath(Value Root::*member)
        : m_getter([member](const Root& root) { return root.*member; })
    {
    }
    explicit KeyPath(Getter getter)
        : m_getter(std::move(getter))
    {
    }

    Value get(const Root& root) const { return m_getter(root); }

private:
    Getter m_getter;
};

// A key path that also writes the property in a root object.
template<typename Root, typename Value>
class WritableKeyPath : public KeyPath<Root, Value> {
public:
    using Getter = typename KeyPath<Root, Value>::Getter;
    using Setter = std::function<void(Root&, const Value&)>;

    WritableKeyPath(Value Root::*member)
        : KeyPath<Root, Value>(member)
        , m_setter([member](Root& root, const Value& value) { root.*member = value; })
    {
    }
    WritableKeyPath(Getter getter, Setter setter)
        : KeyPath<Root, Value>(std::move(getter))
        , m_setter(std::move(setter))
    {
    }

    void set(Root& root, const Value& value) const { m_setter(root, value); }

private:
    Setter m_setter;
};

// Reads the property at `keyPath()` of a root it keeps (a value, or a pointer type
// with a key path written for it). No locking: the root's owner decides threads.
template<typename Root, typename Value>
class ImmutableReference : public ImmutableWrapper<Value> {
public:
    ImmutableReference(Root root, KeyPath<Root, Value> keyPath)
        : m_root(std::move(root))
        , m_keyPath(std::move(keyPath))
    {
    }

    static std::shared_ptr<ImmutableReference> make(Root root, KeyPath<Root, Value> keyPath)
    {
        return std::make_shared<ImmutableReference>(std::move(root), std::move(keyPath));
    }

    Value get() const override { return m_keyPath.get(m_root); }

    const Root& root() const { return m_root; }
    const KeyPath<Root, Value>& keyPath() const { return m_keyPath; }

private:
    Root m_root;
    KeyPath<Root, Value> m_keyPath;
};

// Reads and writes the property at `keyPath()` of a root object it keeps alive;
// reads see changes made to the object by other code. No locking.
template<typename Root, typename Value>
class MutableReference : public MutableWrapper<Value> {
public:
    MutableReference(std::shared_ptr<Root> root, WritableKeyPath<Root, Value> keyPath)
        : m_root(std::move(root))
        , m_keyPath(std::move(keyPath))
    {
    }

    static std::shared_ptr<MutableReference> make(std::shared_ptr<Root> root, WritableKeyPath<Root, Value> keyPath)
    {
        return std::make_shared<MutableReference>(std::move(root), std::move(keyPath));
    }

    Value get() const override { return m_keyPath.get(*m_root); }
    void set(Value value) override { m_keyPath.set(*m_root, value); }

    const std::shared_ptr<Root>& root() const { return m_root; }
    const WritableKeyPath<Root, Value>& keyPath() const { return m_keyPath; }

private:
    std::shared_ptr<Root> m_root;
    WritableKeyPath<Root, Value> m_keyPath;
};

}
