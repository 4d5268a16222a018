#include "Internal/Extension/ColorSpace.hpp"
#include "Internal/Extension/Image.hpp"
#include "Internal/Extension/RenderingContext.hpp"
#include "Internal/Log/Logger.hpp"

#include "Support/LogCollector.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace { namespace TAVRO_TEST_FILE {

using namespace internal;
namespace graphics = platform::graphics;
namespace media = platform::media;

// Each column x of a width × height image has its own colour (x, 255 − x, 7).
ImagePointer columns(int width, int height)
{
    std::shared_ptr<media::PixelBuffer> raster;
    EXPECT_EQ(media::PixelBuffer::create(width, height, media::kCVPixelFormatType_32ARGB, nullptr, raster), media::kCVReturnSuccess);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            graphics::writePixel(*raster, x, y, {std::uint8_t(x), std::uint8_t(255 - x), 7, 255});
    return graphics::Image::make(raster, nullptr);
}

ImagePointer solid(int width, int height, graphics::Pixel pixel)
{
    std::shared_ptr<media::PixelBuffer> raster;
    EXPECT_EQ(media::PixelBuffer::create(width, height, media::kCVPixelFormatType_32ARGB, nullptr, raster), media::kCVReturnSuccess);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            graphics::writePixel(*raster, x, y, pixel);
    return graphics::Image::make(raster, nullptr);
}

ImageRepPointer bitmap(int width, int height)
{
    return graphics::ImageRep::withImage(graphics::Image::makeTransparent(width, height, nullptr));
}

TEST(CGImageFilling, ShowsTheMiddleOfAWideImagePixelForPixel)
{
    auto source = columns(200, 100);
    auto filled = CGImage::filling(*source, {100, 100});
    ASSERT_FALSE(filled->isEmpty());
    EXPECT_EQ(filled->width(), 100);
    EXPECT_EQ(filled->height(), 100);
    for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(filled->pixel(x, y), source->pixel(x + 50, y)) << x << "," << y;
    // No colour space of its own: the shared sRGB one.
    EXPECT_EQ(filled->colorSpace(), CGColorSpace::shared().sRGB);
}

TEST(CGImageFilling, TruncatesTheSizeAndGivesEmptyForZero)
{
    auto source = columns(200, 100);
    auto filled = CGImage::filling(*source, {50.9, 50.9});
    EXPECT_EQ(filled->width(), 50);
    EXPECT_EQ(filled->height(), 50);
    EXPECT_TRUE(CGImage::filling(*source, {0.9, 10})->isEmpty());
    EXPECT_TRUE(CGImage::filling(*source, {-5, 10})->isEmpty());
    EXPECT_TRUE(CGImage::filling(*source, {NAN, 10})->isEmpty());
}

TEST(NSImage, ChoosesRepresentationsBySize)
{
    auto image = NSImage::make({bitmap(16, 16), bitmap(32, 32), bitmap(64, 64)});
    EXPECT_EQ(NSImage::representation(*image, petrin::Size {30, 30})->pixelsWide(), 32);
    EXPECT_EQ(NSImage::representation(*image, petrin::Size {100, 100})->pixelsWide(), 64);
    EXPECT_EQ(NSImage::representation(*image, petrin::Size {10, 10})->pixelsWide(), 16);
    EXPECT_EQ(NSImage::representation(*NSImage::make({bitmap(64, 64), bitmap(31, 31)}), petrin::Size {32, 32})->pixelsWide(), 64);
    EXPECT_EQ(NSImage::representation(*NSImage::make({bitmap(120, 60), bitmap(90, 50)}), petrin::Size {100, 50})->pixelsWide(), 120);
    EXPECT_FALSE(NSImage::representation(*NSImage::make({}), petrin::Size {10, 10}));
}

TEST(NSImage, TakesPixelsAtAScaleOrUnscaled)
{
    auto image = NSImage::make({bitmap(16, 16), bitmap(32, 32), bitmap(64, 64)});
    image->setSize({16, 16});
    EXPECT_EQ(NSImage::cgImage(*image, 2.0)->width(), 32);
    // Unscaled: the representation for the size in points taken as pixels.
    EXPECT_EQ(NSImage::cgImage(*image, std::optional<bool>(true))->width(), 16);
    EXPECT_TRUE(NSImage::cgImage(*image, std::optional<bool>(false)));
    petrin::Rect rect {{0, 0}, {60, 60}};
    EXPECT_EQ(NSImage::cgImage(*image, &rect)->width(), 64);
    EXPECT_FALSE(NSImage::cgImage(*NSImage::make({}), 1.0));
}

TEST(NSImage, WrapsARecipe)
{
    auto recipe = graphics::CIImage::withImage(columns(8, 4));
    auto image = NSImage::make(recipe, std::nullopt);
    EXPECT_EQ(image->size(), (graphics::Size {0, 0}));
    ASSERT_EQ(image->representations().size(), 1u);
    EXPECT_EQ(image->representations()[0]->kind(), graphics::ImageRep::Kind::ciImage);
    EXPECT_EQ(image->representations()[0]->pixelsWide(), 8);
    auto sized = NSImage::make(recipe, petrin::Size {4, 2});
    EXPECT_EQ(sized->size(), (graphics::Size {4, 2}));
    auto pixels = NSImage::cgImage(*sized, std::optional<bool>());
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->pixel(3, 0), (graphics::Pixel {3, 252, 7, 255}));
}

