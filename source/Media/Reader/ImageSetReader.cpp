#include "Media/Reader/ImageSetReader.hpp"

namespace media {

std::shared_ptr<ImageSetReader> ImageSetReader::make(std::shared_ptr<ImageSetAsset> asset)
{
    auto readerInfo = ReaderSourceInfo::make(
        platform::media::MediaTime::makeWithSeconds(asset->imageDuration() * double(asset->imageCount()), 600));
    auto outputInfo = OutputSourceInfo::make(asset->size(), std::nullopt);
    return build<ImageSetReader>(std::move(asset), std::move(readerInfo), std::move(outputInfo));
}

}
