#pragma once

#include "Tavro/UI/Component/Component.hpp"

#include "Tavro/UI/Component/Component.Menu.hpp"

#include "Bindle/PropertyProxy.hpp"
#include "Platform/UI/PopUpButton.hpp"

#include <QObject>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavro {

using NameIdentifierPointer = std::shared_ptr<Menu::NameIdentifier>;

// A pop-up whose items are objects: item i shows the name of object i of
// `itemObjects`, and the selection reads and writes as an object or as its
// identifier. Made through `make`, which runs `initialize()`. Main thread only.
class PopUpButton : public platform::ui::PopUpButton {
    Q_OBJECT
    Q_PROPERTY(tavro::NameIdentifierPointer selectedItemObject READ selectedItemObject WRITE setSelectedItemObject NOTIFY selectedItemObjectChanged)

public:
    template<class T = PopUpButton, class... Arguments>
    static T* make(Arguments&&... arguments)
    {
        return makeInitialized<T>(std::forward<Arguments>(arguments)...);
    }

    explicit PopUpButton(QWidget* parent = nullptr) : platform::ui::PopUpButton(parent) { }

    const std::vector<NameIdentifierPointer>& itemObjects() const { return m_itemObjects; }
    // Replaces the items with the objects' names, in order, and announces the selection anew.
    void setItemObjects(std::vector<NameIdentifierPointer> objects);

    // The object at the selected index; none without a selection.
    NameIdentifierPointer selectedItemObject() const;
    // Selects the object's item (found by identity); none, or an object not listed,
    // selects nothing. Every write is announced; the user's choices are not.
    void setSelectedItemObject(NameIdentifierPointer object);

    std::optional<QString> selectedItemObjectIdentifier() const;
    // Selects the first object with exactly this identifier, or nothing.
    void setSelectedItemObjectIdentifier(const std::optional<QString>& identifier);

    virtual void initialize() { }

Q_SIGNALS:
    void selectedItemObjectChanged();

private:
    std::vector<NameIdentifierPointer> m_itemObjects;
};

using IdentifierProperty = bindle::MutablePropertyProxy<QObject, std::optional<QString>>;

// The selected identifier as a read-write property: its changes are the user's
// choices (each action the button sends, read at that moment); writes from code select
// without sending anything. The button is not kept alive.
std::shared_ptr<IdentifierProperty> selectedItemObjectIdentifierProperty(PopUpButton* button);

}

Q_DECLARE_METATYPE(tavro::NameIdentifierPointer)