TEST(NSImage, TintColoursOpaquePixelsAndKeepsTransparentOnes)
{
    std::shared_ptr<media::PixelBuffer> raster;
    ASSERT_EQ(media::PixelBuffer::create(2, 1, media::kCVPixelFormatType_32ARGB, nullptr, raster), media::kCVReturnSuccess);
    graphics::writePixel(*raster, 0, 0, {0, 0, 0, 255});
    graphics::writePixel(*raster, 1, 0, {0, 0, 0, 0});
    std::shared_ptr<const graphics::MultiImage> image = NSImage::make({graphics::ImageRep::withImage(graphics::Image::make(raster, nullptr))});
    std::const_pointer_cast<graphics::MultiImage>(image)->setSize({2, 1});

    auto tinted = NSImage::tint(image, {1, 0, 0, 1});
    EXPECT_EQ(tinted->size(), (graphics::Size {2, 1}));
    auto pixels = NSImage::cgImage(*tinted, std::optional<bool>());
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->pixel(0, 0), (graphics::Pixel {255, 0, 0, 255}));
    EXPECT_EQ(pixels->pixel(1, 0), (graphics::Pixel {0, 0, 0, 0}));

    auto half = NSImage::cgImage(*NSImage::tint(image, {0, 1, 0, 0.5}), std::optional<bool>());
    EXPECT_EQ(half->pixel(1, 0).alpha, 0);
    EXPECT_EQ(half->pixel(0, 0).alpha, 128);
}

TEST(NSImage, FillsASize)
{
    auto image = NSImage::make({graphics::ImageRep::withImage(columns(200, 100))});
    image->setSize({200, 100});
    auto filled = NSImage::filling(*image, {100, 100});
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->size(), (graphics::Size {100, 100}));
    auto pixels = NSImage::cgImage(*filled, std::optional<bool>());
    EXPECT_EQ(pixels->pixel(0, 0), (graphics::Pixel {50, 205, 7, 255}));
    EXPECT_FALSE(NSImage::filling(*NSImage::make({}), {10, 10}));
}

TEST(CGImageCreate, ReturnsTheBackingImageUnlessTheSpaceDiffers)
{
    auto context = graphics::ImageContext::make();
    auto source = columns(4, 2);
    auto recipe = graphics::CIImage::withImage(source);
    EXPECT_EQ(CGImage::create(*context, recipe), source);
    auto rendered = CGImage::create(*context, recipe, CGColorSpace::shared().sRGB);
    ASSERT_TRUE(rendered);
    EXPECT_NE(rendered, source);
    EXPECT_EQ(rendered->pixelFormat(), media::kCVPixelFormatType_32RGBA);
    EXPECT_EQ(rendered->colorSpace(), CGColorSpace::shared().sRGB);
    EXPECT_EQ(rendered->pixel(2, 1), source->pixel(2, 1));
}

TEST(CGImageDraw, HandsTheBlockItsRectangleTopLeftWhenFlipped)
{
    petrin::Rect given;
    auto image = CGImage::draw(3, 2, nullptr, true, [&](graphics::GraphicsContext& context, const petrin::Rect& rect) {
        given = rect;
        context.painter().fillRect(QRectF(0, 0, 1, 1), Qt::blue);
    });
    EXPECT_EQ(given, (petrin::Rect {{0, 0}, {3, 2}}));
    EXPECT_EQ(image->pixel(0, 0), (graphics::Pixel {0, 0, 255, 255}));
    EXPECT_EQ(image->colorSpace(), CGColorSpace::shared().sRGB);

    auto rounded = CGImage::draw(petrin::Size {2.5, 1.4}, false, [](graphics::GraphicsContext&, const petrin::Rect&) {});
    EXPECT_EQ(rounded->width(), 3);
    EXPECT_EQ(rounded->height(), 1);
    EXPECT_TRUE(CGImage::draw(petrin::Size {0.4, 5}, false, [](graphics::GraphicsContext&, const petrin::Rect&) { FAIL(); })->isEmpty());
}

TEST(CIImageFilling, ScalesAndCropsToTheSize)
{
    auto context = graphics::ImageContext::make();
    // 200×100 filling 100×100: scale 1, cropped to the middle square at the origin.
    auto recipe = CIImage::filling(graphics::CIImage::withImage(columns(200, 100)), {100, 100});
    EXPECT_EQ(recipe.extent(), graphics::Rect::make(0, 0, 100, 100));
    auto image = context->createImage(recipe, recipe.extent());
    EXPECT_EQ(image->pixel(0, 50), (graphics::Pixel {50, 205, 7, 255}));

    // Already the right whole-pixel size after scaling: returned as scaled, not moved.
    auto moved = graphics::CIImage::withImage(solid(40, 20, {1, 2, 3, 255})).transformed(graphics::AffineTransform::translation(5, 5));
    auto same = CIImage::filling(moved, {20, 10});
    EXPECT_EQ(same.extent(), graphics::Rect::make(2.5, 2.5, 20, 10));

    auto halved = CIImage::filling(graphics::CIImage::withImage(solid(64, 64, {10, 20, 30, 255})), {16, 8});
    EXPECT_EQ(halved.extent(), graphics::Rect::make(0, 0, 16, 8));
    auto pixels = context->createImage(halved, halved.extent());
    EXPECT_EQ(pixels->pixel(8, 4), (graphics::Pixel {10, 20, 30, 255}));
}

TEST(CIContext, IsMadeWithoutAGpuDeviceAndSaysSo)
{
    std::shared_ptr<graphics::ImageContext> context;
    std::string lines;
    {
        support::DefaultLogScope scope;
        context = CIContext::create(graphics::ImageContext::Options {CGColorSpace::shared().sRGB, CGColorSpace::shared().sRGB});
        lines = scope.collector->text();
    }
    ASSERT_TRUE(context);
    EXPECT_EQ(context->options().outputColorSpace, CGColorSpace::shared().sRGB);
    EXPECT_NE(lines.find("[INFO] CIContext creating without metal device.\n"), std::string::npos) << lines;
}

}}
