#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Media/PixelBuffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::graphics;
using namespace platform::media;

std::shared_ptr<PixelBuffer> makeBuffer(int width, int height, FourCharCode format)
{
    std::shared_ptr<PixelBuffer> buffer;
    EXPECT_EQ(PixelBuffer::create(width, height, format, nullptr, buffer), kCVReturnSuccess);
    return buffer;
}

// Four opaque quadrants, top row first: red, green / blue, white.
std::shared_ptr<PixelBuffer> quadrants(FourCharCode format, int side = 4)
{
    auto buffer = makeBuffer(side, side, format);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            bool right = x >= side / 2;
            bool bottom = y >= side / 2;
            Pixel pixel = !bottom ? (right ? Pixel {0, 255, 0, 255} : Pixel {255, 0, 0, 255})
                                  : (right ? Pixel {255, 255, 255, 255} : Pixel {0, 0, 255, 255});
            writePixel(*buffer, x, y, pixel);
        }
    }
    return buffer;
}

constexpr Pixel red {255, 0, 0, 255};
constexpr Pixel green {0, 255, 0, 255};
constexpr Pixel blue {0, 0, 255, 255};
constexpr Pixel white {255, 255, 255, 255};
constexpr Pixel clear {0, 0, 0, 0};

TEST(PixelLayout, PlacesComponentsByFormat)
{
    struct Case {
        FourCharCode format;
        std::uint8_t bytes[4];
    };
    // A half-transparent orange (premultiplied R=128, G=64, B=0, A=128) in memory.
    const Case cases[] = {
        {kCVPixelFormatType_32ARGB, {128, 128, 64, 0}},
        {kCVPixelFormatType_32BGRA, {0, 64, 128, 128}},
        {kCVPixelFormatType_32RGBA, {128, 64, 0, 128}},
        {kCVPixelFormatType_32ABGR, {128, 0, 64, 128}},
    };
    for (const auto& c : cases) {
        auto buffer = makeBuffer(1, 1, c.format);
        writePixel(*buffer, 0, 0, {128, 64, 0, 128});
        auto* bytes = static_cast<const std::uint8_t*>(buffer->baseAddress());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(bytes[i], c.bytes[i]) << fourCharCodeDescription(c.format) << " byte " << i;
    }
}

