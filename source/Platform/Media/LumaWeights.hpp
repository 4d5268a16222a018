#pragma once

// Private to the platform media library's sources: the Y'CbCr matrices as the
// shares of red and blue in luma (green takes the rest). Both directions of the
// row conversions derive their fixed-point weights from these.

namespace platform::media::detail {

struct LumaWeights {
    double red;
    double blue;
    constexpr double green() const { return 1 - red - blue; }
};

inline constexpr LumaWeights bt709 {0.2126, 0.0722};
inline constexpr LumaWeights bt601 {0.299, 0.114};
inline constexpr LumaWeights bt2020 {0.2627, 0.0593};

}
