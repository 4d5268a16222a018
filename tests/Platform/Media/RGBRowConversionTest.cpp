#include "Platform/Media/RGBRowConversion.hpp"

extern "C" {
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::media::detail;

struct Layout {
    const char* name;
    ByteOrder order;
    int alpha;
    AVPixelFormat format;
};

constexpr Layout orders[] = {
    {"ARGB", {1, 2, 3}, 0, AV_PIX_FMT_ARGB},
    {"BGRA", {2, 1, 0}, 3, AV_PIX_FMT_BGRA},
    {"RGBA", {0, 1, 2}, 3, AV_PIX_FMT_RGBA},
    {"ABGR", {3, 2, 1}, 0, AV_PIX_FMT_ABGR},
};

struct Matrix {
    const char* name;
    LumaWeights weights;
    int swsSpace;
};

constexpr Matrix matrices[] = {
    {"BT.709", bt709, SWS_CS_ITU709},
    {"BT.601", bt601, SWS_CS_ITU601},
    {"BT.2020", bt2020, SWS_CS_BT2020},
};

struct Source {
    const char* name;
    PlanarLayout layout;
    AVPixelFormat format;
};

constexpr Source sources[] = {
    {"yuv422p10le", {10, true, false}, AV_PIX_FMT_YUV422P10LE},
    {"yuv444p10le", {10, false, false}, AV_PIX_FMT_YUV444P10LE},
    {"yuv422p", {8, true, false}, AV_PIX_FMT_YUV422P},
    {"yuv444p", {8, false, false}, AV_PIX_FMT_YUV444P},
    {"yuv420p", {8, true, true}, AV_PIX_FMT_YUV420P},
    {"yuv420p10le", {10, true, true}, AV_PIX_FMT_YUV420P10LE},
};

// A planar picture with padded rows, as decoders hand them out.
struct Planes {
    PlanarLayout layout;
    int width;
    int height;
    int chromaWidth;
    int chromaHeight;
    int bytes;
    std::vector<std::uint8_t> data[3];
    int strides[3];

    Planes(PlanarLayout layout, int width, int height)
        : layout(layout), width(width), height(height), chromaWidth(layout.halfWidthChroma ? (width + 1) / 2 : width)
        , chromaHeight(layout.halfHeightChroma ? (height + 1) / 2 : height), bytes(layout.bits > 8 ? 2 : 1)
    {
        for (int plane = 0; plane < 3; ++plane) {
            strides[plane] = ((plane ? chromaWidth : width) * bytes + 31) / 32 * 32 + 32;
            // Exactly as many rows as the plane has, so a read past them shows under the sanitizers.
            data[plane].assign(std::size_t(strides[plane]) * std::size_t(plane ? chromaHeight : height), 0);
        }
    }
    int sample(int plane, int x, int row) const
    {
        const std::uint8_t* at = data[plane].data() + std::size_t(row) * std::size_t(strides[plane]) + std::size_t(x * bytes);
        return bytes == 2 ? at[0] | at[1] << 8 : at[0];
    }
    void set(int plane, int x, int row, int value)
    {
        std::uint8_t* at = data[plane].data() + std::size_t(row) * std::size_t(strides[plane]) + std::size_t(x * bytes);
        at[0] = std::uint8_t(value);
        if (bytes == 2)
            at[1] = std::uint8_t(value >> 8);
    }
    const std::uint8_t* pointers[3] = {};
    const std::uint8_t* const* planes()
    {
        for (int plane = 0; plane < 3; ++plane)
            pointers[plane] = data[plane].data();
        return pointers;
    }
};

// Every code of the layout's bits, including those past video range's nominal
// ends (which clamp), in a fixed pseudo-random order. `flatChromaRows`: each row's
// chroma is one colour, so any horizontal chroma filter sees the same values.
Planes noise(PlanarLayout layout, int width, int height, bool flatChromaRows)
{
    Planes picture(layout, width, height);
    std::uint32_t state = 12345;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return int(state >> (32 - layout.bits));
    };
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x)
            picture.set(0, x, row, next());
        const int cb = next(), cr = next();
        if (row >= picture.chromaHeight)
            continue;
        for (int x = 0; x < picture.chromaWidth; ++x) {
            picture.set(1, x, row, flatChromaRows ? cb : next());
            picture.set(2, x, row, flatChromaRows ? cr : next());
        }
    }
    return picture;
}

// The exact colour of a pixel, in levels of 0–255 before rounding: each chroma
// sample of 4:2:2 serves the pixel pair it was made from, of 4:2:0 the 2×2 block.
struct Exact {
    double red, green, blue;
};

