#include "Motari/Animation/LayerAnimation.hpp"

namespace motari {

// The layer's completion receiver: reports to the animation while it exists.
class LayerAnimation::Delegate final : public BasicAnimationDelegate {
public:
    explicit Delegate(std::weak_ptr<Animation> delegatee)
        : delegatee(std::move(delegatee))
    {
    }

    void animationDidStop(const BasicAnimation&, bool finished) override
    {
        if (auto animation = delegatee.lock())
            animation->setState(finished ? State::finished : State::cancelled);
    }

    std::weak_ptr<Animation> const delegatee;
};

std::shared_ptr<LayerAnimation> LayerAnimation::make(std::shared_ptr<Layer> layer, const Property& property,
    std::optional<LayerValue> from, std::optional<LayerValue> to)
{
    return std::shared_ptr<LayerAnimation>(
        new LayerAnimation(std::move(layer), BasicAnimation(property.keyPath(), std::move(from), std::move(to))));
}

LayerAnimation::LayerAnimation(std::shared_ptr<Layer> layer, BasicAnimation primitive)
    : m_layer(std::move(layer))
    , m_primitive(std::move(primitive))
{
}

void LayerAnimation::willStart()
{
    if (m_primitive.keyPath) {
        std::string const& keyPath = *m_primitive.keyPath;
        if (!m_primitive.fromValue) {
            m_primitive.fromValue = m_layer->presentationValue(keyPath);
            if (!m_primitive.fromValue)
                m_primitive.fromValue = m_layer->value(keyPath);
        }
        if (!m_primitive.toValue)
            m_primitive.toValue = m_layer->value(keyPath);
    }
    m_primitive.duration = timing().lockDuration(timing().duration.value_or(defaultInstance().duration));
    m_primitive.timingFunction = easing().value_or(defaultInstance().easing);
    Animation::willStart();
}

void LayerAnimation::update(State from, State to)
{
    if (isStarted(to)) {
        m_delegate = std::make_shared<Delegate>(weak_from_this());
        m_primitive.delegate = m_delegate;
    } else if (isStopped(to)) {
        m_delegate.reset();
    }
    Animation::update(from, to);
}

void LayerAnimation::didStart()
{
    if (m_primitive.keyPath)
        m_addedSerial = m_layer->addAnimation(m_primitive, *m_primitive.keyPath);
    Animation::didStart();
}

void LayerAnimation::didStop()
{
    // Only our own copy: when a newer animation replaced it under the same key,
    // that one goes on running.
    if (m_primitive.keyPath && m_addedSerial != 0 && m_layer->animationSerial(*m_primitive.keyPath) == m_addedSerial)
        m_layer->removeAnimation(*m_primitive.keyPath);
    m_addedSerial = 0;
    Animation::didStop();
}

std::string LayerAnimation::description() const
{
    std::string text = Animation::description();
    text.pop_back();
    text += " ";
    text += m_primitive.keyPath ? *m_primitive.keyPath : std::string("nil");
    text += ">";
    return text;
}

}
