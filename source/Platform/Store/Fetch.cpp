#include "Platform/Store/Fetch.hpp"

#include "Platform/Store/Object.hpp"

namespace platform::store {

Where Where::equal(std::string key, Value value)
{
    Where where;
    where.m_terms.push_back({ std::move(key), Operator::equal, std::move(value) });
    return where;
}

Where Where::notEqual(std::string key, Value value)
{
    Where where;
    where.m_terms.push_back({ std::move(key), Operator::notEqual, std::move(value) });
    return where;
}

Where Where::isNull(std::string key)
{
    Where where;
    where.m_terms.push_back({ std::move(key), Operator::isNull, Value {} });
    return where;
}

Where Where::related(std::string key, const Object& object)
{
    return equal(std::move(key), object.objectID().row);
}

Where operator&&(Where left, Where right)
{
    left.m_terms.insert(left.m_terms.end(), right.m_terms.begin(), right.m_terms.end());
    return left;
}

}
