#pragma once

#include "Media/Reader/GIFReader.Frames.hpp"
#include "Media/Reader/ImageSetAsset.hpp"

#include <memory>

namespace media {

struct ImageSetOutputTag {
    static constexpr const char* domain = "Media.ImageSetOutput.Error";
    static constexpr const char* readerName = "ImageSetReader";
};

// The output of an image-set reader; its error is `ImageSetOutput::Error::exceededReadAttempts(count:)`.
using ImageSetOutput = frames::FrameOutput<ImageSetAsset, ImageSetOutputTag>;

// A reader over an image set: every image once, in list order, as a 32ARGB sample of
// image 0's size (a smaller image at the bottom-left, a larger one cut), frame i at
// i display times. Threads: as `Reader`.
class ImageSetReader final : public frames::FrameReader<ImageSetAsset, ImageSetOutputTag> {
public:
    // Throws the pixel-buffer pool's error when no pool can be made.
    static std::shared_ptr<ImageSetReader> make(std::shared_ptr<ImageSetAsset> asset);

private:
    friend class frames::FrameReader<ImageSetAsset, ImageSetOutputTag>;
    using FrameReader::FrameReader;
};

}
