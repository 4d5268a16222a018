#pragma once

#include "Platform/Foundation/KeyedCoding.hpp"
#include "Studio/Studio/Size.hpp"
#include "Studio/Studio/Trim.hpp"

#include "Petrin/CoreGraphics/Geometry.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace studio {
class Audiovisual;
class Storyline;
class Track;
}

namespace persist::document {

// The kind of a frame source as "Composition.plist" stores it.
enum class AudiovisualType { quickTime, image };

std::string_view rawValue(AudiovisualType type);
std::optional<AudiovisualType> audiovisualTypeFromRawValue(std::string_view rawValue);
// `quickTime` for a movie source, `image` for a still image, none for anything else.
std::optional<AudiovisualType> audiovisualType(const studio::Audiovisual& audiovisual);

// One media source: its file inside the package's "Library", its duration, its kind.
struct AudiovisualModel {
    std::string filename;
    double duration = 0;
    std::optional<AudiovisualType> type;

    static AudiovisualModel make(const studio::Audiovisual& audiovisual, std::string filename);

    friend bool operator==(const AudiovisualModel&, const AudiovisualModel&) = default;
    void encode(platform::foundation::Encoder& encoder) const;
    static AudiovisualModel decode(platform::foundation::Decoder& decoder);
};

// A new frame source for an entry: a movie on the file (not examined here), or the
// still image loaded from it with the entry's duration (none when it does not load).
std::shared_ptr<studio::Audiovisual> audiovisual(AudiovisualType type, const AudiovisualModel& model, const std::filesystem::path& url);

// One track: its source's position in "audiovisuals", its start, trim, time scale and
// crop (the other parts of its image transform are not stored).
struct TrackModel {
    std::int64_t audiovisual = 0;
    double offset = 0;
    studio::Trim trim;
    double timeScale = 1;
    std::optional<petrin::Rect> imageCrop;

    static TrackModel make(const std::shared_ptr<studio::Track>& track, std::int64_t audiovisual);

    friend bool operator==(const TrackModel&, const TrackModel&) = default;
    void encode(platform::foundation::Encoder& encoder) const;
    static TrackModel decode(platform::foundation::Decoder& decoder);
};

// One storyline: its tracks' positions in "tracks", in its order.
struct StorylineModel {
    std::vector<std::int64_t> tracks;

    // A track without a composition, or missing from its list, is position 0.
    static StorylineModel make(const studio::Storyline& storyline);

    friend bool operator==(const StorylineModel&, const StorylineModel&) = default;
    void encode(platform::foundation::Encoder& encoder) const;
    static StorylineModel decode(platform::foundation::Decoder& decoder);
};

// "Composition.plist": "version" ("1.0.2", written, never read here), "size",
// "frameRate", "audiovisuals", "tracks", "storylines", and "mainStoryline" ("$null"
// when there is none; the key is required).
struct CompositionModel {
    studio::Size size;
    double frameRate = 0;
    std::vector<AudiovisualModel> audiovisuals;
    std::vector<TrackModel> tracks;
    std::vector<StorylineModel> storylines;
    std::optional<std::int64_t> mainStoryline;

    friend bool operator==(const CompositionModel&, const CompositionModel&) = default;
    void encode(platform::foundation::Encoder& encoder) const;
    static CompositionModel decode(platform::foundation::Decoder& decoder);
};

}
