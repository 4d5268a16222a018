#include "Platform/Graphics/Swizzle.hpp"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::graphics {

namespace {

using Row = void (*)(const std::uint8_t* in, std::uint8_t* out, int width);

// Output byte i of each pixel is input byte P_i. In a little-endian 32-bit
// word byte i sits at bits 8i, so a byte that moves from index j to i is the
// word shifted right by 8(j − i) (left when negative) and masked to byte i.
template<int P0, int P1, int P2, int P3>
struct Permutation {
    static constexpr std::array<int, 4> from {P0, P1, P2, P3};

    static constexpr std::uint32_t maskFor(int delta)
    {
        std::uint32_t mask = 0;
        for (int i = 0; i < 4; ++i) {
            if (from[i] - i == delta)
                mask |= 0xFFu << (8 * i);
        }
        return mask;
    }

    template<int Delta>
    static std::uint32_t part(std::uint32_t word)
    {
        constexpr std::uint32_t mask = maskFor(Delta);
        if constexpr (mask == 0)
            return 0;
        else if constexpr (Delta >= 0)
            return (word >> (8 * Delta)) & mask;
        else
            return (word << (-8 * Delta)) & mask;
    }

    static std::uint32_t apply(std::uint32_t w)
    {
        return part<-3>(w) | part<-2>(w) | part<-1>(w) | part<0>(w) | part<1>(w) | part<2>(w) | part<3>(w);
    }

#if defined(__SSE2__)
    template<int Delta>
    static __m128i part(__m128i word)
    {
        constexpr std::uint32_t mask = maskFor(Delta);
        if constexpr (mask == 0)
            return _mm_setzero_si128();
        else if constexpr (Delta == 0)
            return _mm_and_si128(word, _mm_set1_epi32(int(mask)));
        else if constexpr (Delta > 0)
            return _mm_and_si128(_mm_srli_epi32(word, 8 * Delta), _mm_set1_epi32(int(mask)));
        else
            return _mm_and_si128(_mm_slli_epi32(word, -8 * Delta), _mm_set1_epi32(int(mask)));
    }

    static __m128i apply(__m128i w)
    {
        if constexpr (from == std::array<int, 4> {3, 2, 1, 0}) {
            // Full reversal: swap the 16-bit halves, then the bytes of each half.
            w = _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, 0xB1), 0xB1);
            return _mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(w, 8));
        }
        __m128i result = _mm_or_si128(part<-3>(w), part<-2>(w));
        result = _mm_or_si128(result, part<-1>(w));
        result = _mm_or_si128(result, part<0>(w));
        result = _mm_or_si128(result, part<1>(w));
        result = _mm_or_si128(result, part<2>(w));
        return _mm_or_si128(result, part<3>(w));
    }
#endif

    static void row(const std::uint8_t* in, std::uint8_t* out, int width)
    {
        int x = 0;
#if defined(__SSE2__)
        for (; x + 4 <= width; x += 4) {
            __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), apply(pixels));
        }
#endif
        for (; x < width; ++x) {
            std::uint32_t word;
            std::memcpy(&word, in + 4 * x, 4);
            word = apply(word);
            std::memcpy(out + 4 * x, &word, 4);
        }
    }
};

void copyRow(const std::uint8_t* in, std::uint8_t* out, int width)
{
    std::memcpy(out, in, std::size_t(width) * 4);
}

// Byte positions (alpha, red, green, blue) of the four formats, as in PixelLayout.
constexpr int formatIndex(media::FourCharCode format)
{
    switch (format) {
    case media::kCVPixelFormatType_32ARGB:
        return 0;
    case media::kCVPixelFormatType_32BGRA:
        return 1;
    case media::kCVPixelFormatType_32RGBA:
        return 2;
    default:
        return 3; // 'ABGR'
    }
}

// Rows converting format s (row index) to format d (column index): output byte i
// holds the component that format d stores there, read from where format s has it.
// ARGB: A R G B; BGRA: B G R A; RGBA: R G B A; ABGR: A B G R.
const Row rows[4][4] = {
    // from ARGB (A0 R1 G2 B3)
    {copyRow, Permutation<3, 2, 1, 0>::row, Permutation<1, 2, 3, 0>::row, Permutation<0, 3, 2, 1>::row},
    // from BGRA (B0 G1 R2 A3)
    {Permutation<3, 2, 1, 0>::row, copyRow, Permutation<2, 1, 0, 3>::row, Permutation<3, 0, 1, 2>::row},
    // from RGBA (R0 G1 B2 A3)
    {Permutation<3, 0, 1, 2>::row, Permutation<2, 1, 0, 3>::row, copyRow, Permutation<3, 2, 1, 0>::row},
    // from ABGR (A0 B1 G2 R3)
    {Permutation<0, 3, 2, 1>::row, Permutation<1, 2, 3, 0>::row, Permutation<3, 2, 1, 0>::row, copyRow},
};

}

void swizzlePixels(const std::uint8_t* source, std::size_t sourceStride, media::FourCharCode sourceFormat,
    std::uint8_t* destination, std::size_t destinationStride, media::FourCharCode destinationFormat, int width, int height)
{
    Row row = rows[formatIndex(sourceFormat)][formatIndex(destinationFormat)];
    for (int y = 0; y < height; ++y)
        row(source + std::size_t(y) * sourceStride, destination + std::size_t(y) * destinationStride, width);
}

}