TEST(ImageContext, RendersAcrossEveryByteOrderKeepingColours)
{
    const FourCharCode formats[] = {kCVPixelFormatType_32ARGB, kCVPixelFormatType_32BGRA, kCVPixelFormatType_32RGBA,
        kCVPixelFormatType_32ABGR};
    auto context = ImageContext::make();
    // 4 pixels a row go through the vector path; 7 also through the tail.
    for (int side : {4, 7})
    for (auto from : formats) {
        auto source = quadrants(from, side);
        for (auto to : formats) {
            auto destination = makeBuffer(side, side, to);
            context->render(CIImage::withPixelBuffer(source), *destination);
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    ASSERT_EQ(readPixel(*destination, x, y), readPixel(*source, x, y))
                        << fourCharCodeDescription(from) << " -> " << fourCharCodeDescription(to) << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(ImageContext, PlacesASmallerImageAtTheBottomLeftAndClearsTheRest)
{
    auto context = ImageContext::make();
    auto destination = makeBuffer(6, 6, kCVPixelFormatType_32BGRA);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            writePixel(*destination, x, y, white);
    context->render(CIImage::withPixelBuffer(quadrants(kCVPixelFormatType_32ARGB)), *destination);
    EXPECT_EQ(readPixel(*destination, 0, 2), red);   // top-left of the image, row 2 of the buffer
    EXPECT_EQ(readPixel(*destination, 3, 2), green);
    EXPECT_EQ(readPixel(*destination, 0, 5), blue);
    EXPECT_EQ(readPixel(*destination, 3, 5), white);
    EXPECT_EQ(readPixel(*destination, 0, 0), clear);
    EXPECT_EQ(readPixel(*destination, 5, 5), clear);
}

TEST(ImageContext, AppliesTranslationScaleAndCrop)
{
    auto context = ImageContext::make();
    auto source = CIImage::withPixelBuffer(quadrants(kCVPixelFormatType_32ARGB, 2));

    // Moved right by 1 and up by 1 in a 4×4 buffer: occupies columns 1–2, rows 1–2.
    auto moved = makeBuffer(4, 4, kCVPixelFormatType_32ARGB);
    context->render(source.transformed(AffineTransform::translation(1, 1)), *moved);
    EXPECT_EQ(readPixel(*moved, 1, 1), red);
    EXPECT_EQ(readPixel(*moved, 2, 2), white);
    EXPECT_EQ(readPixel(*moved, 0, 3), clear);
    EXPECT_EQ(readPixel(*moved, 3, 0), clear);

    // Doubled with nearest sampling: each quadrant 2×2.
    auto doubled = makeBuffer(4, 4, kCVPixelFormatType_32ARGB);
    auto scaled = source.transformed(AffineTransform::scale(2, 2)).samplingNearest();
    EXPECT_EQ(scaled.extent(), Rect::make(0, 0, 4, 4));
    context->render(scaled, *doubled);
    EXPECT_EQ(readPixel(*doubled, 1, 1), red);
    EXPECT_EQ(readPixel(*doubled, 2, 1), green);
    EXPECT_EQ(readPixel(*doubled, 1, 2), blue);
    EXPECT_EQ(readPixel(*doubled, 3, 3), white);

    // Cropped to the right half (image coordinates): the left half comes out clear.
    auto cropped = scaled.cropped(Rect::make(2, 0, 2, 4));
    EXPECT_EQ(cropped.extent(), Rect::make(2, 0, 2, 4));
    auto half = makeBuffer(4, 4, kCVPixelFormatType_32ARGB);
    context->render(cropped, *half);
    EXPECT_EQ(readPixel(*half, 0, 0), clear);
    EXPECT_EQ(readPixel(*half, 2, 0), green);
    EXPECT_EQ(readPixel(*half, 3, 3), white);
}

TEST(ImageContext, DrawingTheSameBuffersAgainForgetsTheLastTransform)
{
    // Drawing wraps the same buffers in the same pixman images again: one drawn
    // through a scale must not keep it for the next, plain, drawing.
    auto context = ImageContext::make();
    auto source = CIImage::withPixelBuffer(quadrants(kCVPixelFormatType_32BGRA, 2));
    auto destination = makeBuffer(4, 4, kCVPixelFormatType_32BGRA);
    for (int round = 0; round < 2; ++round) {
        context->render(source.transformed(AffineTransform::scale(2, 2)).samplingNearest(), *destination);
        EXPECT_EQ(readPixel(*destination, 2, 1), green);
        EXPECT_EQ(readPixel(*destination, 3, 3), white);
        context->render(source, *destination);
        EXPECT_EQ(readPixel(*destination, 0, 2), red);
        EXPECT_EQ(readPixel(*destination, 1, 2), green);
        EXPECT_EQ(readPixel(*destination, 0, 3), blue);
        EXPECT_EQ(readPixel(*destination, 1, 3), white);
        EXPECT_EQ(readPixel(*destination, 3, 0), clear);
    }
}

TEST(ImageContext, CompositesOverAColour)
{
    auto context = ImageContext::make();
    auto destination = makeBuffer(4, 4, kCVPixelFormatType_32RGBA);
    auto image = CIImage::withPixelBuffer(quadrants(kCVPixelFormatType_32ARGB, 2))
                     .composited(CIImage::withColor({0, 0, 1, 1}).cropped(Rect::make(0, 0, 4, 4)));
    EXPECT_EQ(image.extent(), Rect::make(0, 0, 4, 4));
    context->render(image, *destination);
    EXPECT_EQ(readPixel(*destination, 0, 2), red);
    EXPECT_EQ(readPixel(*destination, 0, 0), blue);
    EXPECT_EQ(readPixel(*destination, 3, 0), blue);
}

TEST(ImageContext, DownsamplesWithAnAreaFilter)
{
    auto context = ImageContext::make();
    // A fine checker of black and white averages to grey; a flat colour stays flat.
    auto checker = makeBuffer(64, 64, kCVPixelFormatType_32BGRA);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            writePixel(*checker, x, y, (x + y) % 2 ? white : Pixel {0, 0, 0, 255});
    auto destination = makeBuffer(16, 16, kCVPixelFormatType_32BGRA);
    context->render(CIImage::withPixelBuffer(checker).transformed(AffineTransform::scale(0.25, 0.25), true), *destination);
    for (int y = 1; y < 15; ++y) {
        for (int x = 1; x < 15; ++x) {
            Pixel p = readPixel(*destination, x, y);
            EXPECT_NEAR(p.red, 128, 3) << x << "," << y;
            EXPECT_EQ(p.alpha, 255);
        }
    }

    auto flat = makeBuffer(90, 60, kCVPixelFormatType_32ARGB);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 90; ++x)
            writePixel(*flat, x, y, {40, 120, 200, 255});
    auto small = makeBuffer(30, 20, kCVPixelFormatType_32ARGB);
    context->render(CIImage::withPixelBuffer(flat).transformed(AffineTransform::scale(1.0 / 3, 1.0 / 3), true), *small);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) {
            Pixel p = readPixel(*small, x, y);
            ASSERT_NEAR(p.red, 40, 1) << x << "," << y;
            ASSERT_NEAR(p.green, 120, 1);
            ASSERT_NEAR(p.blue, 200, 1);
            ASSERT_NEAR(p.alpha, 255, 1);
        }
    }
}

