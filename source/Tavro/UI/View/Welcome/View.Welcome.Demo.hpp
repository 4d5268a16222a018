#pragma once

#include "Platform/UI/Image.hpp"
#include "Platform/UI/NibAwaking.hpp"

#include <QElapsedTimer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace harkline {
class EventObserver;
}

namespace petrin {
class LayoutConstraint;
}

namespace tavro {

// How far the pictures of the library demo shift against the pointer: the background
// by a twentieth of the pointer's distance from the centre, the menu bar (and the
// popover under it) by a fortieth, each at most until its edges meet the view's; the
// content held by the centring constraint half as far as the menu bar. Rounded half
// away from zero.
struct DemoOffsets {
    double background = 0;
    double bar = 0;
    double constant = 0;
    friend bool operator==(const DemoOffsets&, const DemoOffsets&) = default;
};

DemoOffsets demoOffsets(double mouseX, const QRectF& bounds, double backgroundWidth, double barWidth);

// Places the first item of a centre-x constraint so that its centre lies `constant`
// points right of the second item's centre (the first item alone: of its parent's).
void placeCenterX(const petrin::LayoutConstraint& constraint);

// A picture of where the application lives: a desktop, its menu bar and the library
// popover under it, shifting against the pointer for depth, wherever the pointer moves
// on the desktop (from the nib's awakening on). Repaints are coalesced to one per
// 16 ms. Flipped (y grows downwards), as every widget. Main thread only.
class WelcomeLibraryPopoverDemoView : public QWidget, public platform::ui::NibAwaking {
    Q_OBJECT

public:
    static constexpr int repaintInterval = 16;

    // Loads the three pictures; a missing one stops the program.
    explicit WelcomeLibraryPopoverDemoView(QWidget* parent = nullptr);
    ~WelcomeLibraryPopoverDemoView() override;

    bool isFlipped() const { return true; }

    // Held weakly (its view holds it): its constant follows the menu bar, half as far,
    // and its first item is placed by it.
    std::shared_ptr<petrin::LayoutConstraint> contentCenterConstraint() const { return m_contentCenterConstraint.lock(); }
    void setContentCenterConstraint(std::weak_ptr<petrin::LayoutConstraint> constraint);

    const platform::ui::Image& backgroundImage() const { return m_backgroundImage; }
    const platform::ui::Image& statusBarImage() const { return m_statusBarImage; }
    const platform::ui::Image& popoverImage() const { return m_popoverImage; }

    // The offsets for the pointer where it is now (the window's pointer location; the
    // view's origin without a window of ours).
    DemoOffsets currentOffsets() const;

    // Follows the pointer's moves, this application's and the desktop's. Once.
    void awakeFromNib() override;

    // Asks for a repaint, at most one per interval.
    void setNeedsDisplay();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    platform::ui::Image m_backgroundImage;
    platform::ui::Image m_statusBarImage;
    platform::ui::Image m_popoverImage;
    std::weak_ptr<petrin::LayoutConstraint> m_contentCenterConstraint;
    std::shared_ptr<harkline::EventObserver> m_harkline;
    bool m_followsPointer = false;
    QTimer m_repaintTimer;
    QElapsedTimer m_lastRepaint;
};

}
