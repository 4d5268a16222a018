#include "Motari/Extension/ViewAnimationGroup.hpp"

#include "Motari/Animation/ViewAnimation.hpp"
#include "Motari/Extension/View.hpp"
#include "Motari/Layer/Layer.hpp"

namespace motari {

using Property = LayerAnimation::Property;

std::shared_ptr<ViewAnimationGroup> ViewAnimationGroup::make(QWidget* view)
{
    return std::shared_ptr<ViewAnimationGroup>(new ViewAnimationGroup(view));
}

std::shared_ptr<ViewAnimationGroup> ViewAnimationGroup::make(const ViewProvider& provider)
{
    return make(provider.view());
}

ViewAnimationGroup::ViewAnimationGroup(QWidget* view)
    : m_view(view)
{
}

namespace {

template <class Value>
std::optional<LayerValue> boxed(const std::optional<Value>& value)
{
    if (!value)
        return std::nullopt;
    return LayerValue(*value);
}

}

ViewAnimationGroup& ViewAnimationGroup::addViewAnimation(const std::shared_ptr<ViewAnimation>& animation)
{
    return add(animation);
}

ViewAnimationGroup& ViewAnimationGroup::fade(std::optional<double> from, std::optional<double> to)
{
    auto animation = ViewAnimation::make(*this, Property::opacity(), boxed(from), boxed(to));
    if (to)
        animation->sync([alpha = *to](QWidget& view) { setAlphaValue(view, alpha); });
    return addViewAnimation(animation);
}

ViewAnimationGroup& ViewAnimationGroup::fadeIn() { return fade(std::nullopt, 1.0); }
ViewAnimationGroup& ViewAnimationGroup::fadeOut() { return fade(std::nullopt, 0.0); }

ViewAnimationGroup& ViewAnimationGroup::move(std::optional<petrin::Point> from, std::optional<petrin::Point> to)
{
    auto animation = ViewAnimation::make(*this, Property::position(), boxed(from), boxed(to));
    if (to) {
        animation->sync([point = *to](QWidget& view) {
            petrin::Rect rect = frame(view);
            rect.origin = point;
            setFrame(view, rect);
        });
    }
    return addViewAnimation(animation);
}

ViewAnimationGroup& ViewAnimationGroup::moveX(std::optional<double> from, std::optional<double> to)
{
    auto animation = ViewAnimation::make(*this, Property::x(), boxed(from), boxed(to));
    if (to) {
        animation->sync([x = *to](QWidget& view) {
            petrin::Rect rect = frame(view);
            rect.origin.x = x;
            setFrame(view, rect);
        });
    }
    return addViewAnimation(animation);
}

ViewAnimationGroup& ViewAnimationGroup::moveY(std::optional<double> from, std::optional<double> to)
{
    auto animation = ViewAnimation::make(*this, Property::y(), boxed(from), boxed(to));
    if (to) {
        animation->sync([y = *to](QWidget& view) {
            petrin::Rect rect = frame(view);
            rect.origin.y = y;
            setFrame(view, rect);
        });
    }
    return addViewAnimation(animation);
}

ViewAnimationGroup& ViewAnimationGroup::resize(std::optional<petrin::Size> from, std::optional<petrin::Size> to)
{
    auto animation = ViewAnimation::make(*this, Property::size(), boxed(from), boxed(to));
    if (to) {
        animation->sync([size = *to](QWidget& view) {
            petrin::Rect rect = frame(view);
            rect.size = size;
            setFrame(view, rect);
        });
    }
    return addViewAnimation(animation);
}

ViewAnimationGroup& ViewAnimationGroup::transform(std::optional<Transform3D> from, std::optional<Transform3D> to)
{
    auto animation = ViewAnimation::make(*this, Property::transform(), boxed(from), boxed(to));
    if (to) {
        animation->sync([transform = *to](QWidget& view) {
            if (auto const layer = Layer::of(&view))
                layer->setSublayerTransform(transform);
        });
    }
    return addViewAnimation(animation);
}

ViewAnimationGroup& ViewAnimationGroup::scale(std::optional<double> from, std::optional<double> to)
{
    auto animation = ViewAnimation::make(*this, Property::scale(), boxed(from), boxed(to));
    if (to) {
        animation->sync([factor = *to](QWidget& view) {
            if (auto const layer = Layer::of(&view))
                layer->setSublayerTransform(Transform3D::scale(factor, factor, 0));
        });
    }
    return addViewAnimation(animation);
}

ViewAnimationGroup& ViewAnimationGroup::add(std::shared_ptr<Animation> animation)
{
    AnimationGroup::add(std::move(animation));
    return *this;
}

ViewAnimationGroup& ViewAnimationGroup::remove(const std::shared_ptr<Animation>& animation)
{
    AnimationGroup::remove(animation);
    return *this;
}

ViewAnimationGroup& ViewAnimationGroup::synchronize(Synchronisation synchronization)
{
    AnimationGroup::synchronize(std::move(synchronization));
    return *this;
}

ViewAnimationGroup& ViewAnimationGroup::unsynchronize()
{
    AnimationGroup::unsynchronize();
    return *this;
}

ViewAnimationGroup& ViewAnimationGroup::crossfade(double duration, double overlap)
{
    AnimationGroup::crossfade(duration, overlap);
    return *this;
}

}
