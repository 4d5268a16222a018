#include "Platform/Graphics/GraphicsContext.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/MultiImage.hpp"

#include <gtest/gtest.h>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::graphics;

std::shared_ptr<const ImageRep> bitmap(int width, int height)
{
    return ImageRep::withImage(Image::makeTransparent(width, height, nullptr));
}

TEST(MultiImage, ChoosesTheRepresentationForAPixelSize)
{
    struct Case {
        std::vector<std::pair<int, int>> representations;
        Size target;
        std::pair<int, int> expected;
    };
    const Case cases[] = {
        {{{16, 16}, {32, 32}, {64, 64}}, {30, 30}, {32, 32}},
        {{{16, 16}, {32, 32}, {64, 64}}, {100, 100}, {64, 64}},
        {{{16, 16}, {32, 32}, {64, 64}}, {10, 10}, {16, 16}},
        {{{64, 64}, {31, 31}}, {32, 32}, {64, 64}},
        {{{120, 60}, {90, 50}}, {100, 50}, {120, 60}},
        // A wider candidate only needs the better height; a NaN target aspect takes each later one.
        {{{10, 10}, {40, 20}}, {20, 20}, {40, 20}},
        {{{10, 10}, {5, 5}}, {0, 0}, {5, 5}},
    };
    for (const auto& c : cases) {
        auto image = MultiImage::make();
        for (auto [w, h] : c.representations)
            image->addRepresentation(bitmap(w, h));
        auto chosen = image->bestRepresentation(c.target);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->pixelsWide(), c.expected.first) << c.target.width << "x" << c.target.height;
        EXPECT_EQ(chosen->pixelsHigh(), c.expected.second);
    }
    EXPECT_FALSE(MultiImage::make()->bestRepresentation({10, 10}));
}

TEST(MultiImage, MakesPixelsFromItsBestRepresentation)
{
    auto image = MultiImage::make({32, 32});
    image->addRepresentation(bitmap(16, 16));
    image->addRepresentation(bitmap(32, 32));
    auto pixels = image->cgImage();
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width(), 32);
    Rect small = Rect::make(0, 0, 10, 10);
    EXPECT_EQ(image->cgImage(&small)->width(), 16);
    EXPECT_FALSE(MultiImage::make({4, 4})->cgImage());
}

TEST(GraphicsContext, DrawsYUpUnlessFlipped)
{
    for (bool flipped : {false, true}) {
        Rect given;
        bool wasCurrent = false;
        auto image = GraphicsContext::draw(4, 4, nullptr, flipped, [&](GraphicsContext& context, Rect rect) {
            given = rect;
            wasCurrent = GraphicsContext::current() == &context;
            context.painter().fillRect(QRectF(0, 0, 4, 1), Qt::red);
        });
        EXPECT_EQ(given, Rect::make(0, 0, 4, 4));
        EXPECT_TRUE(wasCurrent);
        EXPECT_EQ(GraphicsContext::current(), nullptr);
        // y-up: the band at y 0–1 is the bottom row; flipped: the top row.
        int row = flipped ? 0 : 3;
        EXPECT_EQ(image->pixel(0, row), (Pixel {255, 0, 0, 255})) << flipped;
        EXPECT_EQ(image->pixel(0, 3 - row), (Pixel {0, 0, 0, 0})) << flipped;
    }
    EXPECT_TRUE(GraphicsContext::draw(0, 4, nullptr, false, [](GraphicsContext&, Rect) { FAIL(); })->isEmpty());
}

TEST(GraphicsContext, ConvertsQImagesWithoutReinterpreting)
{
    QImage source(2, 1, QImage::Format_ARGB32);
    source.setPixel(0, 0, qRgba(255, 0, 0, 255));
    source.setPixel(1, 0, qRgba(0, 0, 255, 255));
    auto image = fromQImage(source, nullptr);
    EXPECT_EQ(image->pixelFormat(), platform::media::kCVPixelFormatType_32ARGB);
    EXPECT_EQ(image->data()[0], 255); // alpha first in memory
    EXPECT_EQ(image->data()[1], 255); // then red
    EXPECT_EQ(image->pixel(1, 0), (Pixel {0, 0, 255, 255}));
    QImage back = toQImage(*image);
    EXPECT_EQ(back.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(back.pixel(1, 0), qRgba(0, 0, 255, 255));
}

}}
