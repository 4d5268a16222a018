#include "Platform/Media/RowConversion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using platform::media::detail::ByteOrder;
using platform::media::detail::convertToYUV420P;
using platform::media::detail::convertToYUV422P10;
using platform::media::detail::convertYUV422P10ToYUV420P;

struct Colour {
    const char* name;
    std::uint8_t red, green, blue;
    // BT.709 video range, 10 bits.
    int y, cb, cr;
};

constexpr Colour colours[] = {
    {"black", 0, 0, 0, 64, 512, 512},
    {"white", 255, 255, 255, 940, 512, 512},
    {"red", 255, 0, 0, 250, 409, 960},
    {"green", 0, 255, 0, 691, 167, 105},
    {"blue", 0, 0, 255, 127, 960, 471},
};

struct Layout {
    const char* name;
    ByteOrder order;
    int alpha;
};

constexpr Layout layouts[] = {
    {"ARGB", {1, 2, 3}, 0},
    {"BGRA", {2, 1, 0}, 3},
    {"RGBA", {0, 1, 2}, 3},
    {"ABGR", {3, 2, 1}, 0},
};

// One row per colour, `width` pixels each (odd widths included), through the
// converter in every byte order; each plane is checked against the exact value.
void expectPlanes(int width)
{
    const int height = int(std::size(colours));
    const int chromaWidth = (width + 1) / 2;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // Rows padded past their pixels, as pixel buffers are.
        const std::ptrdiff_t stride = std::ptrdiff_t(width) * 4 + 32;
        std::vector<std::uint8_t> source(std::size_t(stride) * height, 0xee);
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x) {
                std::uint8_t* pixel = &source[std::size_t(row * stride + x * 4)];
                pixel[layout.order.red] = colours[row].red;
                pixel[layout.order.green] = colours[row].green;
                pixel[layout.order.blue] = colours[row].blue;
                pixel[layout.alpha] = 0xff;
            }
        std::vector<std::uint16_t> y(std::size_t(width) * height), cb(std::size_t(chromaWidth) * height), cr(cb.size());
        std::uint8_t* const planes[3] = {reinterpret_cast<std::uint8_t*>(y.data()), reinterpret_cast<std::uint8_t*>(cb.data()),
            reinterpret_cast<std::uint8_t*>(cr.data())};
        const int strides[3] = {width * 2, chromaWidth * 2, chromaWidth * 2};
        convertToYUV422P10(source.data(), stride, layout.order, width, height, planes, strides);
        for (int row = 0; row < height; ++row) {
            SCOPED_TRACE(colours[row].name);
            for (int x = 0; x < width; ++x)
                ASSERT_NEAR(y[std::size_t(row * width + x)], colours[row].y, 1) << "column " << x;
            for (int x = 0; x < chromaWidth; ++x) {
                ASSERT_NEAR(cb[std::size_t(row * chromaWidth + x)], colours[row].cb, 1) << "column " << x;
                ASSERT_NEAR(cr[std::size_t(row * chromaWidth + x)], colours[row].cr, 1) << "column " << x;
            }
        }
    }
}

// The same colours at 8 bits for 4:2:0: each colour fills two rows, so every 2×2
// block is flat; with an odd height the last colour has one row, paired with itself.
struct Colour8 {
    int y, cb, cr;
};

constexpr Colour8 colours8[] = {
    {16, 128, 128},
    {235, 128, 128},
    {63, 102, 240},
    {173, 42, 26},
    {32, 240, 118},
};