TEST(ImageContext, CreatesImagesOfARectangle)
{
    auto context = ImageContext::make();
    auto source = CIImage::withPixelBuffer(quadrants(kCVPixelFormatType_32ARGB, 4));
    // The top-right quadrant in y-up coordinates.
    auto image = context->createImage(source, Rect::make(2, 2, 2, 2), kCVPixelFormatType_32ARGB);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 2);
    EXPECT_EQ(image->height(), 2);
    EXPECT_EQ(image->pixel(0, 0), green);
    EXPECT_EQ(image->pixel(1, 1), green);
    EXPECT_FALSE(context->createImage(source, Rect::make(0, 0, 0, 5)));
    EXPECT_FALSE(context->createImage(CIImage::withColor({}), Rect::infinite()));
}

TEST(CIImage, KeepsItsSourceOnlyWhileUntouched)
{
    auto image = Image::makeTransparent(3, 2, ColorSpace::createWithName(kCGColorSpaceSRGB));
    auto recipe = CIImage::withImage(image);
    EXPECT_EQ(recipe.cgImage(), image);
    EXPECT_EQ(recipe.extent(), Rect::make(0, 0, 3, 2));
    EXPECT_EQ(recipe.colorSpace()->model(), ColorSpace::Model::sRGB);
    EXPECT_FALSE(recipe.transformed(AffineTransform::scale(2, 2)).cgImage());
    EXPECT_FALSE(recipe.cropped(Rect::make(0, 0, 1, 1)).cgImage());
    EXPECT_FALSE(recipe.samplingNearest().cgImage());
    EXPECT_TRUE(CIImage().isEmpty());
    EXPECT_TRUE(CIImage().extent().isNull());
}

TEST(CIImage, ReadsTheColourSpaceAttachmentOfItsBuffer)
{
    auto buffer = makeBuffer(2, 2, kCVPixelFormatType_32ARGB);
    std::shared_ptr<const ColorSpace> space = ColorSpace::createWithName(kCGColorSpaceSRGB);
    buffer->setAttachment(kCVImageBufferCGColorSpaceKey, space, AttachmentMode::shouldPropagate);
    auto recipe = CIImage::withPixelBuffer(buffer);
    EXPECT_EQ(recipe.pixelBuffer(), buffer);
    EXPECT_EQ(recipe.colorSpace(), space);
}

TEST(ColorSpace, ComparesByModel)
{
    auto a = ColorSpace::createDeviceRGB();
    auto b = ColorSpace::createDeviceRGB();
    EXPECT_NE(a, b);
    EXPECT_EQ(*a, *b);
    EXPECT_FALSE(*a == *ColorSpace::createWithName(kCGColorSpaceSRGB));
    EXPECT_FALSE(ColorSpace::createWithName("kCGColorSpaceNowhere"));
    EXPECT_TRUE(sameColorSpace(nullptr, nullptr));
    EXPECT_FALSE(sameColorSpace(a, nullptr));
}

