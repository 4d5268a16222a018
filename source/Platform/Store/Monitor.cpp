#include "Platform/Store/Monitor.hpp"

#include <algorithm>
#include <unordered_set>

namespace platform::store {

namespace {

// SQLite's order of storage classes: null, numbers, text, blobs.
int storageRank(const Value& value)
{
    switch (value.index()) {
    case 0:
        return 0;
    case 1:
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        return 3;
    }
}

int compareValues(const Value& left, const Value& right)
{
    int leftRank = storageRank(left), rightRank = storageRank(right);
    if (leftRank != rightRank)
        return leftRank < rightRank ? -1 : 1;
    switch (leftRank) {
    case 1: {
        if (std::holds_alternative<std::int64_t>(left) && std::holds_alternative<std::int64_t>(right)) {
            auto a = std::get<std::int64_t>(left), b = std::get<std::int64_t>(right);
            return a < b ? -1 : a > b ? 1 : 0;
        }
        auto number = [](const Value& value) {
            return std::holds_alternative<double>(value) ? std::get<double>(value) : static_cast<double>(std::get<std::int64_t>(value));
        };
        double a = number(left), b = number(right);
        return a < b ? -1 : a > b ? 1 : 0;
    }
    case 2: {
        int compared = std::get<std::string>(left).compare(std::get<std::string>(right));
        return compared < 0 ? -1 : compared > 0 ? 1 : 0;
    }
    case 3: {
        auto& a = std::get<Blob>(left);
        auto& b = std::get<Blob>(right);
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end()) ? -1 : (a == b ? 0 : 1);
    }
    default:
        return 0;
    }
}

}

ListMonitorBase::ListMonitorBase(std::shared_ptr<DataStack> stack, FetchRequest request, ObjectMaker maker)
    : m_stack(std::move(stack)), m_request(std::move(request)), m_maker(maker)
{
}

ListMonitorBase::~ListMonitorBase()
{
    if (m_observation)
        m_observation->dispose();
}

void ListMonitorBase::start()
{
    m_objects = m_stack->mainContext().fetchObjects(m_request, m_maker);
    std::weak_ptr<ListMonitorBase> weak = weak_from_this();
    m_observation = m_stack->changes().observeValues([weak](const std::shared_ptr<const ChangeSet>& changes) {
        if (auto monitor = weak.lock())
            monitor->merge(*changes);
    });
}

void ListMonitorBase::addObserver(const std::shared_ptr<ListObserver>& observer)
{
    detail::requireMainThread();
    m_observers.push_back(observer);
}

template<typename Notify>
void ListMonitorBase::notify(Notify&& notify)
{
    std::erase_if(m_observers, [](auto& observer) { return observer.expired(); });
    auto observers = m_observers;
    for (auto& weak : observers) {
        if (auto observer = weak.lock())
            notify(*observer);
    }
}

bool ListMonitorBase::matches(const Object& object) const
{
    for (auto& term : m_request.terms) {
        auto value = object.value(term.key);
        switch (term.op) {
        case Where::Operator::equal:
            if (compareValues(value, term.value) != 0 || storageRank(value) != storageRank(term.value))
                return false;
            break;
        case Where::Operator::notEqual:
            if (compareValues(value, term.value) == 0 && storageRank(value) == storageRank(term.value))
                return false;
            break;
        case Where::Operator::isNull:
            if (!isNull(value))
                return false;
            break;
        }
    }
    return true;
}

bool ListMonitorBase::precedes(const Object& left, const Object& right) const
{
    for (auto& order : m_request.order) {
        int compared = compareValues(left.value(order.key), right.value(order.key));
        if (compared != 0)
            return order.isAscending ? compared < 0 : compared > 0;
    }
    return left.objectID().row < right.objectID().row;
}

void ListMonitorBase::insertSorted(std::vector<std::shared_ptr<Object>>& objects, std::shared_ptr<Object> object) const
{
    auto position = std::upper_bound(objects.begin(), objects.end(), object,
        [this](const std::shared_ptr<Object>& a, const std::shared_ptr<Object>& b) { return precedes(*a, *b); });
    objects.insert(position, std::move(object));
}

