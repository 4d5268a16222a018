#include "Platform/Media/Asset.hpp"

#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/Attributes.hpp"
#include "Platform/Media/InputFile.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace platform::media {

namespace {

// FFmpeg keeps a tag's first character in its low byte; the platform's codes have it
// in the high one. A stream without a tag gets its codec's usual QuickTime code.
std::uint32_t codecType(const AVCodecParameters& parameters)
{
    auto fourCC = [](const char* code) {
        return std::uint32_t(std::uint8_t(code[0])) << 24 | std::uint32_t(std::uint8_t(code[1])) << 16
            | std::uint32_t(std::uint8_t(code[2])) << 8 | std::uint32_t(std::uint8_t(code[3]));
    };
    if (auto tag = parameters.codec_tag) {
        return (tag & 0xFF) << 24 | ((tag >> 8) & 0xFF) << 16 | ((tag >> 16) & 0xFF) << 8 | ((tag >> 24) & 0xFF);
    }
    switch (parameters.codec_id) {
    case AV_CODEC_ID_H264:
        return fourCC("avc1");
    case AV_CODEC_ID_HEVC:
        return fourCC("hvc1");
    case AV_CODEC_ID_PRORES:
        switch (parameters.profile) {
        case 0:
            return fourCC("apco");
        case 1:
            return fourCC("apcs");
        case 3:
            return fourCC("apch");
        case 4:
            return fourCC("ap4h");
        default:
            return fourCC("apcn");
        }
    default:
        return 0;
    }
}

}

