#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace platform::media {

// An untyped dictionary of the media platform (buffer attributes, attachments):
// string keys, values of any type. Numbers may arrive as any arithmetic type;
// read them with `numberValue`, nested dictionaries as `Dictionary`, colour
// spaces as the graphics layer's shared colour-space pointer.
using Dictionary = std::map<std::string, std::any>;

// The value as a double when it holds a number of any arithmetic type (not bool).
std::optional<double> numberValue(const std::any& value);
std::optional<double> numberValue(const Dictionary& dictionary, const std::string& key);
// The value when it holds a bool.
std::optional<bool> boolValue(const Dictionary& dictionary, const std::string& key);

// Attribute keys, spelled as the platform spells them so that dictionaries read
// the same in every layer.
inline const std::string kCVPixelBufferPixelFormatTypeKey = "PixelFormatType";
inline const std::string kCVPixelBufferWidthKey = "Width";
inline const std::string kCVPixelBufferHeightKey = "Height";
inline const std::string kCVPixelBufferBytesPerRowAlignmentKey = "BytesPerRowAlignment";
inline const std::string kCVPixelBufferMetalCompatibilityKey = "MetalCompatibility";
inline const std::string kCVPixelBufferOpenGLCompatibilityKey = "OpenGLCompatibility";
inline const std::string kCVPixelBufferCGImageCompatibilityKey = "CGImageCompatibility";
inline const std::string kCVPixelBufferCGBitmapContextCompatibilityKey = "CGBitmapContextCompatibility";
inline const std::string kCVPixelBufferIOSurfacePropertiesKey = "IOSurfaceProperties";
inline const std::string kCVBufferPropagatedAttachmentsKey = "PropagatedAttachments";
inline const std::string kCVBufferNonPropagatedAttachmentsKey = "NonPropagatedAttachments";
inline const std::string kCVPixelBufferPoolMinimumBufferCountKey = "MinimumBufferCount";
inline const std::string kCVPixelBufferPoolMaximumBufferAgeKey = "MaximumBufferAge";

// Attachment keys of image buffers.
inline const std::string kCVImageBufferCGColorSpaceKey = "CGColorSpace";
inline const std::string kCVImageBufferColorPrimariesKey = "ColorPrimaries";
inline const std::string kCVImageBufferTransferFunctionKey = "TransferFunction";
inline const std::string kCVImageBufferYCbCrMatrixKey = "YCbCrMatrix";

}