Exact exact(const Planes& picture, int x, int row, LumaWeights matrix, bool fullRange)
{
    const int chromaX = picture.layout.halfWidthChroma ? x / 2 : x;
    const int chromaRow = picture.layout.halfHeightChroma ? row / 2 : row;
    const double scale = double(1 << (picture.layout.bits - 8));
    const double codes = double((1 << picture.layout.bits) - 1);
    const double centre = double(1 << (picture.layout.bits - 1));
    const double luma = fullRange ? picture.sample(0, x, row) / codes : (picture.sample(0, x, row) - 16 * scale) / (219 * scale);
    const double cb = fullRange ? (picture.sample(1, chromaX, chromaRow) - centre) / codes : (picture.sample(1, chromaX, chromaRow) - centre) / (224 * scale);
    const double cr = fullRange ? (picture.sample(2, chromaX, chromaRow) - centre) / codes : (picture.sample(2, chromaX, chromaRow) - centre) / (224 * scale);
    const double red = luma + 2 * (1 - matrix.red) * cr;
    const double blue = luma + 2 * (1 - matrix.blue) * cb;
    const double green = (luma - matrix.red * red - matrix.blue * blue) / matrix.green();
    return {255 * red, 255 * green, 255 * blue};
}

double clampedLevel(double value)
{
    return std::clamp(value, 0.0, 255.0);
}

// A destination with padding after each row, filled with a marker.
struct Destination {
    int width;
    int height;
    std::ptrdiff_t stride;
    std::vector<std::uint8_t> bytes;
    Destination(int width, int height) : width(width), height(height), stride(std::ptrdiff_t(width) * 4 + 16), bytes(std::size_t(stride) * std::size_t(height), 0x5a) { }
    const std::uint8_t* pixel(int x, int row) const { return bytes.data() + row * stride + x * 4; }
};

// How far one conversion's channels lie from the exact colour.
struct Distance {
    double worst = 0;
    double total = 0;
};

Distance distance(const Destination& converted, const Planes& picture, const Layout& order, LumaWeights matrix, bool fullRange)
{
    Distance result;
    for (int row = 0; row < picture.height; ++row)
        for (int x = 0; x < picture.width; ++x) {
            const Exact colour = exact(picture, x, row, matrix, fullRange);
            const std::uint8_t* pixel = converted.pixel(x, row);
            for (auto [channel, value] : {std::pair {order.order.red, colour.red}, std::pair {order.order.green, colour.green},
                     std::pair {order.order.blue, colour.blue}}) {
                const double off = std::abs(pixel[channel] - clampedLevel(value));
                result.worst = std::max(result.worst, off);
                result.total += off;
            }
        }
    return result;
}