void expectPlanes420(int width, int height)
{
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    const auto colourOf = [](int row) { return std::size_t(row / 2) % std::size(colours); };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const std::ptrdiff_t stride = std::ptrdiff_t(width) * 4 + 32;
        std::vector<std::uint8_t> source(std::size_t(stride) * height, 0xee);
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x) {
                std::uint8_t* pixel = &source[std::size_t(row * stride + x * 4)];
                pixel[layout.order.red] = colours[colourOf(row)].red;
                pixel[layout.order.green] = colours[colourOf(row)].green;
                pixel[layout.order.blue] = colours[colourOf(row)].blue;
                pixel[layout.alpha] = 0xff;
            }
        // Planes padded past their samples, as encoder pictures are; the padding must stay.
        const int lumaStride = width + 16, chromaStride = chromaWidth + 16;
        std::vector<std::uint8_t> y(std::size_t(lumaStride) * height, 0x5a), cb(std::size_t(chromaStride) * chromaHeight, 0x5a), cr(cb.size(), 0x5a);
        std::uint8_t* const planes[3] = {y.data(), cb.data(), cr.data()};
        const int strides[3] = {lumaStride, chromaStride, chromaStride};
        convertToYUV420P(source.data(), stride, layout.order, width, height, planes, strides);
        for (int row = 0; row < height; ++row) {
            SCOPED_TRACE(colours[colourOf(row)].name);
            for (int x = 0; x < width; ++x)
                ASSERT_NEAR(y[std::size_t(row * lumaStride + x)], colours8[colourOf(row)].y, 1) << "row " << row << " column " << x;
            ASSERT_EQ(y[std::size_t(row * lumaStride + width)], 0x5a) << "row " << row;
        }
        for (int row = 0; row < chromaHeight; ++row) {
            SCOPED_TRACE(colours[colourOf(2 * row)].name);
            for (int x = 0; x < chromaWidth; ++x) {
                ASSERT_NEAR(cb[std::size_t(row * chromaStride + x)], colours8[colourOf(2 * row)].cb, 1) << "row " << row << " column " << x;
                ASSERT_NEAR(cr[std::size_t(row * chromaStride + x)], colours8[colourOf(2 * row)].cr, 1) << "row " << row << " column " << x;
            }
            ASSERT_EQ(cb[std::size_t(row * chromaStride + chromaWidth)], 0x5a) << "row " << row;
        }
    }
}

