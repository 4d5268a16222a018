#include "Tavro/Media/Media.Task.Export.Filter.hpp"

#include "Platform/Graphics/GraphicsContext.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Tavro/Accessory/Accessory.Image.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using persist::Setting;
using platform::graphics::AffineTransform;
namespace exportFilter = tavro::exportFilter;

TEST(ExportFilterLayout, TransformsAreLeftOutWhenTheyChangeNothing)
{
    Setting::Resize::Layout const fill { { 300, 300 }, { { -50, 0 }, { 400, 300 } } };
    ASSERT_TRUE(exportFilter::translation(fill));
    EXPECT_EQ(*exportFilter::translation(fill), AffineTransform::translation(-50, 0));
    ASSERT_TRUE(exportFilter::scale(fill, { 800, 600 }));
    EXPECT_EQ(*exportFilter::scale(fill, { 800, 600 }), AffineTransform::scale(0.5, 0.5));

    Setting::Resize::Layout const same { { 400, 300 }, { { 0, 0 }, { 400, 300 } } };
    EXPECT_FALSE(exportFilter::translation(same));
    EXPECT_FALSE(exportFilter::scale(same, { 400, 300 }));
    // Negative sides count by their length.
    Setting::Resize::Layout const mirrored { { 400, 300 }, { { 400, 0 }, { -400, 300 } } };
    EXPECT_FALSE(exportFilter::scale(mirrored, { 400, 300 }));
}

TEST(ExportFilterWatermark, ACapsuleOfGreyUnderTheWhiteLogo)
{
    tavro::registerResources();
    auto const image = tavro::construct(tavro::Image::UI::watermark);
    ASSERT_EQ(image.size(), QSizeF(72, 24));
    for (double const density : { 1.0, 2.0 }) {
        auto const badge = exportFilter::watermark(image, density);
        ASSERT_TRUE(badge) << density;
        EXPECT_EQ(badge->extent().size.width, 72 * density);
        EXPECT_EQ(badge->extent().size.height, 24 * density);
        ASSERT_TRUE(badge->cgImage());
        QImage const pixels = platform::graphics::toQImage(*badge->cgImage());
        auto const at = [&](double x, double y) { return pixels.pixel(int(x * density), int(y * density)); };
        // Inside the capsule where the logo is transparent: 0.334 x 0.9 premultiplied.
        QRgb const grey = at(20, 4);
        EXPECT_NEAR(qRed(grey), 77, 3);
        EXPECT_EQ(qRed(grey), qGreen(grey));
        EXPECT_EQ(qRed(grey), qBlue(grey));
        EXPECT_NEAR(qAlpha(grey), 230, 2);
        // The logo's circle: white, opaque.
        QRgb const logo = at(12, 12);
        EXPECT_NEAR(qRed(logo), 255, 3);
        EXPECT_NEAR(qBlue(logo), 255, 3);
        EXPECT_EQ(qAlpha(logo), 255);
        // Outside the capsule's round end: nothing.
        EXPECT_EQ(qAlpha(at(0.2, 0.2)), 0);
    }
    // Fractions of a pixel are dropped; nothing below one pixel.
    auto const fractional = exportFilter::watermark(image, 1.01);
    ASSERT_TRUE(fractional);
    EXPECT_EQ(fractional->extent().size.width, 72);
    EXPECT_FALSE(exportFilter::watermark(image, 0.01));
}
