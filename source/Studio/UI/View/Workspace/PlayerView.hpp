#pragma once

// The reactive headers come before Qt's, which define `signals` as a keyword.
#include "Bindle/Autodisposable.hpp"
#include "Studio/Workspace/Selector/Selector.hpp"

#include "Petrin/AppKit/View.hpp"
#include "Petrin/CoreGraphics/Geometry.hpp"

#include <optional>

namespace studio {

// The workspace's video surface. It sizes itself from what its player presents: its
// intrinsic size is the presented size in points, and five constraints keep the
// video's aspect and never let the view grow beyond that size, so the video shows at
// most at its own size and is scaled down, undistorted, in a smaller workspace.
// Wheel and key events go on to the parent. Main thread only.
class PlayerView : public SelectorVideoUI {
public:
    explicit PlayerView(QWidget* parent = nullptr);
    ~PlayerView() override;

    // Also follows the size the player presents: a studio player's composition size
    // (its density dropped), another player's presentation size, none without one.
    void setPlayer(std::shared_ptr<platform::media::MediaPlayer> player) override;

    // The size to present, in points; none while the player presents nothing.
    const std::optional<petrin::Size>& size() const { return m_size; }
    // Stores `size` (a width or height not above 0 counts as none) and installs the
    // constraints of a new size, or removes them for none.
    virtual void updateSize(std::optional<petrin::Size> size);

    // The size constraints installed now, none without a size.
    const std::optional<petrin::Constraints>& aspectConstraints() const { return m_aspectConstraints; }
    // Deactivates the old constraints one by one, then activates the new ones.
    void setAspectConstraints(std::optional<petrin::Constraints> constraints);

    // `size` when there is one, else the platform's (no intrinsic size).
    QSizeF intrinsicContentSize() const override;
    QSize sizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void invalidateIntrinsicContentSize();

    bindle::AutodisposablePtr m_harkline;
    // What the subscription in `m_harkline` listens to, kept as long as it.
    std::shared_ptr<void> m_sizeProperty;
    std::optional<petrin::Size> m_size;
    std::optional<petrin::Constraints> m_aspectConstraints;
};

}
