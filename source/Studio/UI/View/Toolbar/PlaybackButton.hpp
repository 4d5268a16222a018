#pragma once

#include "Platform/UI/Button.hpp"
#include "Platform/UI/Image.hpp"

#include <optional>

namespace studio {

// The play/pause button, carrying the two images it shows; without them the playback
// controls use the named images.
class PlaybackButton : public platform::ui::Button {
public:
    using platform::ui::Button::Button;

    const std::optional<platform::ui::Image>& playImage() const { return m_playImage; }
    void setPlayImage(std::optional<platform::ui::Image> image) { m_playImage = std::move(image); }
    const std::optional<platform::ui::Image>& pauseImage() const { return m_pauseImage; }
    void setPauseImage(std::optional<platform::ui::Image> image) { m_pauseImage = std::move(image); }

private:
    std::optional<platform::ui::Image> m_playImage;
    std::optional<platform::ui::Image> m_pauseImage;
};

}
