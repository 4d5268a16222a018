#include "Persist/Document/CompositionModel.hpp"

#include "Persist/Document/Configuration.hpp"
#include "Persist/Document/NullMarker.hpp"
#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/ImageSource.hpp"
#include "Studio/Media/Image.hpp"
#include "Studio/Media/QuickTime.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/Storyline.hpp"
#include "Studio/Studio/Track.hpp"

#include <algorithm>

namespace persist::document {

using platform::foundation::Decoder;
using platform::foundation::DecodingError;
using platform::foundation::Encoder;

std::string_view rawValue(AudiovisualType type)
{
    return type == AudiovisualType::quickTime ? "quickTime" : "image";
}

std::optional<AudiovisualType> audiovisualTypeFromRawValue(std::string_view rawValue)
{
    if (rawValue == "quickTime")
        return AudiovisualType::quickTime;
    if (rawValue == "image")
        return AudiovisualType::image;
    return std::nullopt;
}

std::optional<AudiovisualType> audiovisualType(const studio::Audiovisual& audiovisual)
{
    if (dynamic_cast<const studio::QuickTime*>(&audiovisual))
        return AudiovisualType::quickTime;
    if (dynamic_cast<const studio::Image*>(&audiovisual))
        return AudiovisualType::image;
    return std::nullopt;
}

AudiovisualModel AudiovisualModel::make(const studio::Audiovisual& audiovisual, std::string filename)
{
    return AudiovisualModel { std::move(filename), audiovisual.duration(), audiovisualType(audiovisual) };
}

void AudiovisualModel::encode(Encoder& encoder) const
{
    auto& keyed = encoder.keyed();
    keyed.encode("filename", filename);
    keyed.encode("duration", duration);
    if (type)
        keyed.encode("type", std::string(rawValue(*type)));
}

AudiovisualModel AudiovisualModel::decode(Decoder& decoder)
{
    auto& keyed = decoder.keyed();
    AudiovisualModel model { keyed.decode<std::string>("filename"), keyed.decode<double>("duration"), std::nullopt };
    if (auto text = keyed.decodeIfPresent<std::string>("type")) {
        model.type = audiovisualTypeFromRawValue(*text);
        if (!model.type)
            throw DecodingError::dataCorrupted(platform::foundation::detail::appending(keyed.codingPath(), "type"),
                "Cannot initialize AudiovisualType from invalid String value " + *text);
    }
    return model;
}

std::shared_ptr<studio::Audiovisual> audiovisual(AudiovisualType type, const AudiovisualModel& model, const std::filesystem::path& url)
{
    if (type == AudiovisualType::quickTime)
        return studio::QuickTime::make(url);
    auto image = platform::graphics::ImageSource::loadImage(url);
    if (!image || image->isEmpty())
        return nullptr;
    return studio::Image::make(platform::graphics::CIImage::withImage(std::move(image)), model.duration);
}

TrackModel TrackModel::make(const std::shared_ptr<studio::Track>& track, std::int64_t audiovisual)
{
    auto transform = track->transform();
    return TrackModel { audiovisual, track->time().start(), track->container()->trim(), transform.time().scale, transform.image().crop };
}

void TrackModel::encode(Encoder& encoder) const
{
    auto& keyed = encoder.keyed();
    keyed.encode("audiovisual", audiovisual);
    keyed.encode("offset", offset);
    keyed.encode("trim", trim);
    keyed.encode("timeScale", timeScale);
    if (imageCrop) {
        keyed.encode("imageCrop", std::vector<std::vector<double>> {
            { imageCrop->origin.x, imageCrop->origin.y }, { imageCrop->size.width, imageCrop->size.height } });
    }
}

TrackModel TrackModel::decode(Decoder& decoder)
{
    auto& keyed = decoder.keyed();
    TrackModel model;
    model.audiovisual = keyed.decode<std::int64_t>("audiovisual");
    model.offset = keyed.decode<double>("offset");
    model.trim = keyed.decode<studio::Trim>("trim");
    model.timeScale = keyed.decode<double>("timeScale");
    if (auto crop = keyed.decodeIfPresent<std::vector<std::vector<double>>>("imageCrop")) {
        if (crop->size() != 2 || (*crop)[0].size() != 2 || (*crop)[1].size() != 2)
            throw DecodingError::dataCorrupted(platform::foundation::detail::appending(keyed.codingPath(), "imageCrop"),
                "A rectangle is [[x, y], [width, height]].");
        model.imageCrop = petrin::Rect::make((*crop)[0][0], (*crop)[0][1], (*crop)[1][0], (*crop)[1][1]);
    }
    return model;
}

StorylineModel StorylineModel::make(const studio::Storyline& storyline)
{
    StorylineModel model;
    for (auto& track : storyline.tracks()) {
        std::int64_t position = 0;
        if (auto composition = track->composition()) {
            auto tracks = composition->tracks();
            auto found = std::find(tracks.begin(), tracks.end(), track);
            if (found != tracks.end())
                position = found - tracks.begin();
        }
        model.tracks.push_back(position);
    }
    return model;
}

void StorylineModel::encode(Encoder& encoder) const
{
    encoder.keyed().encode("tracks", tracks);
}

StorylineModel StorylineModel::decode(Decoder& decoder)
{
    return StorylineModel { decoder.keyed().decode<std::vector<std::int64_t>>("tracks") };
}

void CompositionModel::encode(Encoder& encoder) const
{
    auto& keyed = encoder.keyed();
    keyed.encode("version", std::string(documentVersion));
    keyed.encode("size", size);
    keyed.encode("frameRate", frameRate);
    keyed.encode("audiovisuals", audiovisuals);
    keyed.encode("tracks", tracks);
    keyed.encode("storylines", storylines);
    encodeOrNil(keyed, "mainStoryline", mainStoryline);
}

CompositionModel CompositionModel::decode(Decoder& decoder)
{
    auto& keyed = decoder.keyed();
    CompositionModel model;
    model.size = keyed.decode<studio::Size>("size");
    model.frameRate = keyed.decode<double>("frameRate");
    model.audiovisuals = keyed.decode<std::vector<AudiovisualModel>>("audiovisuals");
    model.tracks = keyed.decode<std::vector<TrackModel>>("tracks");
    model.storylines = keyed.decode<std::vector<StorylineModel>>("storylines");
    model.mainStoryline = decodeOrNil<std::int64_t>(keyed, "mainStoryline");
    return model;
}

}
