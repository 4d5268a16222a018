#pragma once

#include "Media/Writer/Writer.GIF.hpp"
#include "Media/Writer/Writer.Session.hpp"

#include "Platform/Media/MediaTime.hpp"
#include "Sturdel/Atomic.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace quillex {
class InputFile;
class OutputFile;
}

namespace media {

// Writes an animated GIF through FFmpeg: paletteuse against a palette file (one
// palette for the whole GIF) or against palettes palettegen makes frame by frame,
// the GIF encoder and muxer with the loop count and final delay of the settings.
// Takes at most one frame per centisecond.
class FFmpegGIFWriter final : public SessionWriter {
public:
    // Throws the FFmpeg side's errors, or `WriterConfigurationError` for a colour
    // count or Bayer scale the filters do not take. A failed construction leaves no file.
    static std::shared_ptr<FFmpegGIFWriter> make(std::filesystem::path url, std::optional<std::filesystem::path> palette,
        const GIFWriter::Configuration& configuration);

    // The graph description, with or without a palette file.
    static std::string filterDescription(bool withPalette, const media::Configuration::GIF& gif);
    // The muxer's "loop" and "final_delay".
    static std::int64_t loopOption(std::int64_t repeatCount);
    static std::int64_t finalDelayOption(double repeatPause);

    std::string typeName() const override { return "FFmpegGIFWriter"; }
    const std::filesystem::path& outputURL() const { return url(); }
    const std::optional<std::filesystem::path>& paletteURL() const { return m_paletteURL; }
    const GIFWriter::Configuration& configuration() const { return m_configuration; }

    // Drops a sample inside a centisecond already written, then writes as `Writer` does.
    bool write(const SampleBufferPtr& sample) override;

    struct Files;
    FFmpegGIFWriter(const Making& making, Parts parts, std::optional<std::filesystem::path> paletteURL, GIFWriter::Configuration configuration,
        std::shared_ptr<quillex::InputFile> paletteFile, std::shared_ptr<quillex::OutputFile> outputFile);

private:
    void flush() override;

    std::optional<std::filesystem::path> m_paletteURL;
    GIFWriter::Configuration m_configuration;
    std::shared_ptr<quillex::InputFile> m_paletteFile;
    std::shared_ptr<quillex::OutputFile> m_outputFile;
    sturdel::Atomic<std::optional<platform::media::MediaTime>> m_pts {std::nullopt};
};

}
