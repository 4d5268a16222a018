#pragma once

#include "Platform/Store/ChangeSet.hpp"
#include "Platform/Store/Context.hpp"

#include <map>
#include <memory>
#include <set>
#include <unordered_map>

namespace platform::store {

// One SQLite transaction on the stack's writer connection. Used only by the task
// that received it, on the thread that runs that task. Changes are written before
// every fetch, so the task sees its own work; they become durable at commit.
class Transaction final : public Context {
public:
    Transaction(const ModelVersion& model, detail::Connection& writer);
    ~Transaction() override;

    // A new object with its attributes' defaults.
    template<typename T>
    std::shared_ptr<T> create()
    {
        return std::static_pointer_cast<T>(createObject(entity(T::entityName), makerFor<T>()));
    }

    // This transaction's copy of an object of any context, or none when it is gone.
    template<typename T>
    std::shared_ptr<T> edit(const std::shared_ptr<T>& object) { return fetchExisting(object); }

    // Deletes with the model's delete rules: to-many relationships cascade or
    // nullify their destinations' inverse; a cascading to-one deletes its object.
    void deleteObject(const std::shared_ptr<Object>& object);
    template<typename Objects>
    void deleteObjects(const Objects& objects)
    {
        for (auto& object : objects)
            deleteObject(object);
    }

    std::shared_ptr<Object> createObject(const EntityDescription& entity, ObjectMaker maker);
    // Writes pending changes.
    void flush();
    // The change set of everything written so far (after `flush`).
    ChangeSet changeSet() const;
    // Runs the objects' work after the commit, or after a rollback.
    void finish(bool committed);

protected:
    detail::Connection& connection() override { return *m_writer; }
    void willRead() override { flush(); }
    std::shared_ptr<Object> registered(const ObjectID& id) override;
    void registerObject(const std::shared_ptr<Object>& object) override;
    void willChange(Object& object, std::string_view key) override;

private:
    friend class Object;

    detail::Connection* m_writer;
    std::vector<std::function<void()>> m_afterCommit;
    std::vector<std::function<void()>> m_afterRollback;
    std::unordered_map<ObjectID, std::shared_ptr<Object>> m_objects;
    std::map<ObjectID, std::set<std::string>> m_dirty;
    std::set<ObjectID> m_inserted;
    std::map<ObjectID, std::set<std::string>> m_updated;
    std::set<ObjectID> m_deleted;
};

}
