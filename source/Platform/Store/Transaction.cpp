#include "Platform/Store/Transaction.hpp"

#include "Platform/Store/Connection.hpp"
#include "Platform/Foundation/SystemLog.hpp"
#include "Sturdel/Error.hpp"
#include "Sturdel/Fatal.hpp"

namespace platform::store {

Transaction::Transaction(const ModelVersion& model, detail::Connection& writer)
    : Context(model), m_writer(&writer)
{
}

Transaction::~Transaction() = default;

std::shared_ptr<Object> Transaction::registered(const ObjectID& id)
{
    auto found = m_objects.find(id);
    return found == m_objects.end() ? nullptr : found->second;
}

void Transaction::registerObject(const std::shared_ptr<Object>& object)
{
    m_objects.insert_or_assign(object->objectID(), object);
}

void Transaction::willChange(Object& object, std::string_view key)
{
    if (object.isDeleted())
        sturdel::fatal("A deleted " + object.entity().name + " cannot change");
    m_dirty[object.objectID()].emplace(key);
    if (!m_inserted.contains(object.objectID()))
        m_updated[object.objectID()].emplace(key);
}

std::shared_ptr<Object> Transaction::createObject(const EntityDescription& described, ObjectMaker maker)
{
    std::vector<std::string> columns;
    std::vector<Value> values;
    for (auto& attribute : described.attributes) {
        if (!isNull(attribute.defaultValue)) {
            columns.push_back(sqlName(attribute.name));
            values.push_back(attribute.defaultValue);
        }
    }
    std::string sql = "INSERT INTO " + sqlName(described.name);
    if (columns.empty()) {
        sql += " DEFAULT VALUES";
    } else {
        std::string names, marks;
        for (std::size_t index = 0; index < columns.size(); ++index) {
            names += (index ? ", " : "") + columns[index];
            marks += index ? ", ?" : "?";
        }
        sql += " (" + names + ") VALUES (" + marks + ")";
    }
    auto statement = m_writer->prepare(sql);
    for (std::size_t index = 0; index < values.size(); ++index)
        statement.bind(static_cast<int>(index) + 1, values[index]);
    statement.run();

    auto object = makeObject(described, m_writer->lastInsertRowID(), maker);
    for (auto& attribute : described.attributes) {
        object->m_values.emplace(attribute.name, attribute.defaultValue);
        object->m_unloaded.erase(attribute.name);
    }
    for (auto& relationship : described.relationships) {
        if (!relationship.isToMany)
            object->m_values.emplace(relationship.name, Value {});
    }
    registerObject(object);
    m_inserted.insert(object->objectID());
    return object;
}

void Transaction::flush()
{
    auto dirty = std::move(m_dirty);
    m_dirty.clear();
    for (auto& [id, keys] : dirty) {
        auto object = registered(id);
        if (!object || object->isDeleted())
            continue;
        std::string sql = "UPDATE " + sqlName(id.entity) + " SET ";
        std::vector<const Value*> values;
        for (auto& key : keys) {
            sql += (values.empty() ? "" : ", ") + sqlName(key) + " = ?";
            values.push_back(&object->m_values.at(key));
        }
        sql += " WHERE \"id\" = ?";
        auto statement = m_writer->prepare(sql);
        int index = 1;
        for (auto value : values)
            statement.bind(index++, *value);
        statement.bind(index, id.row);
        statement.run();
    }
}

void Transaction::deleteObject(const std::shared_ptr<Object>& given)
{
    if (!given)
        return;
    auto object = given->context().get() == this ? given : existingObject(given->objectID(), nullptr);
    if (!object || object->isDeleted())
        return;
    object->willDelete();
    // Marked first, so that a cycle of cascades ends here.
    object->m_isDeleted = true;
    auto& described = object->entity();
    for (auto& relationship : described.relationships) {
        if (relationship.isToMany) {
            auto destinations = relatedMany(*object, relationship);
            for (auto& destination : destinations) {
                if (relationship.deleteRule == DeleteRule::cascade)
                    deleteObject(destination);
                else if (!destination->isDeleted())
                    destination->setValue(relationship.inverse, Value {});
            }
        } else if (relationship.deleteRule == DeleteRule::cascade) {
            deleteObject(related(*object, relationship));
        }
    }
    flush();
    auto statement = m_writer->prepare("DELETE FROM " + sqlName(described.name) + " WHERE \"id\" = ?");
    statement.bind(1, object->objectID().row);
    statement.run();
    m_dirty.erase(object->objectID());
    m_updated.erase(object->objectID());
    if (!m_inserted.erase(object->objectID()))
        m_deleted.insert(object->objectID());
}

ChangeSet Transaction::changeSet() const
{
    ChangeSet changes;
    auto committedValues = [&](const Object& object, const std::set<std::string>* keys) {
        auto& values = changes.values[object.objectID()];
        for (auto& [key, value] : object.m_values) {
            if (keys && !keys->contains(key))
                continue;
            auto attribute = object.entity().attribute(key);
            if (attribute && attribute->isLazy)
                continue;
            values.emplace(key, value);
        }
    };
    for (auto& id : m_inserted) {
        changes.entities[id.entity].inserted.push_back(id.row);
        if (auto found = m_objects.find(id); found != m_objects.end())
            committedValues(*found->second, nullptr);
    }
    for (auto& [id, keys] : m_updated) {
        changes.entities[id.entity].updated.emplace(id.row, keys);
        if (auto found = m_objects.find(id); found != m_objects.end())
            committedValues(*found->second, &keys);
    }
    for (auto& id : m_deleted)
        changes.entities[id.entity].deleted.push_back(id.row);
    return changes;
}

}

namespace platform::store {

void Transaction::finish(bool committed)
{
    auto work = std::move(committed ? m_afterCommit : m_afterRollback);
    m_afterCommit.clear();
    m_afterRollback.clear();
    for (auto& step : work) {
        try {
            step();
        } catch (const sturdel::Error& error) {
            foundation::systemLog("Store: work after a transaction failed: " + error.description());
        } catch (const std::exception& error) {
            foundation::systemLog(std::string("Store: work after a transaction failed: ") + error.what());
        }
    }
}

}
