#include "Petrin/Foundation/KeyPath.hpp"

namespace petrin {

KeyPath::KeyPath(std::vector<std::string> segments)
    : segments(std::move(segments))
{
}

KeyPath::KeyPath(std::string_view dotted)
{
    std::size_t start = 0;
    while (true) {
        std::size_t const dot = dotted.find('.', start);
        if (dot == std::string_view::npos) {
            segments.emplace_back(dotted.substr(start));
            return;
        }
        segments.emplace_back(dotted.substr(start, dot - start));
        start = dot + 1;
    }
}

KeyPath::KeyPath(const char* dotted)
    : KeyPath(std::string_view(dotted))
{
}

KeyPath::KeyPath(const std::string& dotted)
    : KeyPath(std::string_view(dotted))
{
}

std::string KeyPath::path() const
{
    std::string joined;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i != 0)
            joined += '.';
        joined += segments[i];
    }
    return joined;
}

std::optional<KeyPathBeheaded> KeyPath::behead() const
{
    if (segments.empty())
        return std::nullopt;
    return KeyPathBeheaded {segments.front(), KeyPath(std::vector<std::string>(segments.begin() + 1, segments.end()))};
}

}