TEST(RowConversion, PrimariesLandOnTheirVideoRangeValuesIn420InEveryByteOrder)
{
    struct Size {
        int width, height;
    };
    for (const Size size : {Size {1, 1}, Size {3, 10}, Size {8, 9}, Size {37, 5}, Size {1280, 10}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        expectPlanes420(size.width, size.height);
    }
}

TEST(RowConversion, Each420ChromaSampleIsTheMeanOfItsBlock)
{
    // Rows of ARGB pixels: black, white over white, black: neutral chroma, each luma its own.
    std::array<std::uint8_t, 16> pixels {0xff, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0, 0, 0};
    std::array<std::uint8_t, 4> y {};
    std::uint8_t cb = 0, cr = 0;
    std::uint8_t* const planes[3] = {y.data(), &cb, &cr};
    const int strides[3] = {2, 1, 1};
    convertToYUV420P(pixels.data(), 8, {1, 2, 3}, 2, 2, planes, strides);
    EXPECT_EQ(y, (std::array<std::uint8_t, 4> {16, 235, 235, 16}));
    EXPECT_EQ(cb, 128);
    EXPECT_EQ(cr, 128);

    // Red and blue over blue and red: the mean of the four.
    pixels = {0xff, 0xff, 0, 0, 0xff, 0, 0, 0xff, 0xff, 0, 0, 0xff, 0xff, 0xff, 0, 0};
    convertToYUV420P(pixels.data(), 8, {1, 2, 3}, 2, 2, planes, strides);
    EXPECT_NEAR(cb, (102 + 240) / 2, 1);
    EXPECT_NEAR(cr, (240 + 118) / 2, 1);
}

TEST(RowConversion, PrimariesLandOnTheirVideoRangeValuesInEveryByteOrder)
{
    // Long rows go through the vector loop; short and odd ones through its tail
    // and the lone last pixel.
    for (int width : {1, 3, 8, 37, 1920}) {
        SCOPED_TRACE(width);
        expectPlanes(width);
    }
}

TEST(RowConversion, EachChromaSampleIsTheMeanOfItsPair)
{
    // Black beside white: the pair's chroma is neutral, each luma its own.
    std::array<std::uint8_t, 8> pixels {0xff, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
    std::array<std::uint16_t, 2> y {};
    std::uint16_t cb = 0, cr = 0;
    std::uint8_t* const planes[3] = {reinterpret_cast<std::uint8_t*>(y.data()), reinterpret_cast<std::uint8_t*>(&cb),
        reinterpret_cast<std::uint8_t*>(&cr)};
    const int strides[3] = {4, 2, 2};
    convertToYUV422P10(pixels.data(), 8, {1, 2, 3}, 2, 1, planes, strides);
    EXPECT_EQ(y[0], 64);
    EXPECT_EQ(y[1], 940);
    EXPECT_EQ(cb, 512);
    EXPECT_EQ(cr, 512);

    // Red beside blue: the mean of the two pairs' chroma.
    pixels = {0xff, 0xff, 0, 0, 0xff, 0, 0, 0xff};
    convertToYUV422P10(pixels.data(), 8, {1, 2, 3}, 2, 1, planes, strides);
    EXPECT_NEAR(cb, (409 + 960) / 2, 1);
    EXPECT_NEAR(cr, (960 + 471) / 2, 1);
}

// A 10-bit 4:2:2 picture into 8-bit 4:2:0 against the exact values: every size
// (long rows through the vector loop, odd widths and heights through the tails and
// a last row paired with itself), rows padded past their samples as decoders pad
// them, and every sample from 0 to 1023 met in luma and in chroma.
TEST(RowConversion, A422P10PictureNarrowsTo420WithEachChromaTheMeanOfItsTwoRows)
{
    struct Size {
        int width, height;
    };
    for (const Size size : {Size {1, 1}, Size {2, 3}, Size {37, 5}, Size {64, 16}, Size {1280, 9}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const int chromaWidth = (size.width + 1) / 2;
        const int chromaHeight = (size.height + 1) / 2;
        const int sourceStrides[3] = {size.width * 2 + 64, chromaWidth * 2 + 32, chromaWidth * 2 + 32};
        std::vector<std::uint8_t> sourcePlanes[3];
        for (int plane = 0; plane < 3; ++plane) {
            sourcePlanes[plane].assign(std::size_t(sourceStrides[plane]) * std::size_t(size.height), 0xff);
            const int width = plane == 0 ? size.width : chromaWidth;
            for (int row = 0; row < size.height; ++row)
                for (int x = 0; x < width; ++x) {
                    const auto value = std::uint16_t((x * 7 + row * 131 + plane * 517) % 1024);
                    auto* sample = &sourcePlanes[plane][std::size_t(row) * std::size_t(sourceStrides[plane]) + std::size_t(x) * 2];
                    sample[0] = std::uint8_t(value & 0xff);
                    sample[1] = std::uint8_t(value >> 8);
                }
        }
        const auto sourceValue = [&](int plane, int x, int row) {
            const auto* sample = &sourcePlanes[plane][std::size_t(row) * std::size_t(sourceStrides[plane]) + std::size_t(x) * 2];
            return int(sample[0]) | int(sample[1]) << 8;
        };
        const int strides[3] = {size.width + 16, chromaWidth + 8, chromaWidth + 8};
        std::vector<std::uint8_t> planes[3];
        for (int plane = 0; plane < 3; ++plane)
            planes[plane].assign(std::size_t(strides[plane]) * std::size_t(plane == 0 ? size.height : chromaHeight), 0xee);
        const std::uint8_t* const source[3] = {sourcePlanes[0].data(), sourcePlanes[1].data(), sourcePlanes[2].data()};
        std::uint8_t* const destination[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
        convertYUV422P10ToYUV420P(source, sourceStrides, size.width, size.height, destination, strides);

        for (int row = 0; row < size.height; ++row) {
            for (int x = 0; x < size.width; ++x)
                ASSERT_EQ(planes[0][std::size_t(row * strides[0] + x)], std::min(255, (sourceValue(0, x, row) + 2) / 4)) << x << "," << row;
            // The padding stays as it was.
            ASSERT_EQ(planes[0][std::size_t(row * strides[0] + size.width)], 0xee);
        }
        for (int plane = 1; plane < 3; ++plane)
            for (int row = 0; row < chromaHeight; ++row) {
                const int below = std::min(2 * row + 1, size.height - 1);
                for (int x = 0; x < chromaWidth; ++x) {
                    const int mean = (sourceValue(plane, x, 2 * row) + sourceValue(plane, x, below) + 4) / 8;
                    ASSERT_EQ(planes[plane][std::size_t(row * strides[plane] + x)], std::min(255, mean)) << plane << ":" << x << "," << row;
                }
                ASSERT_EQ(planes[plane][std::size_t(row * strides[plane] + chromaWidth)], 0xee);
            }
    }
}

}}
