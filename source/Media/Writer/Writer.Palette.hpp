#pragma once

#include "Media/Configuration.hpp"
#include "Media/Writer/Writer.Session.hpp"

#include <optional>
#include <string>

namespace quillex {
class OutputFile;
}

namespace media {

// Renders the palette of the frames written into a PNG: FFmpeg's palettegen over
// every frame, one image when the input ends. Complete when the writer is finished.
class PaletteWriter final : public SessionWriter {
public:
    struct Configuration {
        media::Configuration::Size size;
        media::Configuration::Pixel pixel;
        // 4…256; none is 256.
        std::optional<std::int64_t> colorCount;

        // "Configuration(size: <w:640 h:480>, colors: 192)".
        std::string description() const;
    };

    // Throws the FFmpeg side's errors, or `WriterConfigurationError` for a colour
    // count the filter does not take.
    static std::shared_ptr<PaletteWriter> make(std::filesystem::path url, const Configuration& configuration);

    // "palettegen=stats_mode=diff:max_colors=<n>:reserve_transparent=0".
    static std::string filterDescription(std::optional<std::int64_t> colorCount);

    std::string typeName() const override { return "PaletteWriter"; }
    const Configuration& configuration() const { return m_configuration; }

    PaletteWriter(const Making& making, Parts parts, Configuration configuration, std::shared_ptr<quillex::OutputFile> outputFile);

private:
    void flush() override;

    Configuration m_configuration;
    std::shared_ptr<quillex::OutputFile> m_outputFile;
};

}
