#include "Platform/Media/RowConversion.hpp"

#include "Platform/Media/LumaWeights.hpp"

#include <algorithm>
#include <cmath>

// Built with -O3 (see CMakeLists.txt): the row loop is written for the
// vectoriser, and an AVX2 copy of it is taken where the processor has it.

namespace platform::media::detail {

std::optional<ByteOrder> byteOrderOf(FourCharCode format)
{
    switch (format) {
    case kCVPixelFormatType_32ARGB:
        return ByteOrder {1, 2, 3};
    case kCVPixelFormatType_32BGRA:
        return ByteOrder {2, 1, 0};
    case kCVPixelFormatType_32RGBA:
        return ByteOrder {0, 1, 2};
    case kCVPixelFormatType_32ABGR:
        return ByteOrder {3, 2, 1};
    default:
        return std::nullopt;
    }
}

namespace {

// Fixed-point weights with 16 fraction bits: 876 luma and 896 chroma levels
// over 255, luma from 64, chroma about 512. Chroma weights are halved, as they
// apply to the sum of two pixels.
struct Weights {
    int yr, yg, yb;
    int ur, ug, ub;
    int vr, vg, vb;
};

constexpr double kr = bt709.red, kb = bt709.blue, kg = bt709.green();

int fixed(double value)
{
    return int(std::lround(value * 65536));
}

// BT.709 weights scaled to the levels of luma and chroma, in fixed point.
Weights bt709(double luma, double chroma)
{
    return Weights {fixed(luma * kr), fixed(luma * kg), fixed(luma * kb),
        fixed(chroma * -kr / (2 * (1 - kb))), fixed(chroma * -kg / (2 * (1 - kb))), fixed(chroma * 0.5),
        fixed(chroma * 0.5), fixed(chroma * -kg / (2 * (1 - kr))), fixed(chroma * -kb / (2 * (1 - kr)))};
}

const Weights& weights()
{
    static const Weights made = bt709(876.0 / 255, 896.0 / 255 / 2);
    return made;
}

constexpr int lumaOffset = (64 << 16) + (1 << 15);
constexpr int chromaOffset = (512 << 16) + (1 << 15);

template <int R, int G, int B>
[[gnu::always_inline]] inline void convertPairs(const std::uint8_t* __restrict source, std::uint16_t* __restrict y,
    std::uint16_t* __restrict u, std::uint16_t* __restrict v, int pairs, const Weights w)
{
    for (int i = 0; i < pairs; ++i) {
        const std::uint8_t* p = source + 8 * i;
        const int r0 = p[R], g0 = p[G], b0 = p[B];
        const int r1 = p[4 + R], g1 = p[4 + G], b1 = p[4 + B];
        y[2 * i] = std::uint16_t((w.yr * r0 + w.yg * g0 + w.yb * b0 + lumaOffset) >> 16);
        y[2 * i + 1] = std::uint16_t((w.yr * r1 + w.yg * g1 + w.yb * b1 + lumaOffset) >> 16);
        const int r = r0 + r1, g = g0 + g1, b = b0 + b1;
        u[i] = std::uint16_t((w.ur * r + w.ug * g + w.ub * b + chromaOffset) >> 16);
        v[i] = std::uint16_t((w.vr * r + w.vg * g + w.vb * b + chromaOffset) >> 16);
    }
}

// The 8-bit weights: 219 luma and 224 chroma levels over 255, luma from 16,
// chroma about 128. Chroma weights are quartered, as they apply to the sum of a
// 2×2 block.
const Weights& weights8()
{
    static const Weights made = bt709(219.0 / 255, 224.0 / 255 / 4);
    return made;
}

constexpr int lumaOffset8 = (16 << 16) + (1 << 15);
constexpr int chromaOffset8 = (128 << 16) + (1 << 15);

template <int R, int G, int B>
[[gnu::always_inline]] inline void lumaRow8(const std::uint8_t* __restrict source, std::uint8_t* __restrict y, int width, const Weights w)
{
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = source + 4 * x;
        y[x] = std::uint8_t((w.yr * p[R] + w.yg * p[G] + w.yb * p[B] + lumaOffset8) >> 16);
    }
}

// One chroma row from two picture rows (the same row twice for a lone last one).
template <int R, int G, int B>
[[gnu::always_inline]] inline void chromaRow8(const std::uint8_t* __restrict top, const std::uint8_t* __restrict bottom,
    std::uint8_t* __restrict u, std::uint8_t* __restrict v, int pairs, const Weights w)
{
    for (int i = 0; i < pairs; ++i) {
        const std::uint8_t* a = top + 8 * i;
        const std::uint8_t* b = bottom + 8 * i;
        const int r = a[R] + a[4 + R] + b[R] + b[4 + R];
        const int g = a[G] + a[4 + G] + b[G] + b[4 + G];
        const int bl = a[B] + a[4 + B] + b[B] + b[4 + B];
        u[i] = std::uint8_t((w.ur * r + w.ug * g + w.ub * bl + chromaOffset8) >> 16);
        v[i] = std::uint8_t((w.vr * r + w.vg * g + w.vb * bl + chromaOffset8) >> 16);
    }
}

template <int R, int G, int B>
[[gnu::always_inline]] inline void convertRows420(const std::uint8_t* source, std::ptrdiff_t sourceStride, int width, int height,
    std::uint8_t* const planes[3], const int strides[3])
{
    const Weights w = weights8();
    const int pairs = width / 2;
    for (int row = 0; row < height; row += 2) {
        const std::uint8_t* top = source + row * sourceStride;
        const std::uint8_t* bottom = row + 1 < height ? top + sourceStride : top;
        lumaRow8<R, G, B>(top, planes[0] + std::ptrdiff_t(row) * strides[0], width, w);
        if (row + 1 < height)
            lumaRow8<R, G, B>(bottom, planes[0] + std::ptrdiff_t(row + 1) * strides[0], width, w);
        std::uint8_t* u = planes[1] + std::ptrdiff_t(row / 2) * strides[1];
        std::uint8_t* v = planes[2] + std::ptrdiff_t(row / 2) * strides[2];
        chromaRow8<R, G, B>(top, bottom, u, v, pairs, w);
        if (width & 1) {
            // The last column alone: paired with itself.
            std::uint8_t left[8], right[8];
            for (int k = 0; k < 4; ++k) {
                left[k] = left[4 + k] = top[4 * (width - 1) + k];
                right[k] = right[4 + k] = bottom[4 * (width - 1) + k];
            }
            chromaRow8<R, G, B>(left, right, u + pairs, v + pairs, 1, w);
        }
    }
}

template <int R, int G, int B>
[[gnu::always_inline]] inline void convertRows(const std::uint8_t* source, std::ptrdiff_t sourceStride, int width, int height,
    std::uint8_t* const planes[3], const int strides[3])
{
    const Weights w = weights();
    const int pairs = width / 2;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* line = source + row * sourceStride;
        auto* y = reinterpret_cast<std::uint16_t*>(planes[0] + std::ptrdiff_t(row) * strides[0]);
        auto* u = reinterpret_cast<std::uint16_t*>(planes[1] + std::ptrdiff_t(row) * strides[1]);
        auto* v = reinterpret_cast<std::uint16_t*>(planes[2] + std::ptrdiff_t(row) * strides[2]);
        convertPairs<R, G, B>(line, y, u, v, pairs, w);
        if (width & 1) {
            // The last pixel alone: paired with itself.
            std::uint8_t pair[8];
            for (int k = 0; k < 4; ++k)
                pair[k] = pair[4 + k] = line[4 * (width - 1) + k];
            std::uint16_t lumas[2];
            convertPairs<R, G, B>(pair, lumas, u + pairs, v + pairs, 1, w);
            y[width - 1] = lumas[0];
        }
    }
}

