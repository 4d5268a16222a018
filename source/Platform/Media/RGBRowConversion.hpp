#pragma once

// Private to the platform media library's sources: planar Y'CbCr pictures as
// decoders hand them out (8 or 10 bits, 4:2:0, 4:2:2 or 4:4:4) into opaque 32-bit RGB
// without libswscale, whose generic path for these formats costs several times
// as much. The inverse of RowConversion's matrix, from the same luma weights.

#include "Platform/Media/LumaWeights.hpp"
#include "Platform/Media/RowConversion.hpp"

#include <cstddef>
#include <cstdint>

namespace platform::media::detail {

// What a source picture holds.
struct PlanarLayout {
    // 8 (a byte a sample) or 10 (two bytes a sample, little-endian, as yuv422p10le).
    int bits;
    // 4:2:2, each chroma sample serving the two pixels it was made from (an odd
    // last pixel has one of its own); 4:4:4 otherwise.
    bool halfWidthChroma;
    // 4:2:0 besides: each chroma row serves the two picture rows it was made from,
    // so a writer that averages them back (RowConversion) gets the same chroma.
    bool halfHeightChroma;
};

// Fixed-point weights for one layout, matrix and range into one byte order; the
// byte left over by `order` gets an opaque alpha. Each channel is the exact value
// rounded to the nearest level and clamped to 0–255.
//
// Immutable once made: any number of threads may convert bands of rows at once.
class RGBRowConversion {
public:
    // False for layouts or byte orders it cannot take.
    static bool supports(PlanarLayout layout, ByteOrder order);
    // `fullRange`: samples span every code (JPEG range); video range otherwise.
    // Call only for what `supports`.
    RGBRowConversion(PlanarLayout layout, LumaWeights matrix, bool fullRange, ByteOrder order);

    // Rows [firstRow, firstRow + rowCount) of a `width`-wide picture into the rows
    // of `destination` that start there (the destination's row `firstRow` too).
    void convert(const std::uint8_t* const planes[3], const int strides[3], int width, int firstRow, int rowCount,
        std::uint8_t* destination, std::ptrdiff_t destinationStride) const;

    // With 16 fraction bits: luma's scale, chroma's weights into each channel.
    struct Weights {
        int luma;
        int redFromCr;
        int greenFromCb;
        int greenFromCr;
        int blueFromCb;
        int lumaOffset;
        int chromaCentre;
    };

private:
    PlanarLayout m_layout;
    ByteOrder m_order;
    Weights m_weights;
};

}
