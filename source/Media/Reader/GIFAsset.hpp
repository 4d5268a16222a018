#pragma once

#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Graphics/Geometry.hpp"
#include "Sturdel/Error.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace platform::graphics {
class GIFSource;
}

namespace media {

// An animated GIF opened for reading: its frame count, each frame's display time,
// the total duration and the pixel size; frames are decoded on request. The whole
// file stays in memory. Threads: any; decoding is serialised by the GIF source.
class GIFAsset {
public:
    class Error final : public sturdel::Error {
    public:
        enum class Kind { cannotReadImage, cannotCreateSource, cannotReadProperties };
        static Error cannotReadImage(std::size_t index) { return Error(Kind::cannotReadImage, index); }
        static Error cannotCreateSource() { return Error(Kind::cannotCreateSource, 0); }
        static Error cannotReadProperties() { return Error(Kind::cannotReadProperties, 0); }
        Kind kind() const { return m_kind; }
        std::size_t index() const { return m_index; }
        std::string description() const override;
        std::string domain() const override { return "Media.GIFAsset.Error"; }
        std::int64_t code() const override { return std::int64_t(m_kind); }
        friend bool operator==(const Error& a, const Error& b) { return a.m_kind == b.m_kind && a.m_index == b.m_index; }

    private:
        Error(Kind kind, std::size_t index) : m_kind(kind), m_index(index) { }
        Kind m_kind;
        std::size_t m_index;
    };

    // No real GIF comes near these; a tiny file may claim them, and its cost must
    // follow its data, not its header.
    static constexpr std::int64_t maximumCanvasPixels = std::int64_t(1) << 25;
    // Decoded bytes (frames × canvas × 4) one read of the asset may cost.
    static constexpr std::int64_t decodedBytesBudget = std::int64_t(1) << 30;

    // Reads the file; a reading failure is thrown as the file system reports it, a file
    // over 512 MiB or no GIF as `cannotCreateSource`, a screen without a usable size
    // (empty, over 16384 px a side or `maximumCanvasPixels`) as `cannotReadProperties`,
    // a file cut before its first complete image as `cannotReadImage(index: 0)`.
    // A file cut inside a later image keeps that image in its count: reading it fails.
    static std::shared_ptr<GIFAsset> make(const std::filesystem::path& url);

    // Frame `index` as shown; `cannotReadImage(index)` when it cannot be decoded, when
    // the file was cut inside it, or when it lies past the decoded-bytes budget
    // (checked before anything is decoded).
    platform::graphics::CIImage image(std::size_t index) const;
    // The display time of frame `index` (< imageCount()).
    double duration(std::size_t index) const { return m_imageDurations.at(index); }

    const std::vector<double>& imageDurations() const { return m_imageDurations; }
    std::size_t imageCount() const { return m_imageCount; }
    double duration() const { return m_duration; }
    platform::graphics::Size size() const { return m_size; }

    // The display time of a frame from its GIF properties: the unclamped delay when
    // above 0, else the delay (0 included), else 0.02 s.
    static double displayTime(const platform::graphics::GIFSource& source, std::size_t index);

private:
    GIFAsset(std::shared_ptr<platform::graphics::GIFSource> source, std::vector<double> imageDurations, double duration,
        platform::graphics::Size size);

    // Frames from this index on are past the decoded-bytes budget.
    std::size_t m_budgetedImageCount = 0;

    std::shared_ptr<platform::graphics::GIFSource> m_source;
    std::vector<double> m_imageDurations;
    std::size_t m_imageCount;
    double m_duration;
    platform::graphics::Size m_size;
};

}
