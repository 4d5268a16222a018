#pragma once

#include "Platform/Store/Forward.hpp"
#include "Platform/Store/Value.hpp"

#include <memory>
#include <string>
#include <vector>

namespace platform::store {

// A condition over an entity's attributes and to-one relationships: equal, not
// equal, is null, and their conjunction. Keys are checked against the model and
// values always bound as parameters.
class Where {
public:
    enum class Operator { equal, notEqual, isNull };
    struct Term {
        std::string key;
        Operator op;
        Value value;
    };

    static Where equal(std::string key, Value value);
    static Where notEqual(std::string key, Value value);
    static Where isNull(std::string key);
    // To-one relationship equal to the object (compared by row id).
    static Where related(std::string key, const Object& object);

    friend Where operator&&(Where left, Where right);

    const std::vector<Term>& terms() const { return m_terms; }

private:
    std::vector<Term> m_terms;
};

struct OrderBy {
    std::string key;
    bool isAscending = true;

    static OrderBy ascending(std::string key) { return { std::move(key), true }; }
    static OrderBy descending(std::string key) { return { std::move(key), false }; }
    bool operator==(const OrderBy&) const = default;
};

// The untyped request behind `From<T>`.
struct FetchRequest {
    std::string entity;
    std::vector<Where::Term> terms;
    std::vector<OrderBy> order;
};

// A fetch of entity T's objects with its clauses: `From<Media>().where(…).orderBy(…)`.
template<typename T>
class From {
public:
    From() { m_request.entity = T::entityName; }

    From where(const Where& condition) const
    {
        From copy = *this;
        copy.m_request.terms.insert(copy.m_request.terms.end(), condition.terms().begin(), condition.terms().end());
        return copy;
    }

    From orderBy(OrderBy order) const
    {
        From copy = *this;
        copy.m_request.order.push_back(std::move(order));
        return copy;
    }

    const FetchRequest& request() const { return m_request; }

private:
    FetchRequest m_request;
};

}
