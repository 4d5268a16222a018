#include "Platform/Store/Context.hpp"

#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Store/Connection.hpp"
#include "Platform/Store/StoreError.hpp"
#include "Sturdel/Fatal.hpp"

namespace platform::store {

namespace {

std::string selectedColumns(const EntityDescription& entity)
{
    std::string columns = "\"id\"";
    for (auto& attribute : entity.attributes) {
        if (!attribute.isLazy)
            columns += ", " + sqlName(attribute.name);
    }
    for (auto& relationship : entity.relationships) {
        if (!relationship.isToMany)
            columns += ", " + sqlName(relationship.name);
    }
    return columns;
}

// " WHERE …" and " ORDER BY …" for a request, with the values to bind in order.
std::string clauses(const EntityDescription& entity, const FetchRequest& request, std::vector<Value>& parameters)
{
    std::string sql;
    for (std::size_t index = 0; index < request.terms.size(); ++index) {
        auto& term = request.terms[index];
        auto relationship = entity.relationship(term.key);
        if (!entity.attribute(term.key) && !(relationship && !relationship->isToMany))
            throw StoreError(StoreError::Kind::invalidRequest, "no attribute or to-one relationship \"" + term.key + "\" in " + entity.name);
        sql += index == 0 ? " WHERE " : " AND ";
        sql += sqlName(term.key);
        switch (term.op) {
        case Where::Operator::equal:
            sql += " IS ?";
            parameters.push_back(term.value);
            break;
        case Where::Operator::notEqual:
            sql += " IS NOT ?";
            parameters.push_back(term.value);
            break;
        case Where::Operator::isNull:
            sql += " IS NULL";
            break;
        }
    }
    sql += " ORDER BY ";
    for (auto& order : request.order) {
        if (!entity.attribute(order.key))
            throw StoreError(StoreError::Kind::invalidRequest, "no attribute \"" + order.key + "\" to order " + entity.name + " by");
        sql += sqlName(order.key) + (order.isAscending ? " ASC, " : " DESC, ");
    }
    // Row order breaks ties, so equal keys come back in a stable order.
    sql += "\"id\" ASC";
    return sql;
}

}

Context::~Context() = default;

void detail::requireMainThread(const char* file, unsigned line)
{
    if (foundation::MainQueue::isMainThread())
        return;
    std::string message = "Code at ";
    message.append(file);
    message.push_back(':');
    message.append(std::to_string(line));
    message.append(" must run on main thread!");
    sturdel::fatal(message);
}

const EntityDescription& Context::entity(const std::string& name) const
{
    auto found = m_model->entity(name);
    if (!found)
        throw StoreError(StoreError::Kind::invalidRequest, "no entity \"" + name + "\" in model " + m_model->name);
    return *found;
}

void Context::wrongClass(const Object& object)
{
    sturdel::fatal("The object of entity " + object.entity().name + " is not of the requested class");
}

std::shared_ptr<Object> Context::makeObject(const EntityDescription& entity, std::int64_t row, ObjectMaker maker)
{
    ObjectInit init { ObjectID { entity.name, row }, &entity, weak_from_this() };
    std::shared_ptr<Object> object;
    if (entity.makeObject)
        object = entity.makeObject(init);
    else if (maker)
        object = maker(init);
    else
        object = std::make_shared<Object>(init);
    object->m_isMainContext = isMainContext();
    for (auto& attribute : entity.attributes) {
        if (attribute.isLazy)
            object->m_unloaded.insert(attribute.name);
    }
    return object;
}

// The object of the row at which `statement` (selecting `selectedColumns`) stands.
std::shared_ptr<Object> Context::readObject(const EntityDescription& described, detail::Statement& statement, ObjectMaker maker)
{
    auto object = makeObject(described, statement.integer(0), maker);
    int column = 1;
    for (auto& attribute : described.attributes) {
        if (!attribute.isLazy)
            object->m_values.emplace(attribute.name, statement.column(column++));
    }
    for (auto& relationship : described.relationships) {
        if (!relationship.isToMany)
            object->m_values.emplace(relationship.name, statement.column(column++));
    }
    registerObject(object);
    return object;
}

std::vector<std::shared_ptr<Object>> Context::fetchObjects(const FetchRequest& request, ObjectMaker maker, std::int64_t limit)
{
    if (isMainContext())
        detail::requireMainThread();
    willRead();
    auto& described = entity(request.entity);
    std::vector<Value> parameters;
    std::string sql = "SELECT " + selectedColumns(described) + " FROM " + sqlName(described.name) + clauses(described, request, parameters);
    if (limit >= 0)
        sql += " LIMIT " + std::to_string(limit);
    auto statement = connection().prepare(sql);
    for (std::size_t index = 0; index < parameters.size(); ++index)
        statement.bind(static_cast<int>(index) + 1, parameters[index]);

    std::vector<std::shared_ptr<Object>> objects;
    while (statement.step()) {
        ObjectID id { described.name, statement.integer(0) };
        if (auto known = registered(id)) {
            objects.push_back(std::move(known));
            continue;
        }
        objects.push_back(readObject(described, statement, maker));
    }
    return objects;
}

std::vector<std::int64_t> Context::fetchRowIDs(const FetchRequest& request)
{
    willRead();
    auto& described = entity(request.entity);
    std::vector<Value> parameters;
    std::string sql = "SELECT \"id\" FROM " + sqlName(described.name) + clauses(described, request, parameters);
    auto statement = connection().prepare(sql);
    for (std::size_t index = 0; index < parameters.size(); ++index)
        statement.bind(static_cast<int>(index) + 1, parameters[index]);
    std::vector<std::int64_t> rows;
    while (statement.step())
        rows.push_back(statement.integer(0));
    return rows;
}

std::int64_t Context::fetchCount(const FetchRequest& request)
{
    if (isMainContext())
        detail::requireMainThread();
    willRead();
    auto& described = entity(request.entity);
    FetchRequest unordered = request;
    unordered.order.clear();
    std::vector<Value> parameters;
    std::string where = clauses(described, unordered, parameters);
    where.erase(where.rfind(" ORDER BY "));
    auto statement = connection().prepare("SELECT count(*) FROM " + sqlName(described.name) + where);
    for (std::size_t index = 0; index < parameters.size(); ++index)
        statement.bind(static_cast<int>(index) + 1, parameters[index]);
    return statement.step() ? statement.integer(0) : 0;
}

std::shared_ptr<Object> Context::existingObject(const ObjectID& id, ObjectMaker maker)
{
    if (isMainContext())
        detail::requireMainThread();
    if (auto known = registered(id))
        return known->isDeleted() ? nullptr : known;
    willRead();
    auto& described = entity(id.entity);
    auto statement = connection().prepare("SELECT " + selectedColumns(described) + " FROM " + sqlName(described.name) + " WHERE \"id\" = ?");
    statement.bind(1, id.row);
    if (!statement.step())
        return nullptr;
    return readObject(described, statement, maker);
}

Value Context::loadLazy(const Object& object, const AttributeDescription& attribute)
{
    willRead();
    auto statement = connection().prepare("SELECT " + sqlName(attribute.name) + " FROM " + sqlName(object.entity().name) + " WHERE \"id\" = ?");
    statement.bind(1, object.objectID().row);
    return statement.step() ? statement.column(0) : Value {};
}

std::shared_ptr<Object> Context::related(const Object& object, const RelationshipDescription& relationship)
{
    auto row = object.m_values.find(relationship.name);
    if (row == object.m_values.end() || !std::holds_alternative<std::int64_t>(row->second))
        return nullptr;
    return existingObject(ObjectID { relationship.destination, std::get<std::int64_t>(row->second) }, nullptr);
}

std::vector<std::shared_ptr<Object>> Context::relatedMany(const Object& object, const RelationshipDescription& relationship)
{
    FetchRequest request { relationship.destination, { Where::Term { relationship.inverse, Where::Operator::equal, object.objectID().row } }, {} };
    return fetchObjects(request, nullptr);
}

}
