#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Vistrel/Interaction/Interaction.Timers.hpp"
#include "Vistrel/Interaction/Interaction.hpp"

#include <QImage>
#include <QWidget>

namespace motari {
class Animation;
}

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vistrel {

class InteractionView;

// One click marker: a red disc that pops up and shrinks away. Its geometry is the
// animation's current frame (Motari drives it). Main thread.
class MouseView final : public QWidget {
public:
    static constexpr double side = 54;
    static constexpr double inset = 2;
    static constexpr double alpha = 0.8;
    static constexpr double appearDuration = 0.025;
    static constexpr double disappearDuration = 0.75;

    explicit MouseView(QWidget* parent) : QWidget(parent) { }
};

// One keystroke label: a dark capsule with white text, sized by its text. Main
// thread. `isEnabled` here is the label taking text, not QWidget's input state.
class KeyboardView final : public QWidget {
public:
    static constexpr double fontSize = 15;
    static constexpr double kerning = 1;
    static constexpr double verticalInset = 4;
    static constexpr double horizontalInset = 12;
    static constexpr double alpha = 0.8;
    static constexpr double closeDelay = 0.5;
    static constexpr double removeDelay = 1.5;

    KeyboardView(InteractionView* view, std::shared_ptr<InteractionTimers> timers);
    ~KeyboardView() override;

    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled);
    bool isSticky() const { return m_isSticky; }
    void setSticky(bool sticky);
    const std::string& string() const { return m_string; }
    // An unchanged text restarts nothing; a closed label refuses text (logged).
    void setString(const std::string& text);
    bool hasTimer() const { return m_timer && m_timer->isValid(); }

    // Text width + 24 by text height + 8, in points.
    petrin::Size intrinsicSize() const;
    static QFont font();

    // In the overlay's coordinates (origin bottom-left, y up).
    petrin::Rect frame() const { return m_frame; }
    void setFrame(const petrin::Rect& frame) { m_frame = frame; }

    // The text drawn white at the label's insets over a clear image of the label's
    // size at `scale` pixels per point; made again only when text or scale change.
    std::shared_ptr<const QImage> textImage(double scale);

    bool isInView() const { return m_inView; }
    void setInView(bool inView) { m_inView = inView; }

private:
    void updateTimer();

    InteractionView* m_view;
    std::shared_ptr<InteractionTimers> m_timers;
    std::shared_ptr<InteractionTimers::Timer> m_timer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::string m_string;
    bool m_isEnabled = true;
    bool m_isSticky = false;
    bool m_inView = false;
    petrin::Rect m_frame;
    std::shared_ptr<const QImage> m_textImage;
    std::string m_textImageString;
    double m_textImageScale = 0;
};

// The overlay's view tree: never shown, made and destroyed on the main thread.
// Its coordinates are those of the captured area (origin bottom-left, y up); it
// is 50 points larger than the area beyond the area's right and top edges.
// Keystroke labels stack centred on the captured area, the newest 20 points above
// its bottom and each older one 8 points above the next.
class InteractionView final : public QWidget {
public:
    static constexpr double margin = 50;
    static constexpr double markerReach = 27;
    static constexpr double newestLabelBottom = 20;
    static constexpr double labelSpacing = 8;

    InteractionView(petrin::Size areaSize, std::shared_ptr<InteractionTimers> timers = InteractionTimers::mainLoop());
    ~InteractionView() override;

    petrin::Size areaSize() const { return m_areaSize; }
    // The view's bounds: the area grown by the margin.
    petrin::Rect bounds() const;

    void addMouseInteraction(const MouseInteraction& interaction);
    void addKeyboardInteraction(const KeyboardInteraction& interaction);

    // Oldest first.
    const std::vector<KeyboardView*>& keyboardViews() const { return m_keyboardViews; }
    std::vector<MouseView*> mouseViews() const;
    bool hasSubviews() const { return !m_keyboardViews.empty() || !mouseViews().empty(); }

    void invalidate(KeyboardView* view);
    bool needsRedraw() const { return m_needsRedraw; }
    void setNeedsRedraw(bool needs) { m_needsRedraw = needs; }
    // Lays out the labels when something changed since the last layout.
    void layoutSubtreeIfNeeded();
    // Clears `needsRedraw` and tells whether a redraw was due.
    bool redrawIfNeeded();

    // A marker's frame in the overlay's coordinates (y up).
    petrin::Rect frameOf(const QWidget& child) const;

    // The label's timer ended: it goes.
    void textViewDidTimeout(KeyboardView* view);

    // The markers' animations still alive (each marker has its appearing, then
    // its disappearing one); the view cancels them when it goes.
    std::vector<std::shared_ptr<motari::Animation>> markerAnimations() const;

private:
    void addKeyboardSubview(KeyboardView* view);
    void removeKeyboardSubview(KeyboardView* view);
    void addMouseSubview(MouseView* view);
    void keepTrackOf(std::shared_ptr<motari::Animation> animation);

    petrin::Size m_areaSize;
    std::shared_ptr<InteractionTimers> m_timers;
    std::vector<KeyboardView*> m_keyboardViews;
    std::optional<KeyboardInteraction> m_keyboardInteraction;
    // A running animation keeps itself alive until it stops, and one whose view
    // is gone would never stop.
    std::vector<std::weak_ptr<motari::Animation>> m_markerAnimations;
    bool m_needsRedraw = true;
    bool m_needsLayout = true;
};

}
