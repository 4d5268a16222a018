#include "Tavro/Media/Media.Format.hpp"

namespace tavro {

std::optional<MediaFormat> MediaFormat::make(std::string_view rawValue)
{
    for (auto const& format : { gif, mp4, mov })
        if (format.rawValue() == rawValue)
            return format;
    return std::nullopt;
}

std::string_view MediaFormat::rawValue() const
{
    switch (m_case) {
    case Case::gif:
        return "gif";
    case Case::mp4:
        return "mp4";
    case Case::mov:
        return "mov";
    }
    return "gif";
}

std::optional<std::string> MediaFormat::codec() const
{
    switch (m_case) {
    case Case::gif:
        return std::nullopt;
    case Case::mp4:
        return "avc1";
    case Case::mov:
        return "apcn";
    }
    return std::nullopt;
}

std::optional<std::string> MediaFormat::fileType() const
{
    switch (m_case) {
    case Case::gif:
        return std::nullopt;
    case Case::mp4:
        return "public.mpeg-4";
    case Case::mov:
        return "com.apple.quicktime-movie";
    }
    return std::nullopt;
}

}
