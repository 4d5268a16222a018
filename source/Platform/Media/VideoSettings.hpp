#pragma once

#include <string>

namespace platform::media {

// Keys and values of a video writer input's output settings, spelled as the
// platform spells them so that settings dictionaries read the same in every layer.
inline const std::string AVMediaTypeVideo = "vide";

inline const std::string AVFileTypeQuickTimeMovie = "com.apple.quicktime-movie";
inline const std::string AVFileTypeMPEG4 = "public.mpeg-4";

inline const std::string AVVideoCodecKey = "AVVideoCodecKey";
inline const std::string AVVideoWidthKey = "AVVideoWidthKey";
inline const std::string AVVideoHeightKey = "AVVideoHeightKey";
inline const std::string AVVideoCompressionPropertiesKey = "AVVideoCompressionPropertiesKey";
inline const std::string AVVideoColorPropertiesKey = "AVVideoColorPropertiesKey";

// Compression properties (the encoder's own property names).
inline const std::string AVVideoAllowFrameReorderingKey = "AllowFrameReordering";
inline const std::string AVVideoQualityKey = "Quality";

// Colour properties and their values.
inline const std::string AVVideoColorPrimariesKey = "ColorPrimaries";
inline const std::string AVVideoTransferFunctionKey = "TransferFunction";
inline const std::string AVVideoYCbCrMatrixKey = "YCbCrMatrix";
inline const std::string AVVideoColorPrimaries_ITU_R_709_2 = "ITU_R_709_2";
inline const std::string AVVideoColorPrimaries_P3_D65 = "P3_D65";
inline const std::string AVVideoTransferFunction_ITU_R_709_2 = "ITU_R_709_2";
inline const std::string AVVideoYCbCrMatrix_ITU_R_709_2 = "ITU_R_709_2";

// Codec types (raw values).
inline const std::string AVVideoCodecTypeH264 = "avc1";
inline const std::string AVVideoCodecTypeHEVC = "hvc1";
inline const std::string AVVideoCodecTypeAppleProRes422 = "apcn";
inline const std::string AVVideoCodecTypeAppleProRes4444 = "ap4h";

}
