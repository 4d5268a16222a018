#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace motari {
class AnimationGroup;
}

namespace tavro {

// The root view of a welcome slide: its items glide in and out one after another.
// The animations come back built and unstarted; the caller starts them. Main thread only.
class WelcomeSlideView : public QWidget {
    Q_OBJECT

public:
    // Which way the slides move: to the right (forward, and the first display) or left.
    class AnimationDirection {
    public:
        enum Case { left, right };
        constexpr AnimationDirection(Case value) : m_case(value) { }
        // Right when either position is none or `to` is not before `from`; left otherwise.
        AnimationDirection(std::optional<std::size_t> from, std::optional<std::size_t> to);

        Case rawCase() const { return m_case; }
        // −1 for left, +1 for right.
        double value() const { return m_case == left ? -1 : 1; }
        friend bool operator==(AnimationDirection, AnimationDirection) = default;

    private:
        Case m_case;
    };

    static constexpr double distance = 100;
    static constexpr double itemDuration = 0.15;
    static constexpr double itemOverlap = 0.15 * 0.75;

    explicit WelcomeSlideView(QWidget* parent = nullptr);

    // The items that move, in the order they arrive going right.
    virtual std::vector<QWidget*> animatableViews() const { return {}; }
    // Items that move a third as far.
    virtual std::vector<QWidget*> staticViews() const { return {}; }

    // Each item fades in and moves from its place shifted by the distance; every item
    // is transparent from now until its fade runs.
    std::shared_ptr<motari::AnimationGroup> showAnimation(std::optional<AnimationDirection> direction);
    // Each item fades out and moves the distance away to the other side.
    std::shared_ptr<motari::AnimationGroup> hideAnimation(std::optional<AnimationDirection> direction);

private:
    std::shared_ptr<motari::AnimationGroup> animation(std::optional<AnimationDirection> direction, bool show);
};

}