void ListMonitorBase::merge(const ChangeSet& changes)
{
    auto entityChanges = changes.changes(m_request.entity);
    if (!entityChanges)
        return;
    std::set<std::string> relevant;
    for (auto& term : m_request.terms)
        relevant.insert(term.key);
    for (auto& order : m_request.order)
        relevant.insert(order.key);

    std::unordered_set<std::int64_t> removed(entityChanges->deleted.begin(), entityChanges->deleted.end());
    std::vector<std::int64_t> candidates(entityChanges->inserted.begin(), entityChanges->inserted.end());
    bool touched = false;
    std::unordered_set<std::int64_t> listed;
    for (auto& object : m_objects)
        listed.insert(object->objectID().row);
    for (auto& [row, keys] : entityChanges->updated) {
        bool isRelevant = std::any_of(keys.begin(), keys.end(), [&](auto& key) { return relevant.contains(key); });
        if (listed.contains(row)) {
            touched = true;
            if (isRelevant) {
                removed.insert(row);
                candidates.push_back(row);
            }
        } else if (isRelevant) {
            candidates.push_back(row);
        }
    }
    for (auto row : entityChanges->deleted)
        touched = touched || listed.contains(row);

    auto& context = m_stack->mainContext();
    std::vector<std::shared_ptr<Object>> added;
    for (auto row : candidates) {
        auto object = context.existingObject(ObjectID { m_request.entity, row }, m_maker);
        if (object && matches(*object))
            added.push_back(std::move(object));
    }
    if (!touched && added.empty())
        return;

    notify([this](ListObserver& observer) { observer.listMonitorWillChange(*this); });
    auto next = m_objects;
    if (!removed.empty())
        std::erase_if(next, [&](auto& object) { return removed.contains(object->objectID().row); });
    for (auto& object : added)
        insertSorted(next, std::move(object));
    m_objects = std::move(next);
    notify([this](ListObserver& observer) { observer.listMonitorDidChange(*this); });
}

void ListMonitorBase::refetchRequest(FetchRequest request)
{
    detail::requireMainThread();
    notify([this](ListObserver& observer) { observer.listMonitorWillRefetch(*this); });
    m_request = std::move(request);
    m_objects = m_stack->mainContext().fetchObjects(m_request, m_maker);
    notify([this](ListObserver& observer) { observer.listMonitorDidRefetch(*this); });
}

ObjectMonitorBase::ObjectMonitorBase(std::shared_ptr<DataStack> stack, std::shared_ptr<Object> object)
    : m_stack(std::move(stack)), m_object(std::move(object))
{
}

ObjectMonitorBase::~ObjectMonitorBase()
{
    if (m_observation)
        m_observation->dispose();
}

void ObjectMonitorBase::start()
{
    detail::requireMainThread();
    std::weak_ptr<ObjectMonitorBase> weak = weak_from_this();
    m_observation = m_stack->changes().observeValues([weak](const std::shared_ptr<const ChangeSet>& changes) {
        if (auto monitor = weak.lock())
            monitor->merge(*changes);
    });
}

void ObjectMonitorBase::addObserver(const std::shared_ptr<ObjectObserver>& observer)
{
    detail::requireMainThread();
    m_observers.push_back(observer);
}

void ObjectMonitorBase::merge(const ChangeSet& changes)
{
    if (!m_object)
        return;
    auto entityChanges = changes.changes(m_object->objectID().entity);
    if (!entityChanges)
        return;
    auto row = m_object->objectID().row;
    std::erase_if(m_observers, [](auto& observer) { return observer.expired(); });
    auto observers = m_observers;
    if (auto updated = entityChanges->updated.find(row); updated != entityChanges->updated.end()) {
        for (auto& weak : observers) {
            if (auto observer = weak.lock())
                observer->objectMonitorWillUpdate(*this);
        }
        for (auto& weak : observers) {
            if (auto observer = weak.lock())
                observer->objectMonitorDidUpdate(*this, updated->second);
        }
    }
    if (std::find(entityChanges->deleted.begin(), entityChanges->deleted.end(), row) != entityChanges->deleted.end()) {
        for (auto& weak : observers) {
            if (auto observer = weak.lock())
                observer->objectMonitorDidDelete(*this);
        }
    }
}

}
