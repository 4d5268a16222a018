#pragma once

#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Graphics/Geometry.hpp"
#include "Sturdel/Error.hpp"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace media {

// An ordered list of still-image files read as frames of one fixed display time.
// Only the paths are kept: each image is loaded from its file when asked for.
// Immutable after opening; any thread.
class ImageSetAsset {
public:
    class Error final : public sturdel::Error {
    public:
        enum class Kind { cannotReadImage, cannotCreateSource };
        static Error cannotReadImage(std::size_t index) { return Error(Kind::cannotReadImage, index); }
        static Error cannotCreateSource() { return Error(Kind::cannotCreateSource, 0); }
        Kind kind() const { return m_kind; }
        std::size_t index() const { return m_index; }
        std::string description() const override;
        std::string domain() const override { return "Media.ImageSetAsset.Error"; }
        std::int64_t code() const override { return std::int64_t(m_kind); }
        friend bool operator==(const Error& a, const Error& b) { return a.m_kind == b.m_kind && a.m_index == b.m_index; }

    private:
        Error(Kind kind, std::size_t index) : m_kind(kind), m_index(index) { }
        Kind m_kind;
        std::size_t m_index;
    };

    static constexpr double defaultFrameDuration = 0.08;

    // An empty list is `cannotCreateSource`; a first file that gives no image (or one
    // over the size limits) is `cannotReadImage(0)`. Later files are not opened here.
    static std::shared_ptr<ImageSetAsset> make(std::vector<std::filesystem::path> urls, std::optional<double> frameDuration = std::nullopt);

    // Image `index` loaded from its file again; `cannotReadImage(index)` when out of
    // range or when the file gives no image.
    platform::graphics::CIImage image(std::size_t index) const;
    double duration(std::size_t) const { return m_imageDuration; }

    const std::vector<std::filesystem::path>& urls() const { return m_urls; }
    std::size_t imageCount() const { return m_imageCount; }
    double imageDuration() const { return m_imageDuration; }
    platform::graphics::Size size() const { return m_size; }

private:
    ImageSetAsset(std::vector<std::filesystem::path> urls, double imageDuration, platform::graphics::Size size);

    std::vector<std::filesystem::path> m_urls;
    std::size_t m_imageCount;
    double m_imageDuration;
    platform::graphics::Size m_size;
};

}
