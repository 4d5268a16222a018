#include "Platform/UI/Accessibility.hpp"

#include <QAccessibleWidget>
#include <QWidget>

#include <utility>

namespace platform::ui {

QAccessible::Role accessibleRole(const QString& platformRole)
{
    static const std::pair<const char*, QAccessible::Role> roles[] = {
        { "AXButton", QAccessible::Button },
        { "AXTextField", QAccessible::EditableText },
        { "AXStaticText", QAccessible::StaticText },
        { "AXGroup", QAccessible::Grouping },
        { "AXCheckBox", QAccessible::CheckBox },
        { "AXImage", QAccessible::Graphic },
        { "AXToolbar", QAccessible::ToolBar },
    };
    for (auto const& [name, role] : roles) {
        if (platformRole == QLatin1String(name))
            return role;
    }
    return QAccessible::Client;
}

namespace {

QAccessibleInterface* elementFactory(const QString& /*className*/, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    auto* element = dynamic_cast<AccessibilityElement*>(object);
    if (!widget || !element)
        return nullptr;
    return new QAccessibleWidget(widget, accessibleRole(element->accessibilityRole()));
}

}

void installAccessibilityFactory()
{
    static bool const installed = [] {
        QAccessible::installFactory(elementFactory);
        return true;
    }();
    (void)installed;
}

}