namespace {

std::string number(double value)
{
    char digits[64];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

MediaTime timeOf(std::int64_t value, AVRational base)
{
    // Stream time bases are 1/N in every demuxer we open; anything else is rescaled.
    if (base.num == 1)
        return MediaTime::make(value, base.den);
    return MediaTime::make(av_rescale_q(value, base, AVRational {1, 1000000}), 1000000);
}

MediaType typeOf(AVMediaType type)
{
    switch (type) {
    case AVMEDIA_TYPE_VIDEO:
        return MediaType::video;
    case AVMEDIA_TYPE_AUDIO:
        return MediaType::audio;
    case AVMEDIA_TYPE_SUBTITLE:
        return MediaType::subtitle;
    case AVMEDIA_TYPE_DATA:
        return MediaType::data;
    default:
        return MediaType::unknown;
    }
}

// The length of `stream` up to its first sample whose bytes lie past the file's end,
// which a fragmented recording cut by a crash lists for its last fragment; none when
// every sample lies in the file.
std::optional<std::int64_t> writtenLength(AVStream& stream, std::int64_t fileLength)
{
    const int count = avformat_index_get_entries_count(&stream);
    for (int index = 0; index < count; ++index) {
        const AVIndexEntry* entry = avformat_index_get_entry(&stream, index);
        if (entry && entry->pos + entry->size > fileLength)
            return std::max<std::int64_t>(0, entry->timestamp - (stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0));
    }
    return std::nullopt;
}

}

std::string_view mediaTypeName(MediaType type)
{
    switch (type) {
    case MediaType::video:
        return "vide";
    case MediaType::audio:
        return "soun";
    case MediaType::subtitle:
        return "sbtl";
    case MediaType::data:
        return "meta";
    case MediaType::unknown:
        break;
    }
    return "unkn";
}

std::shared_ptr<AssetTrack> AssetTrack::make(Description description)
{
    return std::shared_ptr<AssetTrack>(new AssetTrack(std::move(description)));
}

std::string AssetTrack::debugDescription() const
{
    return "<AssetTrack: trackID " + std::to_string(trackID()) + ", " + std::string(mediaTypeName(mediaType())) + ", "
        + (formatName().empty() ? std::string("none") : formatName()) + ", " + number(naturalSize().width) + "x"
        + number(naturalSize().height) + ", " + number(nominalFrameRate()) + " fps>";
}

std::vector<std::shared_ptr<AssetTrack>> Asset::tracksWithMediaType(MediaType type) const
{
    std::vector<std::shared_ptr<AssetTrack>> result;
    for (auto& track : tracks())
        if (track->mediaType() == type)
            result.push_back(track);
    return result;
}

std::optional<std::any> parsePixelDensityValue(std::string_view text)
{
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    Dictionary dictionary;
    for (auto& [key, value] : json.items()) {
        if (value.is_number())
            dictionary[key] = value.get<double>();
        else if (value.is_string())
            dictionary[key] = value.get<std::string>();
    }
    return std::any(std::move(dictionary));
}

bool URLAsset::isReadable(const std::filesystem::path& url)
{
    // Most files that are not media are told apart without asking FFmpeg.
    std::error_code error;
    if (!url.is_absolute() || !mayOpenInputFile(url) || !std::filesystem::is_regular_file(url, error))
        return false;
    try {
        auto opened = openInputFile(url, ProbeLimits { 1 << 20, 500'000 });
        if (!videoSizesWithinCaps(*opened))
            return false;
        probeStreams(*opened);
        for (unsigned index = 0; index < opened->nb_streams; ++index) {
            const AVCodecParameters* parameters = opened->streams[index]->codecpar;
            // A stream whose probe found no picture size or sample rate cannot be
            // decoded, whatever its codec (an image demuxer over a text file).
            bool const video = parameters->codec_type == AVMEDIA_TYPE_VIDEO && parameters->width > 0 && parameters->height > 0;
            bool const audio = parameters->codec_type == AVMEDIA_TYPE_AUDIO && parameters->sample_rate > 0;
            if ((video || audio) && avcodec_find_decoder(parameters->codec_id))
                return true;
        }
    } catch (...) {
    }
    return false;
}

std::shared_ptr<URLAsset> URLAsset::make(std::filesystem::path url)
{
    auto asset = std::shared_ptr<URLAsset>(new URLAsset());
    asset->m_url = url;
    std::error_code error;
    if (!url.is_absolute()) {
        asset->m_loadError = "The path is not absolute.";
        return asset;
    }
    if (!std::filesystem::is_regular_file(url, error)) {
        asset->m_loadError = "The file does not exist.";
        return asset;
    }

    FormatContextPointer opened;
    try {
        opened = openInputFile(url);
        // A stream past the size caps is described from its header alone: probing
        // would decode a picture of that size. Its reader refuses it at start. A movie
        // whose header says all is not probed either: the probe decodes a picture (a
        // whole-screen ProRes frame is most of the time from a recording's end to its
        // library item) and changes none of the facts read below.
        if (videoSizesWithinCaps(*opened) && !headerDescribesStreams(*opened))
            probeStreams(*opened);
    } catch (const AssetReaderError& error) {
        asset->m_loadError = error.reason();
        return asset;
    }
    AVFormatContext* format = opened.get();

    asset->m_formatName = format->iformat ? format->iformat->name : "";
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        asset->m_duration = MediaTime::make(format->duration, AV_TIME_BASE);

    // File-level metadata: the pixel-density fact is written there.
    std::vector<MetadataItem> fileMetadata;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(format->metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        MetadataItem item {AVMetadataKeySpaceQuickTimeMetadata, entry->key, kUTF8DataType, std::string(entry->value)};
        if (item.key == kPixelDensityMetadataKey) {
            if (auto value = parsePixelDensityValue(entry->value)) {
                item.dataType = kPixelDensityDataType;
                item.value = std::move(*value);
            }
        }
        fileMetadata.push_back(std::move(item));
    }

    const bool isQuickTime = std::string_view(format->iformat->name).find("mov") != std::string_view::npos;
    // A fragmented recording cut by a crash ends with its last whole frame, as its reader does.
    const std::int64_t fileLength = isQuickTime && isFragmentedMovie(url) ? avio_size(format->pb) : -1;
    MediaTime writtenEnd = MediaTime::zero();
    bool cutShort = false;
    for (unsigned index = 0; index < format->nb_streams; ++index) {
        AVStream* stream = format->streams[index];
        AssetTrack::Description description;
        description.trackID = stream->id > 0 ? stream->id : int(index) + 1;
        description.streamIndex = int(index);
        description.mediaType = typeOf(stream->codecpar->codec_type);
        description.formatName = avcodec_get_name(stream->codecpar->codec_id);
        description.codecType = codecType(*stream->codecpar);
        description.sourceURL = url;
        if (stream->time_base.num == 1 && stream->time_base.den > 0)
            description.naturalTimeScale = stream->time_base.den;
        if (description.mediaType == MediaType::video) {
            if (avcodec_find_decoder(stream->codecpar->codec_id))
                asset->m_hasDecodableVideo = true;
            description.naturalSize = {double(stream->codecpar->width), double(stream->codecpar->height)};
            AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
            description.nominalFrameRate = rate.num > 0 && rate.den > 0 ? float(av_q2d(rate)) : 0.0f;
            description.metadata = fileMetadata;
            std::size_t size = 0;
            if (const auto* matrix = reinterpret_cast<const std::int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
                matrix && size >= 9 * sizeof(std::int32_t)) {
                // 16.16 fixed point, in the order of the file's track header.
                auto fixed = [&](int index) { return matrix[index] / 65536.0; };
                description.preferredTransform = {fixed(0), fixed(1), fixed(3), fixed(4), fixed(6), fixed(7)};
            }
        }
        if (isQuickTime)
            description.isEnabled = (stream->disposition & AV_DISPOSITION_DEFAULT) != 0;
        const MediaTime start = stream->start_time != AV_NOPTS_VALUE ? timeOf(stream->start_time, stream->time_base) : MediaTime::zero();
        MediaTime length = stream->duration != AV_NOPTS_VALUE && stream->duration > 0 ? timeOf(stream->duration, stream->time_base)
                                                                                       : asset->m_duration;
        if (fileLength >= 0) {
            if (const auto written = writtenLength(*stream, fileLength)) {
                length = std::min(length, timeOf(*written, stream->time_base));
                cutShort = true;
            }
            writtenEnd = std::max(writtenEnd, start + length);
        }
        description.timeRange = {start, length};
        asset->m_tracks.push_back(AssetTrack::make(std::move(description)));
    }
    if (cutShort)
        asset->m_duration = std::min(asset->m_duration, writtenEnd);
    return asset;
}

bool URLAsset::isReadable() const
{
    static constexpr std::string_view movieFormats[] = {"mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm", "avi"};
    return m_loadError.empty() && m_hasDecodableVideo
        && std::find(std::begin(movieFormats), std::end(movieFormats), m_formatName) != std::end(movieFormats);
}

std::string URLAsset::debugDescription() const
{
    return "<URLAsset: " + m_url.string() + ", " + std::to_string(m_tracks.size()) + " tracks, duration " + number(m_duration.seconds())
        + " s" + (m_loadError.empty() ? std::string() : ", error: " + m_loadError) + ">";
}

std::shared_ptr<CompositionAsset> CompositionAsset::make(MediaTime duration, std::vector<std::shared_ptr<AssetTrack>> tracks)
{
    return std::shared_ptr<CompositionAsset>(new CompositionAsset(duration, std::move(tracks)));
}

std::string CompositionAsset::debugDescription() const
{
    return "<CompositionAsset: " + std::to_string(m_tracks.size()) + " tracks, duration " + number(m_duration.seconds()) + " s>";
}

std::vector<FormatDescription> AssetTrack::formatDescriptions() const
{
    FormatDescription description;
    description.mediaType = m_description.mediaType == MediaType::video ? kCMMediaType_Video : FourCharCode(0);
    description.mediaSubType = m_description.codecType;
    description.width = std::int32_t(m_description.naturalSize.width);
    description.height = std::int32_t(m_description.naturalSize.height);
    return { description };
}

}
