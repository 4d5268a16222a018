#include "Tavro/UI/View/Selector/View.Selector.Toolset.Item.hpp"

#include "Platform/UI/Font.hpp"

#include <QHBoxLayout>

namespace tavro {

ScreenSelectorToolsetItemView::ScreenSelectorToolsetItemView(QWidget* parent)
    : Component(parent)
{
    platform::ui::installAccessibilityFactory();
}

platform::ui::Button* ScreenSelectorToolsetItemView::makeInnerButton(platform::ui::Responder& target, platform::ui::ImagePosition position)
{
    auto* button = new platform::ui::Button(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(button);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setImagePosition(position);
    button->setButtonType(platform::ui::ButtonType::push);
    button->setFont(platform::ui::Font::labelFont(platform::ui::Font::smallSystemFontSize()));
    button->setTarget(&target);
    button->setAction(QStringLiteral("handleButtonAction:"));
    return button;
}

}
