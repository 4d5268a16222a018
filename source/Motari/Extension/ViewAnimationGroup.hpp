#pragma once

#include "Motari/Animation/AnimationGroup.hpp"
#include "Motari/Extension/Provider.hpp"
#include "Motari/Layer/LayerValue.hpp"
#include "Petrin/CoreGraphics/Geometry.hpp"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace motari {

class ViewAnimation;

// A group bound to one view, whose operations each add a view animation of that
// view and return the group, so one chain describes the view's whole motion:
// `motari(view).group()->fadeIn().move(std::nullopt, to).start()`.
// An absent start value is taken from the layer when the animation starts, an
// absent end value from the layer's model; when an end value is given, the view's
// model value becomes it as the animation starts running. Main thread only.
class ViewAnimationGroup : public Chainable<ViewAnimationGroup, AnimationGroup>, public ViewProvider {
public:
    static std::shared_ptr<ViewAnimationGroup> make(QWidget* view);
    static std::shared_ptr<ViewAnimationGroup> make(const ViewProvider& provider);

    QWidget* view() const override { return m_view.data(); }

    ViewAnimationGroup& fade(std::optional<double> from, std::optional<double> to);
    ViewAnimationGroup& fadeIn();
    ViewAnimationGroup& fadeOut();
    ViewAnimationGroup& move(std::optional<petrin::Point> from, std::optional<petrin::Point> to);
    ViewAnimationGroup& moveX(std::optional<double> from, std::optional<double> to);
    ViewAnimationGroup& moveY(std::optional<double> from, std::optional<double> to);
    ViewAnimationGroup& resize(std::optional<petrin::Size> from, std::optional<petrin::Size> to);
    ViewAnimationGroup& transform(std::optional<Transform3D> from, std::optional<Transform3D> to);
    // The end's model value is the scale transform (s, s, 0).
    ViewAnimationGroup& scale(std::optional<double> from, std::optional<double> to);

    ViewAnimationGroup& add(std::shared_ptr<Animation> animation);
    ViewAnimationGroup& remove(const std::shared_ptr<Animation>& animation);
    ViewAnimationGroup& synchronize(Synchronisation synchronization);
    ViewAnimationGroup& unsynchronize();
    ViewAnimationGroup& crossfade(double duration, double overlap);

protected:
    explicit ViewAnimationGroup(QWidget* view);

    std::string_view className() const override { return "ViewAnimationGroup"; }

private:
    ViewAnimationGroup& addViewAnimation(const std::shared_ptr<ViewAnimation>& animation);

    QPointer<QWidget> m_view;
};

}
