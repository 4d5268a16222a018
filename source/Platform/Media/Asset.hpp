#pragma once

#include "Platform/Media/FormatDescription.hpp"

#include "Platform/Media/CompositionTrackSegment.hpp"
#include "Platform/Media/MediaTime.hpp"
#include "Platform/Media/MediaTimeRange.hpp"

#include <any>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::media {

enum class MediaType { video, audio, subtitle, data, unknown };

// The platform's four-character names: "vide", "soun", "sbtl", "meta", "unkn".
std::string_view mediaTypeName(MediaType type);

// A picture size in pixels.
struct AssetSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const AssetSize&, const AssetSize&) = default;
};

// A track's matrix as the file gives it: x' = a·x + c·y + tx, y' = b·x + d·y + ty,
// in the file's own y-down picture space.
struct TrackTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;
    friend bool operator==(const TrackTransform&, const TrackTransform&) = default;
};

// One metadata item of a track. The pixel-density item carries its value as a
// `Dictionary` of numbers; any other item carries its text.
struct MetadataItem {
    std::string keySpace;
    std::string key;
    std::string dataType;
    std::any value;
};

inline const std::string AVMetadataKeySpaceQuickTimeMetadata = "mdta";
inline const std::string kPixelDensityMetadataKey = "com.apple.quicktime.pixeldensity";
inline const std::string kPixelDensityDataType = "com.apple.metadata.datatype.pixel-density";
inline const std::string kUTF8DataType = "com.apple.metadata.datatype.UTF-8";

// One stream of an asset, as read when the asset was opened. Immutable; any thread.
class AssetTrack {
public:
    struct Description {
        int trackID = 0;
        // The stream's index in the file; −1 for tracks of no file.
        int streamIndex = -1;
        MediaType mediaType = MediaType::unknown;
        AssetSize naturalSize;
        float nominalFrameRate = 0;
        MediaTimeRange timeRange = MediaTimeRange::zero();
        // The codec's name ("prores", "h264" …).
        std::string formatName;
        // The stream's codec four-character code as the platform orders it ('apcn' =
        // 0x6170636E); 0 when the file gives none and the codec has no known code.
        std::uint32_t codecType = 0;
        std::vector<MetadataItem> metadata;
        // The file the track lives in; empty for tracks of no file.
        std::filesystem::path sourceURL;
        // From the stream's display matrix; the identity without one.
        TrackTransform preferredTransform;
        // QuickTime's track-enabled flag (the default disposition); true elsewhere.
        bool isEnabled = true;
        // The stream's time base is 1/naturalTimeScale seconds.
        std::int32_t naturalTimeScale = 600;
        // A composition's track: the pieces of file tracks it plays.
        std::vector<CompositionTrackSegment> segments;
    };

    static std::shared_ptr<AssetTrack> make(Description description);

    int trackID() const { return m_description.trackID; }
    int streamIndex() const { return m_description.streamIndex; }
    MediaType mediaType() const { return m_description.mediaType; }
    AssetSize naturalSize() const { return m_description.naturalSize; }
    float nominalFrameRate() const { return m_description.nominalFrameRate; }
    const MediaTimeRange& timeRange() const { return m_description.timeRange; }
    const std::string& formatName() const { return m_description.formatName; }
    // One description per track: its media type ('vide' for video) and the codec's
    // four-character code as the subtype, with the natural size.
    std::vector<FormatDescription> formatDescriptions() const;
    const std::vector<MetadataItem>& metadata() const { return m_description.metadata; }
    const std::filesystem::path& sourceURL() const { return m_description.sourceURL; }
    const TrackTransform& preferredTransform() const { return m_description.preferredTransform; }
    bool isEnabled() const { return m_description.isEnabled; }
    std::int32_t naturalTimeScale() const { return m_description.naturalTimeScale; }
    const std::vector<CompositionTrackSegment>& segments() const { return m_description.segments; }

    // "<AssetTrack: trackID 1, vide, prores, 1280x720, 30 fps>"
    std::string debugDescription() const;

private:
    explicit AssetTrack(Description description) : m_description(std::move(description)) { }
    Description m_description;
};

// A piece of media: its duration and tracks. Immutable after making; any thread.
class Asset {
public:
    virtual ~Asset() = default;
    virtual MediaTime duration() const = 0;
    virtual std::vector<std::shared_ptr<AssetTrack>> tracks() const = 0;
    virtual std::string debugDescription() const = 0;

    std::vector<std::shared_ptr<AssetTrack>> tracksWithMediaType(MediaType type) const;
};

// An asset over a local movie, GIF or image file. Only absolute paths to regular
// files are opened, through the file protocol alone and the movie, GIF and image
// demuxers alone. A file that cannot be opened gives an asset without tracks whose
// `loadError()` says why, as the platform's lazily loaded assets do.
class URLAsset final : public Asset {
public:
    static std::shared_ptr<URLAsset> make(std::filesystem::path url);

    // Demuxers a URL asset may use.
    static constexpr const char* formatWhitelist = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,gif,image2,png_pipe,jpeg_pipe,bmp_pipe,tiff_pipe,webp_pipe";

    const std::filesystem::path& url() const { return m_url; }
    const std::string& loadError() const { return m_loadError; }
    // The demuxer that opened the file ("mov,mp4,m4a,3gp,3g2,mj2", "gif" …); empty when none did.
    const std::string& formatName() const { return m_formatName; }
    // A movie that can be played: opened by a movie demuxer (QuickTime/MPEG-4,
    // Matroska/WebM, AVI), with a video track for which a decoder exists.
    bool isReadable() const;
    // Whether the file at `url` holds media we can read: opened as `make` opens it
    // (file protocol, the demuxers above, size caps), reading at most 1 MiB and half a
    // second of it, it has an audio or video stream with a known decoder and a found
    // picture size or sample rate. False for
    // every failure; never throws. Any thread.
    static bool isReadable(const std::filesystem::path& url);
    MediaTime duration() const override { return m_duration; }
    std::vector<std::shared_ptr<AssetTrack>> tracks() const override { return m_tracks; }
    std::string debugDescription() const override;

private:
    URLAsset() = default;
    std::filesystem::path m_url;
    std::string m_loadError;
    std::string m_formatName;
    bool m_hasDecodableVideo = false;
    MediaTime m_duration = MediaTime::zero();
    std::vector<std::shared_ptr<AssetTrack>> m_tracks;
};

// An asset made in memory (a composition): a duration and tracks of no file.
class CompositionAsset final : public Asset {
public:
    static std::shared_ptr<CompositionAsset> make(MediaTime duration, std::vector<std::shared_ptr<AssetTrack>> tracks);
    MediaTime duration() const override { return m_duration; }
    std::vector<std::shared_ptr<AssetTrack>> tracks() const override { return m_tracks; }
    std::string debugDescription() const override;

private:
    CompositionAsset(MediaTime duration, std::vector<std::shared_ptr<AssetTrack>> tracks)
        : m_duration(duration), m_tracks(std::move(tracks)) { }
    MediaTime m_duration;
    std::vector<std::shared_ptr<AssetTrack>> m_tracks;
};

// The pixel-density value as the movie writers store it: the JSON text
// {"widthPixels":…,"heightPixels":…,"widthPoints":…,"heightPoints":…}. Nothing for
// text that is no JSON object; the members that are numbers, as doubles.
std::optional<std::any> parsePixelDensityValue(std::string_view text);

}
