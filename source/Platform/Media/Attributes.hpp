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
// the same in every layer. Plain arrays: nothing to destroy at exit while a pool
// thread still reads them.
inline constexpr char kCVPixelBufferPixelFormatTypeKey[] = "PixelFormatType";
inline constexpr char kCVPixelBufferWidthKey[] = "Width";
inline constexpr char kCVPixelBufferHeightKey[] = "Height";
inline constexpr char kCVPixelBufferBytesPerRowAlignmentKey[] = "BytesPerRowAlignment";
inline constexpr char kCVPixelBufferMetalCompatibilityKey[] = "MetalCompatibility";
inline constexpr char kCVPixelBufferOpenGLCompatibilityKey[] = "OpenGLCompatibility";
inline constexpr char kCVPixelBufferCGImageCompatibilityKey[] = "CGImageCompatibility";
inline constexpr char kCVPixelBufferCGBitmapContextCompatibilityKey[] = "CGBitmapContextCompatibility";
inline constexpr char kCVPixelBufferIOSurfacePropertiesKey[] = "IOSurfaceProperties";
inline constexpr char kCVBufferPropagatedAttachmentsKey[] = "PropagatedAttachments";
inline constexpr char kCVBufferNonPropagatedAttachmentsKey[] = "NonPropagatedAttachments";
inline constexpr char kCVPixelBufferPoolMinimumBufferCountKey[] = "MinimumBufferCount";
inline constexpr char kCVPixelBufferPoolMaximumBufferAgeKey[] = "MaximumBufferAge";
// Our own: true when whoever takes a fresh buffer writes every one of its pixels
// before anything reads them (a decoder converting whole pictures), so its pixels
// are not cleared first; the bytes past each row's pixels and past the last row
// still are.
inline constexpr char kPixelBufferPixelsWrittenWholeKey[] = "PixelsWrittenWhole";

// Attachment keys of image buffers.
inline constexpr char kCVImageBufferCGColorSpaceKey[] = "CGColorSpace";
inline constexpr char kCVImageBufferColorPrimariesKey[] = "ColorPrimaries";
inline constexpr char kCVImageBufferTransferFunctionKey[] = "TransferFunction";
inline constexpr char kCVImageBufferYCbCrMatrixKey[] = "YCbCrMatrix";

}