// The byte orders the writer takes, each an instantiation of its own so the
// vectoriser sees constant offsets; inlined into each target's copy below.
#define TAVRO_CONVERT_ROWS                                                                                             \
    if (order.red == 1 && order.green == 2 && order.blue == 3)                                                         \
        convertRows<1, 2, 3>(source, sourceStride, width, height, planes, strides);                                    \
    else if (order.red == 2 && order.green == 1 && order.blue == 0)                                                    \
        convertRows<2, 1, 0>(source, sourceStride, width, height, planes, strides);                                    \
    else if (order.red == 0 && order.green == 1 && order.blue == 2)                                                    \
        convertRows<0, 1, 2>(source, sourceStride, width, height, planes, strides);                                    \
    else if (order.red == 3 && order.green == 2 && order.blue == 1)                                                    \
        convertRows<3, 2, 1>(source, sourceStride, width, height, planes, strides)

#define TAVRO_CONVERT_ROWS_420                                                                                         \
    if (order.red == 1 && order.green == 2 && order.blue == 3)                                                         \
        convertRows420<1, 2, 3>(source, sourceStride, width, height, planes, strides);                                 \
    else if (order.red == 2 && order.green == 1 && order.blue == 0)                                                    \
        convertRows420<2, 1, 0>(source, sourceStride, width, height, planes, strides);                                 \
    else if (order.red == 0 && order.green == 1 && order.blue == 2)                                                    \
        convertRows420<0, 1, 2>(source, sourceStride, width, height, planes, strides);                                 \
    else if (order.red == 3 && order.green == 2 && order.blue == 1)                                                    \
        convertRows420<3, 2, 1>(source, sourceStride, width, height, planes, strides)

