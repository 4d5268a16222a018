#include "Tavro/UI/Component/Component.Button.hpp"

#include <algorithm>
#include <cmath>

namespace tavro {

ButtonCell::ImageTitleRect ButtonCell::imageTitleRect(const QRectF& bounds) const
{
    return imageTitleRect(bounds, platform::ui::ButtonCell::imageRect(bounds), platform::ui::ButtonCell::titleRect(bounds),
        attributedTitleSize().width(), m_iconLabelGap);
}

ButtonCell::ImageTitleRect ButtonCell::imageTitleRect(const QRectF& bounds, const QRectF& platformImage,
    const QRectF& platformTitle, double titleTextWidth, double gap)
{
    double imageWidth = platformImage.width();
    double titleWidth = std::min(platformTitle.width(), titleTextWidth);
    double sum = imageWidth + titleWidth;
    if (!(sum > 0))
        gap = 0;
    // Centred within the width measured from 0, whatever the origin of the bounds.
    double left = (bounds.width() - sum - gap) / 2;
    QRectF image(std::round(left), std::round(platformImage.y()), platformImage.width(), platformImage.height());
    QRectF title(std::round(image.right() + gap), std::round(platformTitle.y()), std::ceil(titleWidth), platformTitle.height());
    return { image, title };
}

bool ButtonCell::laysOutGroup() const
{
    return controlView() && controlView()->imagePosition() == platform::ui::ImagePosition::imageLeft;
}

QRectF ButtonCell::imageRect(const QRectF& bounds) const
{
    return laysOutGroup() ? imageTitleRect(bounds).image : platform::ui::ButtonCell::imageRect(bounds);
}

QRectF ButtonCell::titleRect(const QRectF& bounds) const
{
    return laysOutGroup() ? imageTitleRect(bounds).title : platform::ui::ButtonCell::titleRect(bounds);
}

}