// A large picture drawn through a rotation and scale is drawn in bands on several
// threads from a copy in pixman's own byte order; a render in small tiles takes the
// plain single pass. Both give the same bytes, in every destination order. (The
// scales' inverses are exact binary fractions, so a tile's offsets move every
// sample point by exactly what they move the tile.)
TEST(ImageContext, LargeTransformedRendersEqualTiledOnes)
{
    auto source = makeBuffer(768, 512, kCVPixelFormatType_32ARGB);
    for (int y = 0; y < source->height(); ++y) {
        for (int x = 0; x < source->width(); ++x) {
            const int alpha = 128 + (x ^ y) % 128;
            auto premultiplied = [&](int value) { return std::uint8_t(value % 256 * alpha / 255); };
            writePixel(*source, x, y, Pixel {premultiplied(x * 7), premultiplied(y * 3), premultiplied((x + y) * 5), std::uint8_t(alpha)});
        }
    }
    const AffineTransform quarterTurn {0, 1, -1, 0, 0, 0};
    const auto recipe = CIImage::withPixelBuffer(source)
                            .transformed(quarterTurn.concatenating(AffineTransform::scale(1.6, 1.28)))
                            .transformed(AffineTransform::translation(900, -100))
                            .composited(CIImage::withColor(Color {0.2, 0.4, 0.6, 1}));
    const int width = 1024;
    const int height = 768;
    // Rows of `part` that differ from the same place of `whole`, `part` lying at
    // (left, top) counted from the top-left.
    auto differingRows = [](const PixelBuffer& part, const PixelBuffer& whole, int left, int top) {
        int differing = 0;
        for (int row = 0; row < part.height(); ++row) {
            const auto* expected = static_cast<const std::uint8_t*>(part.baseAddress()) + std::size_t(row) * part.bytesPerRow();
            const auto* actual = static_cast<const std::uint8_t*>(whole.baseAddress()) + std::size_t(top + row) * whole.bytesPerRow() + std::size_t(left) * 4;
            differing += std::memcmp(expected, actual, std::size_t(part.width()) * 4) != 0;
        }
        return differing;
    };
    for (auto format : {kCVPixelFormatType_32ARGB, kCVPixelFormatType_32BGRA, kCVPixelFormatType_32RGBA}) {
        SCOPED_TRACE(fourCharCodeDescription(format));
        auto context = ImageContext::make();
        auto whole = makeBuffer(width, height, format);
        context->render(recipe, *whole);
        const int tile = 128;
        int differing = 0;
        for (int top = 0; top < height; top += tile) {
            for (int left = 0; left < width; left += tile) {
                auto part = makeBuffer(tile, tile, format);
                // Recipe space is y-up: the tile's rows counted from the top of the whole.
                context->render(recipe, *part, Rect::make(left, height - top - tile, tile, tile));
                differing += differingRows(*part, *whole, left, top);
            }
        }
        EXPECT_EQ(differing, 0);
        // A large part of the picture, drawn from a copy of only the source pixels it reads.
        {
            const int partWidth = 640;
            const int partHeight = 448;
            const int left = 300;
            const int top = 120;
            auto part = makeBuffer(partWidth, partHeight, format);
            context->render(recipe, *part, Rect::make(left, height - top - partHeight, partWidth, partHeight));
            EXPECT_EQ(differingRows(*part, *whole, left, top), 0);
        }
        // Drawn wherever the picture lies, and nowhere else: pixels whose centre
        // falls well inside it (2 source pixels in) show it, those well outside
        // keep the background.
        const Pixel background = readPixel(*whole, 5, 5);
        const AffineTransform toSource = quarterTurn.concatenating(AffineTransform::scale(1.6, 1.28))
                                             .concatenating(AffineTransform::translation(900, -100))
                                             .inverted();
        int inside = 0;
        int insideAsBackground = 0;
        int outsideDrawn = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Point point = toSource.apply(Point {x + 0.5, height - (y + 0.5)});
                const bool within = point.x > 2 && point.x < source->width() - 2 && point.y > 2 && point.y < source->height() - 2;
                const bool beyond = point.x < -2 || point.x > source->width() + 2 || point.y < -2 || point.y > source->height() + 2;
                const Pixel pixel = readPixel(*whole, x, y);
                if (within) {
                    ++inside;
                    insideAsBackground += pixel == background;
                } else if (beyond) {
                    outsideDrawn += !(pixel == background);
                }
            }
        }
        EXPECT_GT(inside, 300000);
        EXPECT_LT(insideAsBackground, inside / 100);
        EXPECT_EQ(outsideDrawn, 0);
    }
}

