#include "Media/Reader/GIFReader.hpp"

namespace media {

std::shared_ptr<GIFReader> GIFReader::make(std::shared_ptr<GIFAsset> asset)
{
    auto readerInfo = ReaderSourceInfo::make(platform::media::MediaTime::makeWithSeconds(asset->duration(), 600));
    auto outputInfo = OutputSourceInfo::make(asset->size(), std::nullopt);
    return build<GIFReader>(std::move(asset), std::move(readerInfo), std::move(outputInfo));
}

}
