#include "Internal/Extension/Cast.hpp"
#include "Internal/Extension/ColorSpace.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace internal;

TEST(Cast, GivesAValueOnlyAsItsOwnKind)
{
    std::any space = CGColorSpace::shared().sRGB;
    auto asSpace = cast<CGColorSpace>(space);
    ASSERT_TRUE(asSpace);
    EXPECT_EQ(*asSpace, CGColorSpace::shared().sRGB);
    EXPECT_FALSE(cast<CFData>(space));
    EXPECT_FALSE(cast<CGColor>(std::optional<std::any>()));
    EXPECT_FALSE(cast<CGColor>(std::any(std::string("red"))));
    EXPECT_FALSE(cast<CGColorSpace>(std::any()));

    std::any data = CFData::Value {1, 2, 3};
    EXPECT_EQ(cast<CFData>(std::optional<std::any>(data))->size(), 3u);
    std::any color = platform::graphics::Color {1, 0, 0, 1};
    EXPECT_EQ(cast<CGColor>(color)->red, 1);
}

TEST(CGColorSpace, SharesOneDeviceAndOneSrgbSpace)
{
    const auto& shared = CGColorSpace::shared();
    EXPECT_EQ(&shared, &CGColorSpace::shared());
    ASSERT_TRUE(shared.deviceRGB);
    ASSERT_TRUE(shared.sRGB);
    EXPECT_EQ(shared.deviceRGB->model(), platform::graphics::ColorSpace::Model::deviceRGB);
    EXPECT_EQ(shared.sRGB->model(), platform::graphics::ColorSpace::Model::sRGB);
    EXPECT_EQ(shared.sRGB->name(), "kCGColorSpaceSRGB");
}
