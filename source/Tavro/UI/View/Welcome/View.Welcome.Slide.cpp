#include "Tavro/UI/View/Welcome/View.Welcome.Slide.hpp"

#include "Motari/Animation/AnimationGroup.hpp"
#include "Motari/Extension/Provider.hpp"
#include "Motari/Extension/View.hpp"
#include "Motari/Extension/ViewAnimationGroup.hpp"

#include <algorithm>

namespace tavro {

WelcomeSlideView::AnimationDirection::AnimationDirection(std::optional<std::size_t> from, std::optional<std::size_t> to)
    : m_case(from && to && *to < *from ? left : right)
{
}

WelcomeSlideView::WelcomeSlideView(QWidget* parent)
    : QWidget(parent)
{
}

std::shared_ptr<motari::AnimationGroup> WelcomeSlideView::showAnimation(std::optional<AnimationDirection> direction)
{
    return animation(direction, true);
}

std::shared_ptr<motari::AnimationGroup> WelcomeSlideView::hideAnimation(std::optional<AnimationDirection> direction)
{
    return animation(direction, false);
}

std::shared_ptr<motari::AnimationGroup> WelcomeSlideView::animation(std::optional<AnimationDirection> direction, bool show)
{
    auto way = direction.value_or(AnimationDirection::right);
    double shift = distance * way.value();
    auto views = animatableViews();
    if (way == AnimationDirection::left)
        std::reverse(views.begin(), views.end());
    auto statics = staticViews();
    auto group = motari::AnimationGroup::make();
    for (auto* view : views) {
        double k = std::find(statics.begin(), statics.end(), view) != statics.end() ? 3 : 1;
        double x = motari::frame(*view).origin.x;
        // The fade and the move each take the item's own share of the crossfade.
        auto item = motari::motari(view).group();
        item->synchronize(motari::AnimationGroup::Forced {});
        if (show)
            item->fadeIn().moveX(x + shift / k, x);
        else
            item->fadeOut().moveX(x, x - shift / k);
        if (show)
            motari::setAlphaValue(*view, 0);
        group->add(item);
    }
    group->crossfade(itemDuration, itemOverlap);
    return group;
}

}
