#pragma once

#include "Media/Reader/GIFAsset.hpp"
#include "Media/Reader/GIFReader.Frames.hpp"

#include <memory>

namespace media {

struct GIFOutputTag {
    static constexpr const char* domain = "Media.GIFOutput.Error";
    static constexpr const char* readerName = "GIFReader";
};

// The output of a GIF reader; its error is `GIFOutput::Error::exceededReadAttempts(count:)`.
using GIFOutput = frames::FrameOutput<GIFAsset, GIFOutputTag>;

// A reader over a GIF asset: every frame once, in order, as a 32ARGB sample at the
// sum of the display times before it. Several readers may share one asset; each
// keeps its own counters. Threads: as `Reader`.
class GIFReader final : public frames::FrameReader<GIFAsset, GIFOutputTag> {
public:
    // Throws the pixel-buffer pool's error when no pool can be made.
    static std::shared_ptr<GIFReader> make(std::shared_ptr<GIFAsset> asset);

private:
    friend class frames::FrameReader<GIFAsset, GIFOutputTag>;
    using FrameReader::FrameReader;
};

}