Destination throughLibswscale(Planes& picture, const Source& source, const Layout& order, const Matrix& matrix, bool fullRange)
{
    Destination converted(picture.width, picture.height);
    SwsContext* context = sws_getContext(picture.width, picture.height, source.format, picture.width, picture.height, order.format,
        SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    EXPECT_TRUE(context);
    if (!context)
        return converted;
    const int* coefficients = sws_getCoefficients(matrix.swsSpace);
    sws_setColorspaceDetails(context, coefficients, fullRange, coefficients, 1, 0, 1 << 16, 1 << 16);
    std::uint8_t* destination[4] = {converted.bytes.data(), nullptr, nullptr, nullptr};
    const int destinationStrides[4] = {int(converted.stride), 0, 0, 0};
    sws_scale(context, picture.planes(), picture.strides, 0, picture.height, destination, destinationStrides);
    sws_freeContext(context);
    return converted;
}

std::string named(const Source& source, const Matrix& matrix, bool fullRange, int width)
{
    return std::string(source.name) + " " + matrix.name + (fullRange ? " full range " : " video range ") + std::to_string(width) + " wide";
}

// Every channel of every pixel is the exact colour rounded to the nearest level
// (the fixed-point weights err by far less than a fiftieth of one), over every code, odd widths, both ranges and the common matrices; alpha is opaque,
// and row padding is left alone. Converted in bands: each band writes its rows only.
TEST(RGBRowConversion, EveryChannelIsTheExactColourRounded)
{
    constexpr int height = 24;
    for (const Source& source : sources)
        for (const Matrix& matrix : matrices)
            for (bool fullRange : {false, true})
                for (int width : {1, 3, 8, 37, 130}) {
                    SCOPED_TRACE(named(source, matrix, fullRange, width));
                    Planes picture = noise(source.layout, width, height, false);
                    for (const Layout& order : orders) {
                        SCOPED_TRACE(order.name);
                        ASSERT_TRUE(RGBRowConversion::supports(source.layout, order.order));
                        const RGBRowConversion conversion(source.layout, matrix.weights, fullRange, order.order);
                        Destination converted(width, height);
                        for (auto [first, count] : {std::pair {0, 7}, std::pair {7, 1}, std::pair {8, 16}})
                            conversion.convert(picture.planes(), picture.strides, width, first, count, converted.bytes.data(), converted.stride);
                        EXPECT_LE(distance(converted, picture, order, matrix.weights, fullRange).worst, 0.52);
                        for (int row = 0; row < height; ++row) {
                            for (int x = 0; x < width; ++x)
                                ASSERT_EQ(converted.pixel(x, row)[order.alpha], 0xff) << "row " << row << " column " << x;
                            for (int padding = 0; padding < 16; ++padding)
                                ASSERT_EQ(converted.pixel(width, row)[padding], 0x5a) << "row " << row;
                        }
                    }
                }
}

// A band converts its own rows and nothing else.
TEST(RGBRowConversion, ABandWritesOnlyItsRows)
{
    Planes picture = noise({10, true, false}, 19, 9, false);
    const RGBRowConversion conversion({10, true, false}, bt709, false, orders[0].order);
    Destination converted(19, 9);
    conversion.convert(picture.planes(), picture.strides, 19, 3, 2, converted.bytes.data(), converted.stride);
    for (int row = 0; row < 9; ++row) {
        const bool inside = row == 3 || row == 4;
        EXPECT_EQ(converted.pixel(0, row)[0] == 0xff, inside) << "row " << row;
        EXPECT_EQ(converted.pixel(18, row)[0] == 0xff, inside) << "row " << row;
    }
}

// Beside libswscale in its most exact mode (accurate rounding, chroma interpolated
// to every pixel) on the same pictures, each row's chroma flat so that its chroma
// filter has nothing to blend: never more than a level apart, and at least as close
// to the exact colour, at worst and overall. (Its default 4:2:2 path, shared chroma
// for each pixel pair, lies up to four levels from it even when rounding accurately.)
TEST(RGBRowConversion, IsAsCloseToTheExactColourAsLibswscalesAccurateMode)
{
    constexpr int height = 16;
    for (const Source& source : sources)
        for (const Matrix& matrix : matrices)
            // Its 4:2:0 path blends chroma across rows, which flat rows cannot keep
            // out of the comparison.
            if (!source.layout.halfHeightChroma)
            for (bool fullRange : {false, true})
                for (int width : {3, 37, 128}) {
                    SCOPED_TRACE(named(source, matrix, fullRange, width));
                    Planes picture = noise(source.layout, width, height, true);
                    for (const Layout& order : {orders[0], orders[1]}) {
                        SCOPED_TRACE(order.name);
                        const RGBRowConversion conversion(source.layout, matrix.weights, fullRange, order.order);
                        Destination ours(width, height);
                        conversion.convert(picture.planes(), picture.strides, width, 0, height, ours.bytes.data(), ours.stride);
                        const Destination theirs = throughLibswscale(picture, source, order, matrix, fullRange);
                        int apart = 0;
                        for (int row = 0; row < height; ++row)
                            for (int x = 0; x < width; ++x)
                                for (int channel : {order.order.red, order.order.green, order.order.blue})
                                    apart = std::max(apart, std::abs(int(ours.pixel(x, row)[channel]) - int(theirs.pixel(x, row)[channel])));
                        EXPECT_LE(apart, 1);
                        const Distance our = distance(ours, picture, order, matrix.weights, fullRange);
                        const Distance their = distance(theirs, picture, order, matrix.weights, fullRange);
                        EXPECT_LE(our.worst, their.worst);
                        EXPECT_LE(our.total, their.total);
                    }
                }
}

TEST(RGBRowConversion, TakesEightAndTenBitsInTheFourByteOrdersOnly)
{
    for (const Layout& order : orders)
        EXPECT_TRUE(RGBRowConversion::supports({8, true, false}, order.order)) << order.name;
    EXPECT_FALSE(RGBRowConversion::supports({12, true, false}, orders[0].order));
    EXPECT_FALSE(RGBRowConversion::supports({16, false, false}, orders[0].order));
    EXPECT_FALSE(RGBRowConversion::supports({10, true, false}, ByteOrder {0, 0, 0}));
    EXPECT_FALSE(RGBRowConversion::supports({10, true, false}, ByteOrder {1, 3, 2}));
}

}}
