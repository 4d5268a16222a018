#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::foundation {

// The differences between two lists of unique elements: as a patch of deletions and
// insertions that turns the old list into the new one when applied in order, or as
// the row changes a table animates (deleted old rows, inserted new rows, moves).
//
// The elements both lists share keep their place when they belong to the longest run
// whose old positions increase along the new list; every other shared element has
// moved. Old positions come from a hash map, so a diff costs O(n log n) and never the
// quadratic table of a longest common subsequence. Plain functions; any thread.
namespace collectiondiff {

template<class Element>
struct Change {
    enum class Kind { deletion, insertion };
    Kind kind;
    std::size_t index;
    // The inserted element; none for a deletion.
    std::optional<Element> element;

    static Change deletion(std::size_t index) { return { Kind::deletion, index, std::nullopt }; }
    static Change insertion(std::size_t index, Element element) { return { Kind::insertion, index, std::move(element) }; }
    bool isInsertion() const { return kind == Kind::insertion; }
};

template<class Element>
using Patch = std::vector<Change<Element>>;

struct Move {
    std::size_t from;
    std::size_t to;
    bool operator==(const Move&) const = default;
};

struct Rows {
    // Ascending old rows that are gone.
    std::vector<std::size_t> deleted;
    // Ascending new rows that are new.
    std::vector<std::size_t> inserted;
    // Old row to new row of the shared elements that changed their order, by new row.
    std::vector<Move> moves;
};

namespace detail {

constexpr std::size_t none = static_cast<std::size_t>(-1);

// For each element of `next`, its position in `previous` (none when absent).
template<class Element, class Equal, class Hash>
std::vector<std::size_t> oldPositions(const std::vector<Element>& previous, const std::vector<Element>& next, Equal equal, Hash hash)
{
    auto hashOf = [&hash](const Element* element) { return hash(*element); };
    auto same = [&equal](const Element* left, const Element* right) { return equal(*left, *right); };
    std::unordered_map<const Element*, std::size_t, decltype(hashOf), decltype(same)> positions(previous.size() * 2 + 1, hashOf, same);
    for (std::size_t index = 0; index < previous.size(); ++index)
        positions.emplace(&previous[index], index);
    std::vector<std::size_t> result;
    result.reserve(next.size());
    for (const auto& element : next) {
        auto found = positions.find(&element);
        result.push_back(found == positions.end() ? none : found->second);
    }
    return result;
}

// Marks the entries of `positions` (none skipped) that form one longest increasing
// subsequence: patience sorting with back links.
inline std::vector<bool> longestIncreasing(const std::vector<std::size_t>& positions)
{
    std::vector<std::size_t> tails;       // index into positions of the smallest tail of each length
    std::vector<std::size_t> previous(positions.size(), none);
    for (std::size_t index = 0; index < positions.size(); ++index) {
        if (positions[index] == none)
            continue;
        auto place = std::lower_bound(tails.begin(), tails.end(), positions[index],
            [&](std::size_t tail, std::size_t value) { return positions[tail] < value; });
        if (place != tails.begin())
            previous[index] = *(place - 1);
        if (place == tails.end())
            tails.push_back(index);
        else
            *place = index;
    }
    std::vector<bool> kept(positions.size(), false);
    for (std::size_t index = tails.empty() ? none : tails.back(); index != none; index = previous[index])
        kept[index] = true;
    return kept;
}

}

}

class CollectionDiff {
public:
    template<class Element>
    using Change = collectiondiff::Change<Element>;
    template<class Element>
    using Patch = collectiondiff::Patch<Element>;
    using Move = collectiondiff::Move;
    using Rows = collectiondiff::Rows;

    template<class Element, class Equal = std::equal_to<Element>, class Hash = std::hash<Element>>
    static Patch<Element> patch(const std::vector<Element>& previous, const std::vector<Element>& next, Equal equal = {}, Hash hash = {})
    {
        auto positions = collectiondiff::detail::oldPositions(previous, next, equal, hash);
        auto kept = collectiondiff::detail::longestIncreasing(positions);
        std::vector<bool> oldKept(previous.size(), false);
        for (std::size_t index = 0; index < next.size(); ++index) {
            if (kept[index])
                oldKept[positions[index]] = true;
        }
        Patch<Element> result;
        // From the back, so every index still names the element it meant.
        for (std::size_t index = previous.size(); index-- > 0;) {
            if (!oldKept[index])
                result.push_back(Change<Element>::deletion(index));
        }
        // Left are the kept ones, in the new list's order; each insertion lands at its
        // final place because everything before it is already there.
        for (std::size_t index = 0; index < next.size(); ++index) {
            if (!kept[index])
                result.push_back(Change<Element>::insertion(index, next[index]));
        }
        return result;
    }

    template<class Element>
    static void apply(const Patch<Element>& changes, std::vector<Element>& list)
    {
        for (const auto& change : changes) {
            if (change.isInsertion())
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(change.index), *change.element);
            else
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(change.index));
        }
    }

    template<class Element>
    static std::vector<Element> applied(const Patch<Element>& changes, std::vector<Element> list)
    {
        apply(changes, list);
        return list;
    }

    template<class Element, class Equal = std::equal_to<Element>, class Hash = std::hash<Element>>
    static Rows rows(const std::vector<Element>& previous, const std::vector<Element>& next, Equal equal = {}, Hash hash = {})
    {
        auto positions = collectiondiff::detail::oldPositions(previous, next, equal, hash);
        auto kept = collectiondiff::detail::longestIncreasing(positions);
        std::vector<bool> survives(previous.size(), false);
        Rows result;
        for (std::size_t index = 0; index < next.size(); ++index) {
            if (positions[index] == collectiondiff::detail::none) {
                result.inserted.push_back(index);
                continue;
            }
            survives[positions[index]] = true;
            if (!kept[index])
                result.moves.push_back({ positions[index], index });
        }
        for (std::size_t index = 0; index < previous.size(); ++index) {
            if (!survives[index])
                result.deleted.push_back(index);
        }
        return result;
    }
};

}
