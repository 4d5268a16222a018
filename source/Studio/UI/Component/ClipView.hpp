#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/UI/ScrollView.hpp"

namespace studio {

// The timeline's clip view. While locked it refuses the scrolls the user makes (a trim
// handle being dragged must not move the document under the mouse); setBoundsOrigin
// still moves it, as code that scrolls on purpose uses it. Main thread only.
class ClipView : public platform::ui::ClipView {
public:
    explicit ClipView(QWidget* parent = nullptr) : platform::ui::ClipView(parent)
    {
        // A touch pan would scroll past scrollTo, and so past the lock; and the gesture
        // filter Qt runs on every event of the timeline costs allocations at every zoom
        // and scroll step.
        setPansWithGestures(false);
    }

    bool isLocked() const { return m_locked; }
    void setLocked(bool locked) { m_locked = locked; }

    void scrollTo(petrin::Point point) override
    {
        if (m_locked)
            return;
        platform::ui::ClipView::scrollTo(point);
    }

private:
    bool m_locked = false;
};

}
