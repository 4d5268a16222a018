#pragma once

#include "Motari/Layer/BasicAnimation.hpp"
#include "Motari/Layer/LayerValue.hpp"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QVariantAnimation;

namespace motari {

// A small stand-in for a Core Animation layer: model values (opacity, position,
// bounds, sublayer transform) and running basic animations by key, from which the
// presentation values follow. A layer attached to a widget shows its presentation
// on the widget: opacity through an opacity effect, position (the widget's
// top-left corner in its parent) and bounds size as the widget's geometry; the
// sublayer transform is for the widget's own painting (read `presentation`), and
// a change of it asks the widget to repaint. When no animation runs the widget
// shows the model values.
//
// Animations are driven by QVariantAnimation on the main thread's event loop.
// A natural end removes the animation and tells its delegate (finished) from the
// driver's signal; a removal or a replacement under the same key tells it
// (not finished) later on the main queue, never inside the call that removed it.
//
// Main thread only, no locks.
class Layer : public std::enable_shared_from_this<Layer> {
public:
    enum class ContentsRedrawPolicy { never, onSetNeedsDisplay, duringViewResize, beforeViewResize };

    // A layer on its own, not shown anywhere.
    static std::shared_ptr<Layer> make();
    // The layer attached to the widget, or null when it has none.
    static std::shared_ptr<Layer> of(const QWidget* widget);
    // The widget's layer, attaching a new one (with the widget's current geometry
    // as its model) when it has none.
    static std::shared_ptr<Layer> attach(QWidget* widget);

    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    QWidget* widget() const { return m_widget.data(); }

    ContentsRedrawPolicy contentsRedrawPolicy() const { return m_redrawPolicy; }
    void setContentsRedrawPolicy(ContentsRedrawPolicy policy) { m_redrawPolicy = policy; }

    // Model values.
    double opacity() const { return m_model.opacity; }
    void setOpacity(double opacity);
    petrin::Point position() const { return m_model.position; }
    void setPosition(petrin::Point position);
    petrin::Rect bounds() const { return m_model.bounds; }
    void setBounds(const petrin::Rect& bounds);
    const Transform3D& sublayerTransform() const { return m_model.sublayerTransform; }
    void setSublayerTransform(const Transform3D& transform);

    // The model value at a key path: "opacity", "position", "position.x",
    // "position.y", "bounds", "bounds.origin", "bounds.size", "bounds.width",
    // "bounds.height", "sublayerTransform", "sublayerTransform.scale" (the mean of
    // the three scale factors); nothing for any other path.
    std::optional<LayerValue> value(std::string_view keyPath) const;
    // Sets the model value at a key path; a path or value kind it does not know is ignored.
    void setValue(std::string_view keyPath, const LayerValue& value);
    // The value shown now: the model with every running animation applied.
    std::optional<LayerValue> presentationValue(std::string_view keyPath) const;

    // Adds a copy of the animation under the key, replacing (and stopping early)
    // any animation that was there. Returns the copy's serial number.
    std::uint64_t addAnimation(const BasicAnimation& animation, const std::string& key);
    void removeAnimation(std::string_view key);
    void removeAllAnimations();
    // The animation under the key, or null.
    const BasicAnimation* animation(std::string_view key) const;
    // The serial number of the animation under the key, or 0.
    std::uint64_t animationSerial(std::string_view key) const;
    std::vector<std::string> animationKeys() const;

private:
    struct Values {
        double opacity = 1;
        petrin::Point position;
        petrin::Rect bounds;
        Transform3D sublayerTransform;
    };

    struct Running {
        std::string key;
        BasicAnimation animation;
        std::uint64_t serial = 0;
        std::optional<LayerValue> from;
        double progress = 0;
        QPointer<QVariantAnimation> driver;
    };

    class Host;

    Layer();

    static std::optional<LayerValue> read(const Values& values, std::string_view keyPath);
    static void write(Values& values, std::string_view keyPath, const LayerValue& value);
    Values presentation() const;
    void apply();
    void adoptWidgetGeometry();
    bool isAnimatingGeometry() const;
    void finish(std::uint64_t serial);
    void stopDriver(Running& running);
    static void reportStopped(BasicAnimation animation, bool finished);

    QPointer<QWidget> m_widget;
    QPointer<QGraphicsOpacityEffect> m_opacityEffect;
    ContentsRedrawPolicy m_redrawPolicy = ContentsRedrawPolicy::duringViewResize;
    Values m_model;
    std::vector<Running> m_running;
    std::uint64_t m_nextSerial = 1;
    bool m_isApplying = false;
};

}
