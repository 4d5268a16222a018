#include "Platform/Store/MainContext.hpp"

#include "Platform/Store/Connection.hpp"
#include "Sturdel/Fatal.hpp"

namespace platform::store {

MainContext::MainContext(const ModelVersion& model, std::unique_ptr<detail::Connection> reader)
    : Context(model), m_reader(std::move(reader))
{
}

MainContext::~MainContext() = default;

std::shared_ptr<Object> MainContext::registered(const ObjectID& id)
{
    auto found = m_objects.find(id);
    if (found == m_objects.end())
        return nullptr;
    auto object = found->second.lock();
    if (!object)
        m_objects.erase(found);
    return object;
}

void MainContext::registerObject(const std::shared_ptr<Object>& object)
{
    if (m_objects.size() >= m_pruneAt) {
        std::erase_if(m_objects, [](auto& entry) { return entry.second.expired(); });
        m_pruneAt = std::max<std::size_t>(1024, m_objects.size() * 2);
    }
    m_objects.insert_or_assign(object->objectID(), object);
}

void MainContext::willChange(Object& object, std::string_view)
{
    sturdel::fatal("Objects of the main context are read-only: change " + object.entity().name + " in a transaction");
}

void MainContext::merge(const ChangeSet& changes)
{
    detail::requireMainThread();
    std::vector<std::pair<std::shared_ptr<Object>, const std::set<std::string>*>> changed;
    for (auto& [entityName, entityChanges] : changes.entities) {
        for (auto& [row, keys] : entityChanges.updated) {
            ObjectID id { entityName, row };
            auto object = registered(id);
            if (!object)
                continue;
            auto values = changes.values.find(id);
            for (auto& key : keys) {
                const Value* committed = nullptr;
                if (values != changes.values.end()) {
                    auto found = values->second.find(key);
                    if (found != values->second.end())
                        committed = &found->second;
                }
                if (committed) {
                    object->m_values.insert_or_assign(key, *committed);
                } else {
                    // A lazy binary: read again on next access.
                    object->m_values.erase(key);
                    object->m_unloaded.insert(key);
                }
            }
            changed.emplace_back(std::move(object), &keys);
        }
        for (auto row : entityChanges.deleted) {
            ObjectID id { entityName, row };
            if (auto object = registered(id))
                object->m_isDeleted = true;
            m_objects.erase(id);
        }
    }
    for (auto& [object, keys] : changed) {
        if (!object->m_changes)
            continue;
        for (auto& key : *keys)
            object->m_changes->input.send(key);
    }
}

UnsafeTransaction::UnsafeTransaction(const ModelVersion& model, std::unique_ptr<detail::Connection> reader)
    : Context(model), m_reader(std::move(reader))
{
}

UnsafeTransaction::~UnsafeTransaction() = default;

std::shared_ptr<Object> UnsafeTransaction::registered(const ObjectID& id)
{
    auto found = m_objects.find(id);
    return found == m_objects.end() ? nullptr : found->second;
}

void UnsafeTransaction::registerObject(const std::shared_ptr<Object>& object)
{
    m_objects.insert_or_assign(object->objectID(), object);
}

void UnsafeTransaction::willChange(Object& object, std::string_view)
{
    sturdel::fatal("An unsafe transaction only reads: change " + object.entity().name + " in a transaction");
}

}