TEST(ImageContext, BlendsALayerOnlyInsideItsContentBoxes)
{
    auto context = ImageContext::make();
    // A red overlay that claims to show its top-left pixel and its bottom-right
    // 2×2 corner only: everything else of it is taken as clear and not blended.
    auto overlay = makeBuffer(4, 4, kCVPixelFormatType_32BGRA);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            writePixel(*overlay, x, y, red);
    PixelBoxes shown;
    shown.add({0, 0, 1, 1});
    shown.add({2, 2, 5, 5});
    auto frame = CIImage::withPixelBuffer(overlay, shown)
                     .composited(CIImage::withColor({0, 0, 1, 1}).cropped(Rect::make(0, 0, 4, 4)));
    EXPECT_TRUE(CIImage::withPixelBuffer(overlay, shown).pixelBuffer()) << "the boxes leave the buffer untouched";
    auto destination = makeBuffer(4, 4, kCVPixelFormatType_32ARGB);
    context->render(frame, *destination);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            bool inside = (x == 0 && y == 0) || (x >= 2 && y >= 2);
            EXPECT_EQ(readPixel(*destination, x, y), inside ? red : blue) << x << "," << y;
        }
    }
    // Moved by a pixel, the boxes move with their source.
    auto moved = CIImage::withPixelBuffer(overlay, shown)
                     .transformed(AffineTransform::translation(1, 0))
                     .composited(CIImage::withColor({0, 0, 1, 1}).cropped(Rect::make(0, 0, 4, 4)));
    context->render(moved, *destination);
    EXPECT_EQ(readPixel(*destination, 0, 0), blue);
    EXPECT_EQ(readPixel(*destination, 1, 0), red);
    EXPECT_EQ(readPixel(*destination, 3, 3), red);
    EXPECT_EQ(readPixel(*destination, 2, 3), blue);

    auto none = CIImage::withPixelBuffer(overlay, PixelBoxes {})
                    .composited(CIImage::withColor({0, 0, 1, 1}).cropped(Rect::make(0, 0, 4, 4)));
    context->render(none, *destination);
    EXPECT_EQ(readPixel(*destination, 0, 0), blue) << "no boxes: nothing shows";
}

TEST(CIImage, KeepsLayersPastTheThreeHeldInPlace)
{
    // Five nested squares, each smaller one over the larger: the recipe spills
    // past its in-place layers and still draws them all in order.
    const Color colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}};
    CIImage image;
    for (int i = 0; i < 5; ++i)
        image = CIImage::withColor(colours[i]).cropped(Rect::make(i, i, 10 - 2 * i, 10 - 2 * i)).composited(image);
    ASSERT_EQ(image.layers().size(), 5u);
    auto copy = image;
    auto moved = std::move(image);
    EXPECT_TRUE(image.layers().empty()) << "a moved-from recipe is empty";
    ASSERT_EQ(copy.layers().size(), 5u);
    auto destination = makeBuffer(10, 10, kCVPixelFormatType_32ARGB);
    ImageContext::make()->render(moved, *destination);
    const Pixel expected[] = {red, green, blue, white, {0, 0, 0, 255}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(readPixel(*destination, i, 5), expected[i]) << i;
    EXPECT_EQ(copy.layers()[4].color->blue, 0);
    EXPECT_EQ(copy.layers()[2].color->blue, 1);
}

TEST(PixelBoxes, MergeWhatOverlapsAndStayWithinTheirCapacity)
{
    struct Case {
        const char* name;
        std::vector<PixelBox> added;
        std::vector<PixelBox> expected;
    };
    const Case cases[] = {
        {"disjoint boxes stay apart", {{0, 0, 2, 2}, {5, 5, 2, 2}}, {{0, 0, 2, 2}, {5, 5, 2, 2}}},
        {"touching edges share no pixel", {{0, 0, 2, 2}, {2, 0, 2, 2}}, {{0, 0, 2, 2}, {2, 0, 2, 2}}},
        {"an overlap merges", {{0, 0, 4, 4}, {3, 3, 4, 4}}, {{0, 0, 7, 7}}},
        {"a merge that reaches a third box takes it too", {{0, 0, 2, 2}, {6, 0, 2, 2}, {1, 0, 6, 1}}, {{0, 0, 8, 2}}},
        {"empty boxes are left out", {{0, 0, 0, 5}, {1, 1, 3, -1}}, {}},
    };
    for (const auto& c : cases) {
        PixelBoxes boxes;
        for (const auto& box : c.added)
            boxes.add(box);
        std::vector<PixelBox> got(boxes.begin(), boxes.end());
        EXPECT_EQ(got, c.expected) << c.name;
    }

    // One box more than fits: the two nearest share one, and every box added is
    // still covered by one of them.
    PixelBoxes full;
    std::vector<PixelBox> added;
    for (int i = 0; i < PixelBoxes::capacity; ++i)
        added.push_back({i * 100, 0, 10, 10});
    added.push_back({12, 0, 10, 10});
    for (const auto& box : added)
        full.add(box);
    EXPECT_EQ(full.size(), PixelBoxes::capacity);
    EXPECT_EQ(full.bounds(), (PixelBox {0, 0, (PixelBoxes::capacity - 1) * 100 + 10, 10}));
    for (const auto& box : added) {
        int holding = 0;
        for (const auto& kept : full)
            holding += kept.intersection(box) == box;
        EXPECT_EQ(holding, 1);
    }
    EXPECT_TRUE(std::find(full.begin(), full.end(), PixelBox {0, 0, 22, 10}) != full.end());
}

}}
