#pragma once

#include "Platform/Store/Fetch.hpp"
#include "Platform/Store/Model.hpp"
#include "Platform/Store/Object.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform::store {

namespace detail {
class Connection;
class Statement;
}

using ObjectMaker = std::shared_ptr<Object> (*)(const ObjectInit&);

template<typename T>
constexpr ObjectMaker makerFor()
{
    if constexpr (std::is_same_v<T, Object>)
        return nullptr;
    else
        return &makeObject<T>;
}

// A view of the store through one connection, with at most one object per id.
// Subclasses: the main context (main thread), transactions (the store queue, or
// the thread that runs a synchronous one) and unsafe read transactions (any one
// thread at a time).
class Context : public std::enable_shared_from_this<Context> {
public:
    virtual ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    const ModelVersion& model() const { return *m_model; }

    template<typename T>
    std::vector<std::shared_ptr<T>> fetchAll(const From<T>& from)
    {
        std::vector<std::shared_ptr<T>> typed;
        for (auto& object : fetchObjects(from.request(), makerFor<T>()))
            typed.push_back(cast<T>(object));
        return typed;
    }

    template<typename T>
    std::shared_ptr<T> fetchOne(const From<T>& from)
    {
        auto objects = fetchObjects(from.request(), makerFor<T>(), 1);
        return objects.empty() ? nullptr : cast<T>(objects.front());
    }

    template<typename T>
    std::int64_t fetchCount(const From<T>& from) { return fetchCount(from.request()); }

    // This context's object for another context's object (or id), or none when
    // its row is gone.
    template<typename T>
    std::shared_ptr<T> fetchExisting(const std::shared_ptr<T>& object)
    {
        return object ? fetchExisting<T>(object->objectID()) : nullptr;
    }

    template<typename T>
    std::shared_ptr<T> fetchExisting(const ObjectID& id)
    {
        auto object = existingObject(id, makerFor<T>());
        return object ? cast<T>(object) : nullptr;
    }

    std::vector<std::shared_ptr<Object>> fetchObjects(const FetchRequest& request, ObjectMaker maker, std::int64_t limit = -1);
    std::vector<std::int64_t> fetchRowIDs(const FetchRequest& request);
    std::int64_t fetchCount(const FetchRequest& request);
    std::shared_ptr<Object> existingObject(const ObjectID& id, ObjectMaker maker);

protected:
    explicit Context(const ModelVersion& model) : m_model(&model) { }

    virtual detail::Connection& connection() = 0;
    virtual bool isMainContext() const { return false; }
    // Called before every read: a transaction writes its pending changes here.
    virtual void willRead() { }
    virtual std::shared_ptr<Object> registered(const ObjectID& id) = 0;
    virtual void registerObject(const std::shared_ptr<Object>& object) = 0;
    // An object of this context is about to change `key`.
    virtual void willChange(Object& object, std::string_view key) = 0;

    const EntityDescription& entity(const std::string& name) const;
    std::shared_ptr<Object> makeObject(const EntityDescription& entity, std::int64_t row, ObjectMaker maker);
    std::shared_ptr<Object> readObject(const EntityDescription& entity, detail::Statement& statement, ObjectMaker maker);
    std::shared_ptr<Object> related(const Object& object, const RelationshipDescription& relationship);
    std::vector<std::shared_ptr<Object>> relatedMany(const Object& object, const RelationshipDescription& relationship);

private:
    friend class Object;

    template<typename T>
    static std::shared_ptr<T> cast(const std::shared_ptr<Object>& object)
    {
        if constexpr (std::is_same_v<T, Object>) {
            return object;
        } else {
            auto typed = std::dynamic_pointer_cast<T>(object);
            if (!typed)
                wrongClass(*object);
            return typed;
        }
    }

    [[noreturn]] static void wrongClass(const Object& object);
    Value loadLazy(const Object& object, const AttributeDescription& attribute);

    const ModelVersion* m_model;
};

namespace detail {
// Stops the program with "Code at <file>:<line> must run on main thread!" off the main thread.
void requireMainThread(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE());
}

}
