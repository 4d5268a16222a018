// What keeping the library list in step costs: the patch from 10,000 items to the same
// items with one new one at the front, and its application, beside building a hash map
// of the same 10,000 pointers, in one run under the same load. Rounds alternate between
// the two sides; the minimum and median of each, and their ratio.
// Target: patch plus apply ≤ 3× the map.

#include "Platform/Foundation/CollectionDiff.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

constexpr int itemCount = 10'000;
constexpr int rounds = 31;

struct Item {
    int value;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template<typename Work>
double timed(Work&& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}

int main()
{
    std::vector<std::shared_ptr<Item>> previous;
    for (int index = 0; index < itemCount; ++index)
        previous.push_back(std::make_shared<Item>(Item { index }));
    auto next = previous;
    next.insert(next.begin(), std::make_shared<Item>(Item { -1 }));

    std::vector<double> diffTimes, mapTimes;
    std::size_t sink = 0;
    for (int round = 0; round < rounds; ++round) {
        diffTimes.push_back(timed([&] {
            auto patch = platform::foundation::CollectionDiff::patch(previous, next);
            auto list = previous;
            platform::foundation::CollectionDiff::apply(patch, list);
            sink += list.size();
        }));
        mapTimes.push_back(timed([&] {
            std::unordered_map<const Item*, std::size_t> positions;
            positions.reserve(previous.size());
            for (std::size_t index = 0; index < previous.size(); ++index)
                positions.emplace(previous[index].get(), index);
            sink += positions.size();
        }));
    }
    auto diffMedian = median(diffTimes), mapMedian = median(mapTimes);
    std::printf("patch+apply of %d items: min %.3f ms, median %.3f ms\n", itemCount, *std::min_element(diffTimes.begin(), diffTimes.end()) * 1e3,
        diffMedian * 1e3);
    std::printf("unordered_map of %d pointers: min %.3f ms, median %.3f ms\n", itemCount, *std::min_element(mapTimes.begin(), mapTimes.end()) * 1e3,
        mapMedian * 1e3);
    std::printf("ratio (median): %.2f (target <= 3)\n", diffMedian / mapMedian);
    return sink == 0;
}
