#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavro {

// The formats a library item exports to: an animated GIF, an MPEG-4 movie (H.264) or a
// QuickTime movie (ProRes 422). A plain value.
class MediaFormat {
public:
    enum class Case { gif, mp4, mov };

    static const MediaFormat gif;
    static const MediaFormat mp4;
    static const MediaFormat mov;

    // Exactly "gif", "mp4" or "mov"; anything else is none.
    static std::optional<MediaFormat> make(std::string_view rawValue);

    constexpr Case value() const { return m_case; }
    std::string_view rawValue() const;
    // Without the dot: "gif", "mp4", "mov".
    std::string_view fileExtension() const { return rawValue(); }
    // The movie writer's codec type: none for a GIF, "avc1", "apcn".
    std::optional<std::string> codec() const;
    // The movie's file type: none for a GIF, "public.mpeg-4", "com.apple.quicktime-movie".
    std::optional<std::string> fileType() const;

    friend constexpr bool operator==(const MediaFormat&, const MediaFormat&) = default;

private:
    constexpr explicit MediaFormat(Case value) : m_case(value) { }
    Case m_case;
};

inline constexpr MediaFormat MediaFormat::gif { MediaFormat::Case::gif };
inline constexpr MediaFormat MediaFormat::mp4 { MediaFormat::Case::mp4 };
inline constexpr MediaFormat MediaFormat::mov { MediaFormat::Case::mov };

}
