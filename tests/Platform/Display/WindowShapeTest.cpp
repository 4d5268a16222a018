#include "Platform/Display/WindowShape.hpp"

#include <gtest/gtest.h>

namespace platform::display {
namespace { namespace TAVRO_TEST_FILE {

using graphics::Rect;

double area(const std::vector<Rect>& parts)
{
    double sum = 0;
    for (const auto& r : parts)
        sum += r.size.width * r.size.height;
    return sum;
}

TEST(WindowShape, SubtractingLeavesTheFrameAroundTheHole)
{
    struct Case {
        const char* what;
        Rect hole;
        std::size_t parts;
        double area;
    };
    const Rect whole = Rect::make(0, 0, 100, 80);
    const Case cases[] = {
        {"inside", Rect::make(10, 20, 30, 40), 4, 8000 - 1200},
        {"touching the left edge", Rect::make(0, 20, 30, 40), 3, 8000 - 1200},
        {"over a corner, clipped", Rect::make(-10, -10, 30, 30), 2, 8000 - 400},
        {"outside", Rect::make(200, 200, 10, 10), 1, 8000},
        {"empty", Rect::make(10, 10, 0, 10), 1, 8000},
        {"covering all", Rect::make(-1, -1, 200, 200), 0, 0},
    };
    for (const auto& c : cases) {
        auto parts = WindowShape::subtracting(whole, c.hole);
        EXPECT_EQ(parts.size(), c.parts) << c.what;
        EXPECT_EQ(area(parts), c.area) << c.what;
    }
}

}}
}
