#pragma once

#include <cstddef>
#include <functional>

namespace studio {

// What the compositor draws: the finished picture (`play`) or, while a crop is
// edited, each track's whole picture placed where it would lie without its crop.
class VideoPresentation {
public:
    enum class Edit { crop };

    static constexpr VideoPresentation play() { return VideoPresentation(); }
    static constexpr VideoPresentation edit(Edit edit) { return VideoPresentation(edit); }

    constexpr bool isPlay() const { return !m_isEdit; }
    // The edit of an `edit` presentation; `crop` for `play` too, so ask `isPlay` first.
    constexpr Edit editValue() const { return m_edit; }

    friend constexpr bool operator==(const VideoPresentation&, const VideoPresentation&) = default;

private:
    constexpr VideoPresentation() = default;
    constexpr explicit VideoPresentation(Edit edit) : m_isEdit(true), m_edit(edit) { }
    bool m_isEdit = false;
    Edit m_edit = Edit::crop;
};

}

template<>
struct std::hash<studio::VideoPresentation> {
    std::size_t operator()(const studio::VideoPresentation& presentation) const noexcept
    {
        return presentation.isPlay() ? 0 : 1 + std::size_t(presentation.editValue());
    }
};
