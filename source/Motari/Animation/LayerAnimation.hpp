#pragma once

#include "Motari/Animation/Animation.hpp"
#include "Motari/Animation/Chainable.hpp"
#include "Motari/Layer/BasicAnimation.hpp"
#include "Motari/Layer/Layer.hpp"

#include <memory>
#include <optional>
#include <string>

namespace motari {

// Moves one property of one layer with a basic animation and turns the layer's
// report of its end into the animation's state: finished when it ran to its end,
// cancelled when it was removed or replaced early. The start delay is spent in the
// scheduled state; the basic animation is added to the layer when the animation
// starts running. Main thread only.
class LayerAnimation : public Chainable<LayerAnimation, Animation> {
public:
    // An animatable key path of a layer.
    struct Property {
        std::string rawValue;

        friend bool operator==(const Property&, const Property&) = default;
        const std::string& keyPath() const { return rawValue; }

        static Property opacity() { return {"opacity"}; }
        static Property position() { return {"position"}; }
        static Property x() { return {"position.x"}; }
        static Property y() { return {"position.y"}; }
        static Property bounds() { return {"bounds"}; }
        static Property size() { return {"bounds.size"}; }
        static Property width() { return {"bounds.width"}; }
        static Property height() { return {"bounds.height"}; }
        // The sublayer transform, not the layer's own transform.
        static Property transform() { return {"sublayerTransform"}; }
        static Property scale() { return {"sublayerTransform.scale"}; }
    };

    static std::shared_ptr<LayerAnimation> make(std::shared_ptr<Layer> layer, const Property& property,
        std::optional<LayerValue> from = std::nullopt, std::optional<LayerValue> to = std::nullopt);

    using Chainable::didStart;
    using Chainable::didStop;
    using Chainable::willStart;
    using Chainable::willStop;

    const std::shared_ptr<Layer>& layer() const { return m_layer; }
    // The basic animation that is added to the layer; its start and end values are
    // filled in from the layer when the animation starts running.
    const BasicAnimation& primitive() const { return m_primitive; }
    // Present while the animation is scheduled or running.
    bool hasDelegate() const { return m_delegate != nullptr; }

    // "<LayerAnimation: 0x… opacity>", or "… nil>" without a key path.
    std::string description() const override;

protected:
    LayerAnimation(std::shared_ptr<Layer> layer, BasicAnimation primitive);

    std::string_view className() const override { return "LayerAnimation"; }
    void update(State from, State to) override;
    void willStart() override;
    void didStart() override;
    void didStop() override;

private:
    class Delegate;

    std::shared_ptr<Layer> const m_layer;
    BasicAnimation m_primitive;
    std::shared_ptr<Delegate> m_delegate;
    // The serial of the copy this animation added to the layer, so that stopping
    // removes that copy and never a newer animation under the same key.
    std::uint64_t m_addedSerial = 0;
};

}
