#include "Motari/Animation/ViewAnimation.hpp"

#include "Motari/Extension/Provider.hpp"

namespace motari {

std::shared_ptr<ViewAnimation> ViewAnimation::make(
    QWidget* view, const Property& property, std::optional<LayerValue> from, std::optional<LayerValue> to)
{
    return make(ViewMotari(view), property, std::move(from), std::move(to));
}

std::shared_ptr<ViewAnimation> ViewAnimation::make(
    const ViewProvider& provider, const Property& property, std::optional<LayerValue> from, std::optional<LayerValue> to)
{
    QWidget* const view = provider.view();
    // A view that is gone leaves a layer of its own, which shows nothing.
    auto layer = view ? provider.layer() : Layer::make();
    return std::shared_ptr<ViewAnimation>(new ViewAnimation(
        view, std::move(layer), BasicAnimation(property.keyPath(), std::move(from), std::move(to))));
}

ViewAnimation::ViewAnimation(QWidget* view, std::shared_ptr<Layer> layer, BasicAnimation primitive)
    : Chainable(std::move(layer), std::move(primitive))
    , m_view(view)
{
}

ViewAnimation& ViewAnimation::sync(std::function<void(QWidget&)> block)
{
    std::weak_ptr<Animation> const weak = weak_from_this();
    Animation::didStart([weak, block = std::move(block)] {
        auto const animation = std::static_pointer_cast<ViewAnimation>(weak.lock());
        if (!animation)
            return;
        if (QWidget* const view = animation->view())
            block(*view);
    });
    return *this;
}

}
