#pragma once

#include <map>

namespace petrin {

// The left operand's entries with every entry of the right one set into them: on
// equal keys the right operand's value wins.
template <class Key, class Value, class Compare, class Allocator>
std::map<Key, Value, Compare, Allocator> merging(
    std::map<Key, Value, Compare, Allocator> left, const std::map<Key, Value, Compare, Allocator>& right)
{
    for (auto const& [key, value] : right)
        left.insert_or_assign(key, value);
    return left;
}

template <class Key, class Value, class Compare, class Allocator>
std::map<Key, Value, Compare, Allocator> operator+(
    const std::map<Key, Value, Compare, Allocator>& left, const std::map<Key, Value, Compare, Allocator>& right)
{
    return merging(left, right);
}

}
