#pragma once

#include <gtest/gtest.h>

#include <optional>

namespace tavro::testing {

// What one user edit of a composite setting (resize, dither, palette) leaves: the
// bound value is `after`, and the setting sent its action once exactly when that
// differs from `before`.
template<class Value>
::testing::AssertionResult editLeaves(const std::optional<Value>& before, const std::optional<Value>& after,
    const std::optional<Value>& bound, int actions)
{
    const int sends = after == before ? 0 : 1;
    if (bound == after && actions == sends)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "bound " << ::testing::PrintToString(bound) << " (expected "
                                         << ::testing::PrintToString(after) << "), " << actions << " actions (expected " << sends << ")";
}

}
