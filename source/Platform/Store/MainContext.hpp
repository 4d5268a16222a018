#pragma once

#include "Platform/Store/ChangeSet.hpp"
#include "Platform/Store/Context.hpp"

#include <memory>
#include <unordered_map>

namespace platform::store {

// The stack's context for the main thread: its objects are unique per id while
// held, read-only, and take the values of every commit before the commit's
// observers hear of it. Main thread only.
class MainContext final : public Context {
public:
    MainContext(const ModelVersion& model, std::unique_ptr<detail::Connection> reader);
    ~MainContext() override;

    // Takes a commit's changes: registered objects get the committed values, then
    // each sends its changed keys.
    void merge(const ChangeSet& changes);

protected:
    detail::Connection& connection() override { return *m_reader; }
    bool isMainContext() const override { return true; }
    std::shared_ptr<Object> registered(const ObjectID& id) override;
    void registerObject(const std::shared_ptr<Object>& object) override;
    void willChange(Object& object, std::string_view key) override;

private:
    std::unique_ptr<detail::Connection> m_reader;
    std::unordered_map<ObjectID, std::weak_ptr<Object>> m_objects;
    std::size_t m_pruneAt = 1024;
};

// A read-only view on a connection of its own, for reads and counts from any
// thread (one thread at a time).
class UnsafeTransaction final : public Context {
public:
    UnsafeTransaction(const ModelVersion& model, std::unique_ptr<detail::Connection> reader);
    ~UnsafeTransaction() override;

protected:
    detail::Connection& connection() override { return *m_reader; }
    std::shared_ptr<Object> registered(const ObjectID& id) override;
    void registerObject(const std::shared_ptr<Object>& object) override;
    void willChange(Object& object, std::string_view key) override;

private:
    std::unique_ptr<detail::Connection> m_reader;
    std::unordered_map<ObjectID, std::shared_ptr<Object>> m_objects;
};

}
