#pragma once

#include "Studio/Output/Compositor.hpp"
#include "Studio/Studio/Composition.hpp"

#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/SampleBuffer.hpp"
#include "Platform/Media/VideoCompositionSession.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace exportFixture {

// The frames a composition plays, read through a compositor session as exports read
// them (32ARGB); none when the composition holds no platform track.
inline std::vector<std::shared_ptr<platform::media::PixelBuffer>> frames(const studio::Composition& composition)
{
    auto primitive = composition.primitive();
    auto asset = primitive.asset();
    if (asset->tracks().empty())
        return {};
    auto reader = platform::media::AssetReader::make(asset);
    auto output = platform::media::AssetReaderVideoCompositionOutput::make(asset->tracks(), studio::VideoCompositor::pixelBufferAttributes());
    output->setVideoComposition(platform::media::VideoCompositionSession::make(asset, primitive.video()));
    reader->addOutput(output);
    EXPECT_TRUE(reader->startReading());
    std::vector<std::shared_ptr<platform::media::PixelBuffer>> frames;
    while (auto sample = output->copyNextSampleBuffer())
        frames.push_back(sample->imageBuffer());
    EXPECT_EQ(reader->status(), platform::media::AssetReader::Status::completed);
    return frames;
}

}
