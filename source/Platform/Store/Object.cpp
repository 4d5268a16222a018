#include "Platform/Store/Object.hpp"

#include "Platform/Store/Context.hpp"
#include "Platform/Store/Transaction.hpp"
#include "Sturdel/Fatal.hpp"

namespace platform::store {

Object::Object(const ObjectInit& init)
    : m_id(init.id), m_entity(init.entity), m_context(init.context)
{
}

Object::~Object()
{
    if (m_changes)
        m_changes->input.sendCompleted();
}

std::shared_ptr<Context> Object::context() const
{
    return m_context.lock();
}

void Object::unknownKey(std::string_view key) const
{
    sturdel::fatal("The entity " + m_entity->name + " has no key \"" + std::string(key) + "\"");
}

Value Object::value(std::string_view key) const
{
    if (m_isMainContext)
        detail::requireMainThread();
    auto found = m_values.find(key);
    if (found != m_values.end())
        return found->second;
    auto attribute = m_entity->attribute(key);
    if (attribute && m_unloaded.contains(key)) {
        auto owner = context();
        if (!owner)
            return Value {};
        Value loaded = owner->loadLazy(*this, *attribute);
        m_unloaded.erase(m_unloaded.find(key));
        return m_values.emplace(std::string(key), std::move(loaded)).first->second;
    }
    if (!attribute) {
        auto relationship = m_entity->relationship(key);
        if (!relationship || relationship->isToMany)
            unknownKey(key);
    }
    return Value {};
}

void Object::setValue(std::string_view key, Value newValue)
{
    auto attribute = m_entity->attribute(key);
    auto relationship = attribute ? nullptr : m_entity->relationship(key);
    if (!attribute && !(relationship && !relationship->isToMany))
        unknownKey(key);
    if (m_isMainContext)
        sturdel::fatal("Objects of the main context are read-only: change " + m_entity->name + " in a transaction");
    auto found = m_values.find(key);
    if (found != m_values.end() && found->second == newValue)
        return;
    if (auto owner = context())
        owner->willChange(*this, key);
    m_unloaded.erase(std::string(key));
    m_values.insert_or_assign(std::string(key), std::move(newValue));
}

std::optional<std::string> Object::string(std::string_view key) const
{
    auto held = value(key);
    if (auto text = std::get_if<std::string>(&held))
        return std::move(*text);
    return std::nullopt;
}

const std::string* Object::loadedString(std::string_view key) const
{
    if (m_isMainContext)
        detail::requireMainThread();
    auto found = m_values.find(key);
    return found == m_values.end() ? nullptr : std::get_if<std::string>(&found->second);
}

std::optional<std::int64_t> Object::integer(std::string_view key) const
{
    auto held = value(key);
    if (auto number = std::get_if<std::int64_t>(&held))
        return *number;
    if (auto real = std::get_if<double>(&held))
        return static_cast<std::int64_t>(*real);
    return std::nullopt;
}

std::optional<double> Object::real(std::string_view key) const
{
    auto held = value(key);
    if (auto number = std::get_if<double>(&held))
        return *number;
    if (auto integral = std::get_if<std::int64_t>(&held))
        return static_cast<double>(*integral);
    return std::nullopt;
}

std::optional<bool> Object::boolean(std::string_view key) const
{
    auto number = integer(key);
    if (!number)
        return std::nullopt;
    return *number != 0;
}

std::optional<Date> Object::date(std::string_view key) const
{
    auto seconds = real(key);
    if (!seconds)
        return std::nullopt;
    return dateFromSeconds(*seconds);
}

std::optional<Blob> Object::data(std::string_view key) const
{
    auto held = value(key);
    if (auto bytes = std::get_if<Blob>(&held))
        return std::move(*bytes);
    return std::nullopt;
}

void Object::setString(std::string_view key, std::optional<std::string> newValue)
{
    setValue(key, newValue ? Value(std::move(*newValue)) : Value {});
}

void Object::setInteger(std::string_view key, std::optional<std::int64_t> newValue)
{
    setValue(key, newValue ? Value(*newValue) : Value {});
}

void Object::setReal(std::string_view key, std::optional<double> newValue)
{
    setValue(key, newValue ? Value(*newValue) : Value {});
}

void Object::setBoolean(std::string_view key, std::optional<bool> newValue)
{
    setValue(key, newValue ? Value(std::int64_t(*newValue ? 1 : 0)) : Value {});
}

void Object::setDate(std::string_view key, std::optional<Date> newValue)
{
    setValue(key, newValue ? Value(secondsSince1970(*newValue)) : Value {});
}

void Object::setData(std::string_view key, std::optional<Blob> newValue)
{
    setValue(key, newValue ? Value(std::move(*newValue)) : Value {});
}

std::shared_ptr<Object> Object::related(std::string_view key) const
{
    if (m_isMainContext)
        detail::requireMainThread();
    auto relationship = m_entity->relationship(key);
    if (!relationship || relationship->isToMany)
        unknownKey(key);
    auto owner = context();
    return owner ? owner->related(*this, *relationship) : nullptr;
}

void Object::setRelated(std::string_view key, const std::shared_ptr<Object>& object)
{
    auto relationship = m_entity->relationship(key);
    if (!relationship || relationship->isToMany)
        unknownKey(key);
    if (object && (object->entity().name != relationship->destination || object->context() != context()))
        sturdel::fatal("The object for " + m_entity->name + "." + relationship->name + " must be a " + relationship->destination + " of the same context");
    setValue(key, object ? Value(object->objectID().row) : Value {});
}

std::vector<std::shared_ptr<Object>> Object::relatedMany(std::string_view key) const
{
    if (m_isMainContext)
        detail::requireMainThread();
    auto relationship = m_entity->relationship(key);
    if (!relationship || !relationship->isToMany)
        unknownKey(key);
    auto owner = context();
    return owner ? owner->relatedMany(*this, *relationship) : std::vector<std::shared_ptr<Object>> {};
}

void Object::afterCommit(std::function<void()> work)
{
    auto transaction = std::dynamic_pointer_cast<Transaction>(context());
    if (!transaction)
        sturdel::fatal("Only an object of a transaction has work after its commit");
    transaction->m_afterCommit.push_back(std::move(work));
}

void Object::afterRollback(std::function<void()> work)
{
    auto transaction = std::dynamic_pointer_cast<Transaction>(context());
    if (!transaction)
        sturdel::fatal("Only an object of a transaction has work after its rollback");
    transaction->m_afterRollback.push_back(std::move(work));
}

reactive::Signal<std::string> Object::changes()
{
    detail::requireMainThread();
    if (!m_changes)
        m_changes = reactive::Signal<std::string>::pipe();
    return m_changes->output;
}

}
