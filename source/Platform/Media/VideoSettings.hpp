#pragma once

#include <string>

namespace platform::media {

// Keys and values of a video writer input's output settings, spelled as the
// platform spells them so that settings dictionaries read the same in every layer.
inline constexpr char AVMediaTypeVideo[] = "vide";

inline constexpr char AVFileTypeQuickTimeMovie[] = "com.apple.quicktime-movie";
inline constexpr char AVFileTypeMPEG4[] = "public.mpeg-4";

inline constexpr char AVVideoCodecKey[] = "AVVideoCodecKey";
inline constexpr char AVVideoWidthKey[] = "AVVideoWidthKey";
inline constexpr char AVVideoHeightKey[] = "AVVideoHeightKey";
inline constexpr char AVVideoCompressionPropertiesKey[] = "AVVideoCompressionPropertiesKey";
inline constexpr char AVVideoColorPropertiesKey[] = "AVVideoColorPropertiesKey";

// Compression properties (the encoder's own property names).
inline constexpr char AVVideoAllowFrameReorderingKey[] = "AllowFrameReordering";
inline constexpr char AVVideoQualityKey[] = "Quality";

// Colour properties and their values.
inline constexpr char AVVideoColorPrimariesKey[] = "ColorPrimaries";
inline constexpr char AVVideoTransferFunctionKey[] = "TransferFunction";
inline constexpr char AVVideoYCbCrMatrixKey[] = "YCbCrMatrix";
inline constexpr char AVVideoColorPrimaries_ITU_R_709_2[] = "ITU_R_709_2";
inline constexpr char AVVideoColorPrimaries_P3_D65[] = "P3_D65";
inline constexpr char AVVideoTransferFunction_ITU_R_709_2[] = "ITU_R_709_2";
inline constexpr char AVVideoYCbCrMatrix_ITU_R_709_2[] = "ITU_R_709_2";

// Codec types (raw values).
inline constexpr char AVVideoCodecTypeH264[] = "avc1";
inline constexpr char AVVideoCodecTypeHEVC[] = "hvc1";
inline constexpr char AVVideoCodecTypeAppleProRes422[] = "apcn";
inline constexpr char AVVideoCodecTypeAppleProRes4444[] = "ap4h";

}
