#include "Petrin/AppKit/Image.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace { namespace TAVRO_TEST_FILE {

using petrin::ImageResize;
using petrin::Size;
namespace graphics = platform::graphics;
namespace media = platform::media;

std::shared_ptr<const graphics::Image> solid(int width, int height, graphics::Pixel pixel)
{
    std::shared_ptr<media::PixelBuffer> raster;
    EXPECT_EQ(media::PixelBuffer::create(width, height, media::kCVPixelFormatType_32BGRA, nullptr, raster), media::kCVReturnSuccess);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            graphics::writePixel(*raster, x, y, pixel);
    return graphics::Image::make(raster, nullptr);
}

TEST(ImageResize, ReadsThePixelSize)
{
    EXPECT_EQ(ImageResize::size(*solid(7, 3, {})), (Size {7, 3}));
}

TEST(ImageResize, RoundsTheSizeAndDrawsUnrounded)
{
    auto source = solid(100, 50, {200, 100, 50, 255});
    auto resized = ImageResize::resize(*source, {40.5, 20.4});
    ASSERT_FALSE(resized->isEmpty());
    EXPECT_EQ(resized->width(), 41);
    EXPECT_EQ(resized->height(), 20);
    EXPECT_EQ(resized->pixelFormat(), media::kCVPixelFormatType_32ARGB);
    EXPECT_EQ(resized->colorSpace()->model(), graphics::ColorSpace::Model::deviceRGB);
    // Drawn into (0, 0, 40.5, 20.4): the inside is the colour, the last column half covered.
    auto inside = resized->pixel(20, 10);
    EXPECT_NEAR(inside.red, 200, 1);
    EXPECT_NEAR(inside.alpha, 255, 1);
    EXPECT_NEAR(resized->pixel(40, 10).alpha, 128, 40);
}

TEST(ImageResize, FitsAndFillsABox)
{
    auto source = solid(200, 100, {0, 0, 255, 255});
    auto fitted = ImageResize::resizeFitting(*source, {100, 100});
    EXPECT_EQ(fitted->width(), 100);
    EXPECT_EQ(fitted->height(), 50);
    auto filled = ImageResize::resizeFilling(*source, {100, 100});
    EXPECT_EQ(filled->width(), 200);
    EXPECT_EQ(filled->height(), 100);
    EXPECT_EQ(filled->pixel(10, 10), (graphics::Pixel {0, 0, 255, 255}));
}

TEST(ImageResize, GivesTheEmptyImageForSizesThatRoundToNothing)
{
    auto source = solid(10, 10, {1, 1, 1, 255});
    EXPECT_TRUE(ImageResize::resize(*source, {0.4, 10})->isEmpty());
    EXPECT_TRUE(ImageResize::resize(*source, {10, -3})->isEmpty());
    EXPECT_TRUE(ImageResize::resize(*source, {NAN, 10})->isEmpty());
    EXPECT_TRUE(ImageResize::resize(*source, {INFINITY, 10})->isEmpty());
    EXPECT_FALSE(ImageResize::resize(*source, {0.5, 0.5})->isEmpty());
}

TEST(ImageResize, SamplesNearestWithoutInterpolation)
{
    std::shared_ptr<media::PixelBuffer> raster;
    ASSERT_EQ(media::PixelBuffer::create(2, 1, media::kCVPixelFormatType_32ARGB, nullptr, raster), media::kCVReturnSuccess);
    graphics::writePixel(*raster, 0, 0, {255, 0, 0, 255});
    graphics::writePixel(*raster, 1, 0, {0, 0, 255, 255});
    auto image = graphics::Image::make(raster, nullptr);
    auto doubled = ImageResize::resize(*image, {4, 1}, graphics::InterpolationQuality::none);
    EXPECT_EQ(doubled->pixel(1, 0), (graphics::Pixel {255, 0, 0, 255}));
    EXPECT_EQ(doubled->pixel(2, 0), (graphics::Pixel {0, 0, 255, 255}));
}

}}
