#pragma once

#include "Motari/Animation/LayerAnimation.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace motari {

class ViewProvider;

// A layer animation of a view's layer (made layer-backed when it has none) that
// can bring the view's own model values in line once the motion has begun.
// Main thread only. The view is watched, not owned: Qt's parent owns it, and the
// sync blocks do nothing once it is gone.
class ViewAnimation : public Chainable<ViewAnimation, LayerAnimation> {
public:
    static std::shared_ptr<ViewAnimation> make(QWidget* view, const Property& property,
        std::optional<LayerValue> from = std::nullopt, std::optional<LayerValue> to = std::nullopt);
    static std::shared_ptr<ViewAnimation> make(const ViewProvider& provider, const Property& property,
        std::optional<LayerValue> from = std::nullopt, std::optional<LayerValue> to = std::nullopt);

    QWidget* view() const { return m_view.data(); }

    // Calls `block` with the view each time the animation starts running, after
    // the basic animation has been added to the layer.
    ViewAnimation& sync(std::function<void(QWidget&)> block);

protected:
    ViewAnimation(QWidget* view, std::shared_ptr<Layer> layer, BasicAnimation primitive);

    std::string_view className() const override { return "ViewAnimation"; }

private:
    QPointer<QWidget> m_view;
};

}
