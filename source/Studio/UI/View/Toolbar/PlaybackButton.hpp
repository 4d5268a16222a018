#pragma once

#include "Platform/UI/Button.hpp"
#include "Platform/UI/Image.hpp"

#include <optional>

namespace studio {

// The play/pause button, carrying the two images it shows; without them the playback
// controls use the named images. It draws its image alone, whatever its type: a
// playing switch shows no check box.
class PlaybackButton : public platform::ui::Button {
public:
    using platform::ui::Button::Button;

    QSize sizeHint() const override;

    const std::optional<platform::ui::Image>& playImage() const { return m_playImage; }
    void setPlayImage(std::optional<platform::ui::Image> image) { m_playImage = std::move(image); }
    const std::optional<platform::ui::Image>& pauseImage() const { return m_pauseImage; }
    void setPauseImage(std::optional<platform::ui::Image> image) { m_pauseImage = std::move(image); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<platform::ui::Image> m_playImage;
    std::optional<platform::ui::Image> m_pauseImage;
};

}
