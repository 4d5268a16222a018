#include "Media/Writer/Writer.Asset.hpp"

#include "Media/Media.hpp"

#include "Platform/Media/EncoderQuery.hpp"
#include "Platform/Media/VideoSettings.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace media {

namespace pm = platform::media;

namespace {

// The compression-property key asking ProRes encoders for real-time encoding.
const std::string AVVideoRealTimeKey = "RealTime";

std::string valueText(const std::any& value)
{
    if (auto flag = std::any_cast<bool>(&value))
        return *flag ? "true" : "false";
    if (auto text = std::any_cast<std::string>(&value))
        return *text;
    if (auto number = pm::numberValue(value)) {
        char digits[64];
        auto result = std::to_chars(digits, digits + sizeof digits, *number);
        return std::string(digits, result.ptr);
    }
    return "?";
}

std::int32_t clampedSide(std::int64_t side)
{
    return std::int32_t(std::clamp<std::int64_t>(side, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}

std::uint32_t AssetWriter::fourCharCode(const std::string& rawValue)
{
    std::uint32_t code = 0;
    for (unsigned char byte : rawValue)
        code = (code << 8) + byte;
    return code;
}

AssetWriter::Dictionary AssetWriter::outputSettings(const Configuration& configuration)
{
    return {
        {pm::AVVideoCodecKey, configuration.codec.rawValue},
        {pm::AVVideoWidthKey, configuration.size.width},
        {pm::AVVideoHeightKey, configuration.size.height},
        {pm::AVVideoCompressionPropertiesKey, compressionProperties(configuration)},
        {pm::AVVideoColorPropertiesKey, colorProperties(configuration)},
    };
}

AssetWriter::Dictionary AssetWriter::compressionProperties(const Configuration& configuration)
{
    Dictionary properties;
    const auto& codec = configuration.codec;
    if (codec == CodecType::h264()) {
        properties = {{pm::AVVideoAllowFrameReorderingKey, true}, {pm::AVVideoQualityKey, 0.875}};
    } else if (codec == CodecType::hevc()) {
        properties = {{pm::AVVideoAllowFrameReorderingKey, true}, {pm::AVVideoQualityKey, 0.875},
            {"SoftMaxQuantizationParameter", std::int64_t(1)}, {"SoftMinQuantizationParameter", std::int64_t(1)}};
    } else if (codec == CodecType::appleProRes422() || codec == CodecType::appleProRes4444()) {
        properties = {{AVVideoRealTimeKey, true}};
    }
    return sanitizeCompressionProperties(configuration, properties);
}

AssetWriter::Dictionary AssetWriter::colorProperties(const Configuration&)
{
    // BT.709 primaries: what X11 shows is sRGB, and a P3 tag would make players oversaturate it.
    return {
        {pm::AVVideoColorPrimariesKey, pm::AVVideoColorPrimaries_ITU_R_709_2},
        {pm::AVVideoTransferFunctionKey, pm::AVVideoTransferFunction_ITU_R_709_2},
        {pm::AVVideoYCbCrMatrixKey, pm::AVVideoYCbCrMatrix_ITU_R_709_2},
    };
}

AssetWriter::Dictionary AssetWriter::sanitizeCompressionProperties(const Configuration& configuration, const Dictionary& properties)
{
    const std::string& codec = configuration.codec.rawValue;
    const auto result = pm::EncoderQuery::supportedProperties(clampedSide(configuration.size.width),
        clampedSide(configuration.size.height), fourCharCode(codec));
    if (result.status == pm::kVTCouldNotFindVideoEncoderErr)
        throw Error::unavailableEncoder();
    if (result.status != 0)
        throw Error::cannotSanitizeEncoderProperties(
            "Failed copying supported properties for " + codec + "-type encoder with error code: " + std::to_string(result.status));
    Dictionary sanitized;
    for (const auto& [key, value] : properties) {
        if (std::find(result.supportedProperties.begin(), result.supportedProperties.end(), key) != result.supportedProperties.end()) {
            sanitized.emplace(key, value);
            continue;
        }
        logInfo([&] { return codec + "-type encoder doesn't support " + key + " property (" + valueText(value) + ") on this hardware, removing it…"; });
    }
    return sanitized;
}

bool AssetWriter::isCodecAvailable(const Configuration& configuration)
{
    const auto result = pm::EncoderQuery::supportedProperties(clampedSide(configuration.size.width),
        clampedSide(configuration.size.height), fourCharCode(configuration.codec.rawValue));
    // A failed query means the encoder cannot be used here: picking it would fail every write.
    if (result.status != 0)
        return false;
    return std::find(result.supportedProperties.begin(), result.supportedProperties.end(), pm::AVVideoQualityKey)
        != result.supportedProperties.end();
}

}
