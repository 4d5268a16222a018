#pragma once

#include "Platform/Reactive/Signal.hpp"
#include "Platform/Store/Model.hpp"
#include "Platform/Store/ObjectID.hpp"
#include "Platform/Store/Value.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform::store {

// What a context hands the constructor of an object it materialises.
struct ObjectInit {
    ObjectID id;
    const EntityDescription* entity = nullptr;
    std::weak_ptr<Context> context;
};

// A stored object as one context sees it. Objects are made by contexts only: in a
// transaction (used on that transaction's thread, changes written at commit) or in
// the main context (main thread only, read-only, refreshed after every commit).
// Entity classes derive from it, take `ObjectInit` in their constructor and name
// their entity with `static constexpr const char* entityName`.
class Object : public std::enable_shared_from_this<Object> {
public:
    explicit Object(const ObjectInit& init);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const ObjectID& objectID() const { return m_id; }
    const EntityDescription& entity() const { return *m_entity; }
    // True once the object was deleted in its context, or its deletion committed.
    bool isDeleted() const { return m_isDeleted; }

    // An attribute's value, or a to-one relationship's row id. A lazy binary is
    // read on first access. Unknown keys are a programming error.
    Value value(std::string_view key) const;
    // Only inside a transaction; the change is written at the next fetch or at commit.
    void setValue(std::string_view key, Value value);

    std::optional<std::string> string(std::string_view key) const;
    // A loaded text value where the object keeps it, without a copy: null when the
    // value is no text or not loaded yet. Valid until the object's values change.
    const std::string* loadedString(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<double> real(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<Date> date(std::string_view key) const;
    std::optional<Blob> data(std::string_view key) const;

    void setString(std::string_view key, std::optional<std::string> value);
    void setInteger(std::string_view key, std::optional<std::int64_t> value);
    void setReal(std::string_view key, std::optional<double> value);
    void setBoolean(std::string_view key, std::optional<bool> value);
    void setDate(std::string_view key, std::optional<Date> value);
    void setData(std::string_view key, std::optional<Blob> value);

    // To-one: the related object in the same context, or none.
    std::shared_ptr<Object> related(std::string_view key) const;
    template<typename T>
    std::shared_ptr<T> related(std::string_view key) const { return std::dynamic_pointer_cast<T>(related(key)); }
    void setRelated(std::string_view key, const std::shared_ptr<Object>& object);
    // To-many: the objects whose inverse to-one points here, in row order.
    std::vector<std::shared_ptr<Object>> relatedMany(std::string_view key) const;
    template<typename T>
    std::vector<std::shared_ptr<T>> relatedMany(std::string_view key) const
    {
        std::vector<std::shared_ptr<T>> typed;
        for (auto& object : relatedMany(key)) {
            if (auto cast = std::dynamic_pointer_cast<T>(object))
                typed.push_back(std::move(cast));
        }
        return typed;
    }

    // Inside a transaction: work to do once it has committed, or once it has rolled
    // back (on the thread that ran it; failures there are logged, not thrown).
    void afterCommit(std::function<void()> work);
    void afterRollback(std::function<void()> work);

    // Main context: sends the key of each attribute or to-one relationship that a
    // commit changed, after the object holds the committed values.
    reactive::Signal<std::string> changes();

protected:
    // Called in a transaction just before the object is deleted there.
    virtual void willDelete() { }

private:
    friend class Context;
    friend class MainContext;
    friend class Transaction;

    std::shared_ptr<Context> context() const;
    [[noreturn]] void unknownKey(std::string_view key) const;

    ObjectID m_id;
    const EntityDescription* m_entity;
    std::weak_ptr<Context> m_context;
    mutable std::map<std::string, Value, std::less<>> m_values;
    // Lazy attributes not read yet.
    mutable std::set<std::string, std::less<>> m_unloaded;
    bool m_isDeleted = false;
    bool m_isMainContext = false;
    std::optional<reactive::Signal<std::string>::Pipe> m_changes;
};

template<typename T>
std::shared_ptr<Object> makeObject(const ObjectInit& init)
{
    return std::make_shared<T>(init);
}

}
