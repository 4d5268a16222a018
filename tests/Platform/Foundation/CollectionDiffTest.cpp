#include "Platform/Foundation/CollectionDiff.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using platform::foundation::CollectionDiff;

struct DiffCase {
    std::string name;
    std::vector<int> previous;
    std::vector<int> next;
};

std::vector<int> range(int count)
{
    std::vector<int> values(static_cast<std::size_t>(count));
    std::iota(values.begin(), values.end(), 0);
    return values;
}

std::vector<DiffCase> cases()
{
    std::vector<DiffCase> result {
        { "both empty", {}, {} },
        { "from empty", {}, { 1, 2, 3 } },
        { "to empty", { 1, 2, 3 }, {} },
        { "equal", { 1, 2, 3, 4 }, { 1, 2, 3, 4 } },
        { "reversed", { 1, 2, 3, 4, 5 }, { 5, 4, 3, 2, 1 } },
        { "one moved to the front", { 1, 2, 3, 4, 5 }, { 4, 1, 2, 3, 5 } },
        { "one moved to the back", { 1, 2, 3, 4, 5 }, { 2, 3, 4, 5, 1 } },
        { "inserted at the front", { 1, 2, 3 }, { 0, 1, 2, 3 } },
        { "third removed", { 1, 2, 3, 4, 5 }, { 1, 2, 4, 5 } },
        { "all replaced", { 1, 2, 3 }, { 4, 5, 6 } },
        { "mixed", { 1, 2, 3, 4, 5, 6 }, { 7, 6, 2, 8, 3, 1 } },
    };
    std::mt19937 random(20261215);
    for (int round = 0; round < 20; ++round) {
        auto previous = range(1000);
        auto next = previous;
        std::shuffle(next.begin(), next.end(), random);
        // Some gone, some new, so a shuffle is not only a permutation.
        next.resize(900 + static_cast<std::size_t>(round));
        for (int added = 0; added < round * 3; ++added)
            next.insert(next.begin() + static_cast<std::ptrdiff_t>(random() % (next.size() + 1)), 1000 + added);
        result.push_back({ "random shuffle " + std::to_string(round), previous, next });
    }
    return result;
}

// Replays row changes as a table does in one batch: every surviving row's new place is
// its move target or, for the unmoved, the next free place in order.
std::vector<int> replayRows(const std::vector<int>& previous, const std::vector<int>& next, const CollectionDiff::Rows& rows)
{
    std::vector<std::optional<int>> result(next.size());
    std::vector<bool> deleted(previous.size(), false), moved(previous.size(), false);
    for (auto row : rows.deleted)
        deleted[row] = true;
    for (auto row : rows.inserted)
        result[row] = next[row];
    for (auto move : rows.moves) {
        EXPECT_FALSE(result[move.to]) << "two rows land at " << move.to;
        result[move.to] = previous[move.from];
        moved[move.from] = true;
    }
    std::size_t free = 0;
    for (std::size_t row = 0; row < previous.size(); ++row) {
        if (deleted[row] || moved[row])
            continue;
        while (free < result.size() && result[free])
            ++free;
        if (free == result.size()) {
            ADD_FAILURE() << "no place left for old row " << row;
            break;
        }
        result[free] = previous[row];
    }
    std::vector<int> values;
    for (auto& value : result) {
        EXPECT_TRUE(value);
        values.push_back(value.value_or(-1));
    }
    return values;
}

TEST(CollectionDiff, AppliedPatchGivesTheNewList)
{
    for (auto& diffCase : cases()) {
        SCOPED_TRACE(diffCase.name);
        auto patch = CollectionDiff::patch(diffCase.previous, diffCase.next);
        EXPECT_EQ(CollectionDiff::applied(patch, diffCase.previous), diffCase.next);
    }
}

TEST(CollectionDiff, ReplayedRowsGiveTheNewList)
{
    for (auto& diffCase : cases()) {
        SCOPED_TRACE(diffCase.name);
        auto rows = CollectionDiff::rows(diffCase.previous, diffCase.next);
        EXPECT_EQ(replayRows(diffCase.previous, diffCase.next, rows), diffCase.next);
    }
}

TEST(CollectionDiff, KeepsTheLongestRunInPlace)
{
    struct Expected {
        std::vector<int> previous;
        std::vector<int> next;
        std::size_t changes;
        std::size_t moves;
    };
    // An element moved to the front is one deletion and one insertion, not four.
    for (auto& expected : std::vector<Expected> {
             { { 1, 2, 3, 4, 5 }, { 4, 1, 2, 3, 5 }, 2, 1 },
             { { 1, 2, 3 }, { 1, 2, 3 }, 0, 0 },
             { { 1, 2, 3 }, { 0, 1, 2, 3 }, 1, 0 },
             { { 1, 2, 3, 4, 5 }, { 5, 4, 3, 2, 1 }, 8, 4 },
         }) {
        EXPECT_EQ(CollectionDiff::patch(expected.previous, expected.next).size(), expected.changes);
        EXPECT_EQ(CollectionDiff::rows(expected.previous, expected.next).moves.size(), expected.moves);
    }
    auto front = CollectionDiff::patch(std::vector<int> { 1, 2, 3 }, std::vector<int> { 0, 1, 2, 3 });
    ASSERT_EQ(front.size(), 1u);
    EXPECT_TRUE(front[0].isInsertion());
    EXPECT_EQ(front[0].index, 0u);
    EXPECT_EQ(front[0].element, 0);

    auto third = CollectionDiff::rows(std::vector<int> { 1, 2, 3, 4, 5 }, std::vector<int> { 1, 2, 4, 5 });
    EXPECT_EQ(third.deleted, std::vector<std::size_t> { 2 });
    EXPECT_TRUE(third.inserted.empty());
    EXPECT_TRUE(third.moves.empty());
}

TEST(CollectionDiff, ComparesWithTheGivenEqualityAndHash)
{
    // Pointers compared by the object they hold, as a list of shared objects is.
    auto a = std::make_shared<int>(1), b = std::make_shared<int>(1), c = std::make_shared<int>(2);
    std::vector<std::shared_ptr<int>> previous { a, b }, next { c, b, a };
    auto patch = CollectionDiff::patch(previous, next);
    auto result = CollectionDiff::applied(patch, previous);
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0], c);
    EXPECT_EQ(result[1], b);
    EXPECT_EQ(result[2], a);

    // By value under a key: "b" and "B" are one element.
    auto lower = [](const std::string& s) { std::string t = s; std::transform(t.begin(), t.end(), t.begin(), ::tolower); return t; };
    auto equal = [&](const std::string& x, const std::string& y) { return lower(x) == lower(y); };
    auto hash = [&](const std::string& x) { return std::hash<std::string>()(lower(x)); };
    auto rows = CollectionDiff::rows(std::vector<std::string> { "a", "b" }, std::vector<std::string> { "B", "a" }, equal, hash);
    EXPECT_TRUE(rows.deleted.empty());
    EXPECT_TRUE(rows.inserted.empty());
    EXPECT_EQ(rows.moves.size(), 1u);
}

}}
