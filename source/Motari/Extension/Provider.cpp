#include "Motari/Extension/Provider.hpp"

#include "Motari/Extension/ViewAnimationGroup.hpp"
#include "Motari/Layer/Layer.hpp"

namespace motari {

std::shared_ptr<Layer> ViewProvider::layer() const
{
    QWidget* const widget = view();
    if (!widget)
        return nullptr;
    if (auto existing = Layer::of(widget))
        return existing;
    auto layer = Layer::attach(widget);
    layer->setContentsRedrawPolicy(Layer::ContentsRedrawPolicy::onSetNeedsDisplay);
    return layer;
}

std::shared_ptr<ViewAnimationGroup> ViewProvider::group() const
{
    return ViewAnimationGroup::make(view());
}

bool isAnimating(const Layer& layer, std::optional<std::string_view> keyPath)
{
    return keyPath && layer.animation(*keyPath) != nullptr;
}

bool isAnimating(const QWidget* view, std::optional<std::string_view> keyPath)
{
    auto const layer = Layer::of(view);
    return layer && isAnimating(*layer, keyPath);
}

}
