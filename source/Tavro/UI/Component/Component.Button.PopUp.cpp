// Before any Qt header: Bindle names a variable "signals", a Qt keyword macro.
#include "Bindle/Controls.hpp"

#include "Tavro/UI/Component/Component.Button.PopUp.hpp"

#include "Platform/UI/SharedHandle.hpp"

#include <QPointer>

#include <algorithm>

namespace tavro {

void PopUpButton::setItemObjects(std::vector<NameIdentifierPointer> objects)
{
    m_itemObjects = std::move(objects);
    {
        Batch batch(*this);
        removeAllItems();
        QStringList titles;
        for (auto& object : m_itemObjects)
            titles.push_back(object ? object->name() : QString());
        addItems(titles);
    }
    // Through the property, so that its observers learn of the selection in the new list.
    setProperty("selectedItemObject", QVariant::fromValue(property("selectedItemObject").value<NameIdentifierPointer>()));
}

NameIdentifierPointer PopUpButton::selectedItemObject() const
{
    int index = indexOfSelectedItem();
    if (index < 0 || index >= static_cast<int>(m_itemObjects.size()))
        return nullptr;
    return m_itemObjects[index];
}

void PopUpButton::setSelectedItemObject(NameIdentifierPointer object)
{
    auto found = object ? std::find(m_itemObjects.begin(), m_itemObjects.end(), object) : m_itemObjects.end();
    if (found != m_itemObjects.end())
        setObjectValue(static_cast<int>(found - m_itemObjects.begin()));
    else
        setObjectValue(std::any {});
    Q_EMIT selectedItemObjectChanged();
}

std::optional<QString> PopUpButton::selectedItemObjectIdentifier() const
{
    if (auto object = selectedItemObject())
        return object->identifier();
    return std::nullopt;
}

void PopUpButton::setSelectedItemObjectIdentifier(const std::optional<QString>& identifier)
{
    NameIdentifierPointer chosen;
    if (identifier) {
        auto found = std::find_if(m_itemObjects.begin(), m_itemObjects.end(),
            [&](const auto& object) { return object && object->identifier() == *identifier; });
        if (found != m_itemObjects.end())
            chosen = *found;
    }
    setProperty("selectedItemObject", QVariant::fromValue(chosen));
}

std::shared_ptr<IdentifierProperty> selectedItemObjectIdentifierProperty(PopUpButton* button)
{
    QPointer<PopUpButton> weak(button);
    auto read = [weak]() -> std::optional<QString> {
        if (!weak)
            return std::nullopt;
        return weak->selectedItemObjectIdentifier();
    };
    bindle::PropertyAccessor<QObject, std::optional<QString>> accessor(
        [read](const QObject&) { return read(); },
        [weak](QObject&, const std::optional<QString>& identifier) {
            if (weak)
                weak->setSelectedItemObjectIdentifier(identifier);
        },
        "selectedItemObjectIdentifier");
    auto changes = bindle::didSendAction(*button).map([read](const bindle::Unit&) { return read(); });
    return IdentifierProperty::make(platform::ui::sharedHandle(button), std::move(accessor), std::move(changes));
}

}
