#pragma once

#include "Studio/Renderer/Renderer.hpp"
#include "Studio/Renderer/RendererRequest.hpp"

#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Support/Process.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace movieFixture {

// A movie made once per build by the ffmpeg CLI, shared by every test process:
// written under a private name, then renamed into place.
inline std::filesystem::path movie(const std::string& name, const std::vector<std::string>& options)
{
    const auto folder = std::filesystem::path(TAVRO_BINARY_DIR) / "test-fixtures" / "Studio";
    const auto path = folder / name;
    if (std::filesystem::exists(path))
        return path;
    std::filesystem::create_directories(folder);
    const auto partial = folder / (name + ".part-" + std::to_string(::getpid()) + std::filesystem::path(name).extension().string());
    auto arguments = options;
    arguments.push_back(partial.string());
    if (!support::ffmpeg(arguments))
        return {};
    std::filesystem::rename(partial, path);
    return path;
}

// 3 s of 64×48 at 10 fps; frame k is flat with red 20·k (mod 256), green 128, blue 0.
inline const std::string colourIndexed = "color=black:size=64x48:rate=10:duration=3,format=gbrp,geq=r='mod(20*N,256)':g='128':b='0'";

inline std::filesystem::path colourIndexedH264()
{
    return movie("indexed-h264.mov", { "-f", "lavfi", "-i", colourIndexed, "-c:v", "libx264", "-pix_fmt", "yuv444p", "-qp", "0", "-g", "30", "-bf", "2" });
}

inline std::filesystem::path colourIndexedProRes()
{
    return movie("indexed-prores.mov", { "-f", "lavfi", "-i", colourIndexed, "-c:v", "prores_aw", "-profile:v", "2", "-pix_fmt", "yuv422p10le" });
}

inline std::filesystem::path withDensity(const std::string& name, const std::string& json)
{
    std::vector<std::string> options = { "-f", "lavfi", "-i", "color=gray:size=128x80:rate=10:duration=0.5", "-c:v", "libx264", "-movflags", "use_metadata_tags" };
    if (!json.empty()) {
        options.push_back("-metadata");
        options.push_back("com.apple.quicktime.pixeldensity=" + json);
    }
    return movie(name, options);
}

// The renderer's frame at `time` drawn into a 32ARGB buffer; null when it draws nothing there.
inline std::shared_ptr<platform::media::PixelBuffer> renderedFrame(studio::Renderer& renderer, double time)
{
    auto request = renderer.render(time);
    request->wait();
    auto render = request->render();
    if (!render)
        return nullptr;
    std::shared_ptr<platform::media::PixelBuffer> buffer;
    const auto extent = render->image.extent();
    platform::media::PixelBuffer::create(std::int64_t(extent.size.width), std::int64_t(extent.size.height), platform::media::kCVPixelFormatType_32ARGB,
        nullptr, buffer);
    platform::graphics::ImageContext::make()->render(render->image, *buffer);
    return buffer;
}

// Red, green and blue of the middle pixel of a 32ARGB buffer.
inline std::array<int, 3> middlePixel(const platform::media::PixelBuffer& buffer)
{
    const auto* p = static_cast<const std::uint8_t*>(buffer.baseAddress()) + (buffer.height() / 2) * buffer.bytesPerRow() + (buffer.width() / 2) * 4;
    return {p[1], p[2], p[3]};
}

}
