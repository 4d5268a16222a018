#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace studio {

// An ascending set of seconds: each value once, membership and insertion by
// binary search. A plain value; its owner guards it.
class OrderedSeconds {
public:
    OrderedSeconds() = default;
    // Sorted ascending, duplicates kept once.
    explicit OrderedSeconds(std::vector<double> values)
    {
        std::stable_sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        m_values = std::move(values);
    }

    const std::vector<double>& values() const { return m_values; }
    bool empty() const { return m_values.empty(); }
    std::size_t size() const { return m_values.size(); }

    bool contains(double value) const { return std::binary_search(m_values.begin(), m_values.end(), value); }

    // Whether the value was inserted, and its index (the existing one when present).
    std::pair<bool, std::size_t> insert(double value)
    {
        auto at = std::lower_bound(m_values.begin(), m_values.end(), value);
        const auto index = std::size_t(at - m_values.begin());
        if (at != m_values.end() && *at == value)
            return { false, index };
        m_values.insert(at, value);
        return { true, index };
    }

    bool erase(double value)
    {
        auto at = std::lower_bound(m_values.begin(), m_values.end(), value);
        if (at == m_values.end() || *at != value)
            return false;
        m_values.erase(at);
        return true;
    }

    // Every element of `other` taken out.
    void subtract(const OrderedSeconds& other)
    {
        std::erase_if(m_values, [&](double value) { return other.contains(value); });
    }

    // The element nearest to `value`; at equal distances the lower one.
    std::optional<double> nearest(double value) const
    {
        if (m_values.empty())
            return std::nullopt;
        if (value <= m_values.front())
            return m_values.front();
        if (value >= m_values.back())
            return m_values.back();
        auto above = std::lower_bound(m_values.begin(), m_values.end(), value);
        if (*above == value)
            return value;
        const double higher = *above;
        const double lower = *(above - 1);
        return higher - value < value - lower ? higher : lower;
    }

    template<typename Keep>
    void keepIf(Keep keep)
    {
        std::erase_if(m_values, [&](double value) { return !keep(value); });
    }

private:
    std::vector<double> m_values;
};

}
