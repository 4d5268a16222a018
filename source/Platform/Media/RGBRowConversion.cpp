#include "Platform/Media/RGBRowConversion.hpp"

#include <bit>
#include <cmath>

// Built with -O3 (see CMakeLists.txt): the row loops are written for the
// vectoriser (32-bit lanes, a whole pixel packed into one word), and an AVX2
// copy of them is taken where the processor has it.

namespace platform::media::detail {

static_assert(std::endian::native == std::endian::little, "pixels are packed into words as little-endian bytes");

namespace {

using Weights = RGBRowConversion::Weights;

constexpr int fractionBits = 16;
constexpr int half = 1 << (fractionBits - 1);

int fixed(double value)
{
    return int(std::lround(value * (1 << fractionBits)));
}

[[gnu::always_inline]] inline std::uint32_t level(int value)
{
    value >>= fractionBits;
    return std::uint32_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

// One pixel from its luma term (rounding included) and its chroma's three terms.
template <int R, int G, int B>
[[gnu::always_inline]] inline std::uint32_t pack(int luma, int red, int green, int blue)
{
    constexpr int A = 6 - R - G - B;
    return (255u << (8 * A)) | (level(luma + red) << (8 * R)) | (level(luma + green) << (8 * G)) | (level(luma + blue) << (8 * B));
}

// Samples past the layout's bits (never from a sound decoder) are cut back into
// range, so no product can overflow.
template <typename Sample>
constexpr int sampleMask = sizeof(Sample) == 1 ? 0xff : 0x3ff;

template <typename Sample, bool HalfWidth, int R, int G, int B>
[[gnu::always_inline]] inline void convertRow(const Sample* __restrict y, const Sample* __restrict cb, const Sample* __restrict cr,
    std::uint32_t* __restrict out, int width, const Weights w)
{
    constexpr int mask = sampleMask<Sample>;
    const auto lumaTerm = [&](int sample) { return w.luma * ((sample & mask) - w.lumaOffset) + half; };
    if constexpr (HalfWidth) {
        const int pairs = width / 2;
        for (int i = 0; i < pairs; ++i) {
            const int u = (cb[i] & mask) - w.chromaCentre;
            const int v = (cr[i] & mask) - w.chromaCentre;
            const int red = w.redFromCr * v;
            const int green = -w.greenFromCb * u - w.greenFromCr * v;
            const int blue = w.blueFromCb * u;
            out[2 * i] = pack<R, G, B>(lumaTerm(y[2 * i]), red, green, blue);
            out[2 * i + 1] = pack<R, G, B>(lumaTerm(y[2 * i + 1]), red, green, blue);
        }
        if (width & 1) {
            const int u = (cb[pairs] & mask) - w.chromaCentre;
            const int v = (cr[pairs] & mask) - w.chromaCentre;
            out[width - 1] = pack<R, G, B>(lumaTerm(y[width - 1]), w.redFromCr * v, -w.greenFromCb * u - w.greenFromCr * v, w.blueFromCb * u);
        }
    } else {
        for (int x = 0; x < width; ++x) {
            const int u = (cb[x] & mask) - w.chromaCentre;
            const int v = (cr[x] & mask) - w.chromaCentre;
            out[x] = pack<R, G, B>(lumaTerm(y[x]), w.redFromCr * v, -w.greenFromCb * u - w.greenFromCr * v, w.blueFromCb * u);
        }
    }
}

template <typename Sample, bool HalfWidth, int R, int G, int B>
[[gnu::always_inline]] inline void convertRows(const std::uint8_t* const planes[3], const int strides[3], int width, int firstRow, int rowCount,
    std::uint8_t* destination, std::ptrdiff_t destinationStride, const Weights& weights, int chromaRowShift)
{
    const Weights w = weights;
    for (int row = firstRow; row < firstRow + rowCount; ++row) {
        const auto* y = reinterpret_cast<const Sample*>(planes[0] + std::ptrdiff_t(row) * strides[0]);
        const int chromaRow = row >> chromaRowShift;
        const auto* cb = reinterpret_cast<const Sample*>(planes[1] + std::ptrdiff_t(chromaRow) * strides[1]);
        const auto* cr = reinterpret_cast<const Sample*>(planes[2] + std::ptrdiff_t(chromaRow) * strides[2]);
        auto* out = reinterpret_cast<std::uint32_t*>(destination + std::ptrdiff_t(row) * destinationStride);
        convertRow<Sample, HalfWidth, R, G, B>(y, cb, cr, out, width, w);
    }
}

// Every byte order for one layout, each an instantiation of its own so the
// vectoriser sees constant shifts.
template <typename Sample, bool HalfWidth>
[[gnu::always_inline]] inline void convertOrder(ByteOrder order, const std::uint8_t* const planes[3], const int strides[3], int width,
    int firstRow, int rowCount, std::uint8_t* destination, std::ptrdiff_t destinationStride, const Weights& w, int chromaRowShift)
{
    if (order.red == 1 && order.green == 2 && order.blue == 3)
        convertRows<Sample, HalfWidth, 1, 2, 3>(planes, strides, width, firstRow, rowCount, destination, destinationStride, w, chromaRowShift);
    else if (order.red == 2 && order.green == 1 && order.blue == 0)
        convertRows<Sample, HalfWidth, 2, 1, 0>(planes, strides, width, firstRow, rowCount, destination, destinationStride, w, chromaRowShift);
    else if (order.red == 0 && order.green == 1 && order.blue == 2)
        convertRows<Sample, HalfWidth, 0, 1, 2>(planes, strides, width, firstRow, rowCount, destination, destinationStride, w, chromaRowShift);
    else if (order.red == 3 && order.green == 2 && order.blue == 1)
        convertRows<Sample, HalfWidth, 3, 2, 1>(planes, strides, width, firstRow, rowCount, destination, destinationStride, w, chromaRowShift);
}

#define TAVRO_CONVERT_LAYOUT                                                                                           \
    const int shift = layout.halfHeightChroma ? 1 : 0;                                                                 \
    if (layout.bits == 8 && layout.halfWidthChroma)                                                                    \
        convertOrder<std::uint8_t, true>(order, planes, strides, width, firstRow, rowCount, destination, destinationStride, w, shift); \
    else if (layout.bits == 8)                                                                                         \
        convertOrder<std::uint8_t, false>(order, planes, strides, width, firstRow, rowCount, destination, destinationStride, w, shift); \
    else if (layout.halfWidthChroma)                                                                                   \
        convertOrder<std::uint16_t, true>(order, planes, strides, width, firstRow, rowCount, destination, destinationStride, w, shift); \
    else                                                                                                               \
        convertOrder<std::uint16_t, false>(order, planes, strides, width, firstRow, rowCount, destination, destinationStride, w, shift)

#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2")]] void convertAVX2(PlanarLayout layout, ByteOrder order, const std::uint8_t* const planes[3], const int strides[3],
    int width, int firstRow, int rowCount, std::uint8_t* destination, std::ptrdiff_t destinationStride, const Weights& w)
{
    TAVRO_CONVERT_LAYOUT;
}
#endif

void convertPlain(PlanarLayout layout, ByteOrder order, const std::uint8_t* const planes[3], const int strides[3], int width, int firstRow,
    int rowCount, std::uint8_t* destination, std::ptrdiff_t destinationStride, const Weights& w)
{
    TAVRO_CONVERT_LAYOUT;
}

#undef TAVRO_CONVERT_LAYOUT

bool knownOrder(ByteOrder order)
{
    return (order.red == 1 && order.green == 2 && order.blue == 3) || (order.red == 2 && order.green == 1 && order.blue == 0)
        || (order.red == 0 && order.green == 1 && order.blue == 2) || (order.red == 3 && order.green == 2 && order.blue == 1);
}

}

bool RGBRowConversion::supports(PlanarLayout layout, ByteOrder order)
{
    return (layout.bits == 8 || layout.bits == 10) && knownOrder(order);
}

RGBRowConversion::RGBRowConversion(PlanarLayout layout, LumaWeights matrix, bool fullRange, ByteOrder order)
    : m_layout(layout)
    , m_order(order)
{
    // Video range: 219 luma levels from 16 and 224 chroma levels about 128 at 8
    // bits, four times as many at 10. Full range: every code, 2^bits − 1 levels.
    const double steps = double(1 << (layout.bits - 8));
    const double codes = double((1 << layout.bits) - 1);
    const double luma = fullRange ? 255 / codes : 255 / (219 * steps);
    const double chroma = fullRange ? 255 / codes : 255 / (224 * steps);
    const double kr = matrix.red, kb = matrix.blue, kg = matrix.green();
    m_weights = Weights {fixed(luma), fixed(chroma * 2 * (1 - kr)), fixed(chroma * 2 * kb * (1 - kb) / kg), fixed(chroma * 2 * kr * (1 - kr) / kg),
        fixed(chroma * 2 * (1 - kb)), fullRange ? 0 : int(16 * steps), 1 << (layout.bits - 1)};
}

void RGBRowConversion::convert(const std::uint8_t* const planes[3], const int strides[3], int width, int firstRow, int rowCount,
    std::uint8_t* destination, std::ptrdiff_t destinationStride) const
{
#if defined(__x86_64__) && !defined(__AVX2__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return convertAVX2(m_layout, m_order, planes, strides, width, firstRow, rowCount, destination, destinationStride, m_weights);
#endif
    convertPlain(m_layout, m_order, planes, strides, width, firstRow, rowCount, destination, destinationStride, m_weights);
}

}
