#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace platform::graphics {

class Image;

// Limits applied to pictures read from files, before anything is allocated for them.
struct ImageLimits {
    static constexpr std::int64_t maximumSide = 16384;
    static constexpr std::int64_t maximumPixelCount = std::int64_t(1) << 27;
    static constexpr std::uintmax_t maximumFileSize = std::uintmax_t(512) << 20;

    static bool allows(std::int64_t width, std::int64_t height)
    {
        return width > 0 && height > 0 && width <= maximumSide && height <= maximumSide && width * height <= maximumPixelCount;
    }
};

using ImageData = std::shared_ptr<const std::vector<std::uint8_t>>;

// The whole file in memory; nothing when it cannot be read or is larger than the limit.
std::optional<ImageData> readImageFile(const std::filesystem::path& path);

// Decodes the pictures of an image file held in memory with FFmpeg, one after the
// other, as premultiplied 32ARGB sRGB images. Only the named demuxers and decoders
// are allowed to touch the bytes. Not thread-safe: one user at a time.
class ImageDecoder {
public:
    struct Whitelist {
        // Demuxer to use without probing (nullptr: probe among `formats`).
        const char* forcedFormat = nullptr;
        const char* formats = nullptr;
        const char* codecs = nullptr;
    };

    // Nothing when FFmpeg finds no picture stream it may decode.
    static std::unique_ptr<ImageDecoder> open(ImageData data, const Whitelist& whitelist);
    ~ImageDecoder();
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    // The next picture; nothing at the end, on a decoding error, or for a picture
    // over the size limits.
    std::shared_ptr<const Image> nextImage();
    // Pictures handed out so far.
    std::size_t decodedCount() const { return m_decodedCount; }

    struct State;

private:
    explicit ImageDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
    std::size_t m_decodedCount = 0;
};

}