#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2")]] void convert420AVX2(const std::uint8_t* source, std::ptrdiff_t sourceStride, ByteOrder order, int width,
    int height, std::uint8_t* const planes[3], const int strides[3])
{
    TAVRO_CONVERT_ROWS_420;
}
#endif

void convert420Plain(const std::uint8_t* source, std::ptrdiff_t sourceStride, ByteOrder order, int width, int height,
    std::uint8_t* const planes[3], const int strides[3])
{
    TAVRO_CONVERT_ROWS_420;
}

#undef TAVRO_CONVERT_ROWS_420

// 10-bit 4:2:2 into 8-bit 4:2:0, written for the vectoriser: plain loops over
// whole rows of 16-bit samples.
inline std::uint8_t narrowed(unsigned value)
{
    return std::uint8_t(value > 255 ? 255 : value);
}

inline void narrowRows422P10(const std::uint8_t* const source[3], const int sourceStrides[3], int width, int height,
    std::uint8_t* const planes[3], const int strides[3])
{
    for (int row = 0; row < height; ++row) {
        const auto* from = reinterpret_cast<const std::uint16_t*>(source[0] + std::ptrdiff_t(row) * sourceStrides[0]);
        std::uint8_t* to = planes[0] + std::ptrdiff_t(row) * strides[0];
        for (int x = 0; x < width; ++x)
            to[x] = narrowed((unsigned(from[x]) + 2) >> 2);
    }
    const int chromaWidth = (width + 1) / 2;
    for (int plane = 1; plane < 3; ++plane) {
        for (int row = 0; row < (height + 1) / 2; ++row) {
            const int below = std::min(2 * row + 1, height - 1);
            const auto* upper = reinterpret_cast<const std::uint16_t*>(source[plane] + std::ptrdiff_t(2 * row) * sourceStrides[plane]);
            const auto* lower = reinterpret_cast<const std::uint16_t*>(source[plane] + std::ptrdiff_t(below) * sourceStrides[plane]);
            std::uint8_t* to = planes[plane] + std::ptrdiff_t(row) * strides[plane];
            for (int x = 0; x < chromaWidth; ++x)
                to[x] = narrowed((unsigned(upper[x]) + unsigned(lower[x]) + 4) >> 3);
        }
    }
}

#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2")]] void narrowAVX2(const std::uint8_t* const source[3], const int sourceStrides[3], int width, int height,
    std::uint8_t* const planes[3], const int strides[3])
{
    narrowRows422P10(source, sourceStrides, width, height, planes, strides);
}
#endif

void narrowPlain(const std::uint8_t* const source[3], const int sourceStrides[3], int width, int height, std::uint8_t* const planes[3],
    const int strides[3])
{
    narrowRows422P10(source, sourceStrides, width, height, planes, strides);
}

#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2")]] void convertAVX2(const std::uint8_t* source, std::ptrdiff_t sourceStride, ByteOrder order, int width,
    int height, std::uint8_t* const planes[3], const int strides[3])
{
    TAVRO_CONVERT_ROWS;
}
#endif

void convertPlain(const std::uint8_t* source, std::ptrdiff_t sourceStride, ByteOrder order, int width, int height,
    std::uint8_t* const planes[3], const int strides[3])
{
    TAVRO_CONVERT_ROWS;
}

#undef TAVRO_CONVERT_ROWS

}

void convertToYUV422P10(const std::uint8_t* source, std::ptrdiff_t sourceStride, ByteOrder order, int width, int height,
    std::uint8_t* const planes[3], const int strides[3])
{
#if defined(__x86_64__) && !defined(__AVX2__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return convertAVX2(source, sourceStride, order, width, height, planes, strides);
#endif
    convertPlain(source, sourceStride, order, width, height, planes, strides);
}

void convertToYUV420P(const std::uint8_t* source, std::ptrdiff_t sourceStride, ByteOrder order, int width, int height,
    std::uint8_t* const planes[3], const int strides[3])
{
#if defined(__x86_64__) && !defined(__AVX2__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return convert420AVX2(source, sourceStride, order, width, height, planes, strides);
#endif
    convert420Plain(source, sourceStride, order, width, height, planes, strides);
}

void convertYUV422P10ToYUV420P(const std::uint8_t* const source[3], const int sourceStrides[3], int width, int height,
    std::uint8_t* const planes[3], const int strides[3])
{
#if defined(__x86_64__) && !defined(__AVX2__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return narrowAVX2(source, sourceStrides, width, height, planes, strides);
#endif
    narrowPlain(source, sourceStrides, width, height, planes, strides);
}

}
