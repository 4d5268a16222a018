#pragma once

#include "AssetFixture.hpp"

#include "Platform/Media/Asset.hpp"

#include <filesystem>
#include <memory>

namespace segmentFixture {

// Movies A and B: 64×48, 10 fps, 2 s; frame k is flat red (A) or blue (B) 20·k.
inline std::filesystem::path movieA()
{
    return assetFixture::movie("segments-a.mov", { "-f", "lavfi", "-i", "color=black:size=64x48:rate=10:duration=2,format=gbrp,geq=r='mod(20*N,256)':g='0':b='0'", "-c:v", "libx264" });
}

inline std::filesystem::path movieB()
{
    return assetFixture::movie("segments-b.mov", { "-f", "lavfi", "-i", "color=black:size=64x48:rate=10:duration=2,format=gbrp,geq=r='0':g='0':b='mod(20*N,256)'", "-c:v", "libx264" });
}

inline platform::media::MediaTime seconds(double value)
{
    return platform::media::MediaTime::makeWithSeconds(value, 600);
}

inline platform::media::MediaTimeRange range(double start, double end)
{
    return platform::media::MediaTimeRange::fromTo(seconds(start), seconds(end));
}

inline std::shared_ptr<platform::media::AssetTrack> videoTrack(const std::filesystem::path& path)
{
    auto tracks = platform::media::URLAsset::make(path)->tracksWithMediaType(platform::media::MediaType::video);
    return tracks.empty() ? nullptr : tracks.front();
}

}
