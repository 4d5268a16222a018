#pragma once

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

// Changing operations on vectors; each acts on the vector in place and returns
// what it took out, in the order the operation describes.
namespace petrin {

// All elements in order; the vector is left empty.
template <class T>
std::vector<T> drain(std::vector<T>& array)
{
    std::vector<T> drained;
    drained.swap(array);
    return drained;
}

// Removes the elements equal to a member of `elements` and returns them in array
// order. With `first`, only the first element of each distinct value goes.
template <class T>
std::vector<T> removeElements(std::vector<T>& array, const std::vector<T>& elements, bool first)
{
    std::vector<T> kept;
    std::vector<T> removed;
    for (T& element : array) {
        bool const wanted = std::find(elements.begin(), elements.end(), element) != elements.end();
        bool const alreadyRemoved = first && std::find(removed.begin(), removed.end(), element) != removed.end();
        if (wanted && !alreadyRemoved)
            removed.push_back(std::move(element));
        else
            kept.push_back(std::move(element));
    }
    array = std::move(kept);
    return removed;
}

template <class T>
std::vector<T> removeElement(std::vector<T>& array, const T& element, bool first)
{
    return removeElements(array, std::vector<T> {element}, first);
}

// With `first`, removes the first element the predicate holds for (a list of it
// alone, or empty). Without, removes every such element, walking from the last to
// the first, so the result lists them last first.
template <class T, class Predicate>
std::vector<T> removeWhere(std::vector<T>& array, Predicate&& predicate, bool first)
{
    std::vector<T> removed;
    if (first) {
        auto const found = std::find_if(array.begin(), array.end(), predicate);
        if (found != array.end()) {
            removed.push_back(std::move(*found));
            array.erase(found);
        }
        return removed;
    }
    for (std::size_t index = array.size(); index-- > 0;) {
        if (predicate(array[index])) {
            removed.push_back(std::move(array[index]));
            array.erase(array.begin() + static_cast<std::ptrdiff_t>(index));
        }
    }
    return removed;
}

// The first element, removed; nothing (and no change) for an empty vector.
template <class T>
std::optional<T> popFirst(std::vector<T>& array)
{
    if (array.empty())
        return std::nullopt;
    std::optional<T> first(std::move(array.front()));
    array.erase(array.begin());
    return first;
}

// Each element followed by its descendants, pre-order: `children(element)` gives
// its children; depth 0 yields the elements alone, 1 adds their children, and a
// negative depth descends without limit.
template <class T, class Children>
std::vector<T> flatMap(const std::vector<T>& array, Children&& children, int depth)
{
    std::vector<T> flattened;
    for (T const& element : array) {
        flattened.push_back(element);
        if (depth != 0) {
            std::vector<T> const below = flatMap(std::vector<T>(children(element)), children, depth > 0 ? depth - 1 : depth);
            flattened.insert(flattened.end(), below.begin(), below.end());
        }
    }
    return flattened;
}

}
