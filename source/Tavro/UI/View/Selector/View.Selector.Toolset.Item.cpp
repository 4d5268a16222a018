#include "Tavro/UI/View/Selector/View.Selector.Toolset.Item.hpp"

namespace tavro {

ScreenSelectorToolsetItemView::ScreenSelectorToolsetItemView(QWidget* parent)
    : Component(parent)
{
    platform::ui::installAccessibilityFactory();
}

}
