#pragma once

#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/UI/WindowController.hpp"

#include <QObject>

#include <memory>
#include <string>
#include <typeinfo>

namespace tavro {

namespace detail {

[[noreturn]] void failedCast(const char* actual, const char* declared);

// `object` as a Declared, stopping the program when it is of another class: such a
// mismatch is a fault of a scene or a declaration, never of user input.
template<class Declared, class Object>
Declared* castOrStop(Object* object)
{
    if (!object)
        return nullptr;
    if (auto* typed = dynamic_cast<Declared*>(object))
        return typed;
    failedCast(object->metaObject()->className(), Declared::staticMetaObject.className());
}

template<class Declared, class Object>
std::shared_ptr<Declared> castOrStop(const std::shared_ptr<Object>& object)
{
    if (!object)
        return nullptr;
    if (auto typed = std::dynamic_pointer_cast<Declared>(object))
        return typed;
    failedCast(object->metaObject()->className(), Declared::staticMetaObject.className());
}

}

// Typed access to what a controller or window holds, by the classes it declares:
// view controllers `CastView` and `CastObject`, window controllers `CastViewController`
// and `CastWindow`, windows `CastView`. Built afresh on each access; nothing is cached.
template<class Value>
class Cast {
public:
    explicit Cast(Value& value) : m_value(value) { }

    // A view controller's view, loaded if need be, as its declared class.
    auto* view() const
        requires std::is_base_of_v<platform::ui::ViewController, Value>
    {
        return detail::castOrStop<typename Value::CastView>(m_value.view());
    }

    // The represented object as the declared type; null for none or another type.
    auto object() const
        requires std::is_base_of_v<platform::ui::ViewController, Value>
    {
        return m_value.template representedObjectAs<typename Value::CastObject>();
    }

    // A window controller's content view controller; null when it has none.
    auto viewController() const
        requires std::is_base_of_v<platform::ui::WindowController, Value>
    {
        using Declared = typename Value::CastViewController;
        return m_value.isWindowLoaded() ? detail::castOrStop<Declared>(m_value.window()->contentViewController()) : std::shared_ptr<Declared>();
    }

    // A window controller's window; null when it has none.
    auto window() const
        requires std::is_base_of_v<platform::ui::WindowController, Value>
    {
        using Declared = typename Value::CastWindow;
        return m_value.isWindowLoaded() ? detail::castOrStop<Declared>(m_value.window()) : std::shared_ptr<Declared>();
    }

    // A window's content view; null when it has none.
    auto* view() const
        requires std::is_base_of_v<platform::ui::Window, Value>
    {
        return detail::castOrStop<typename Value::CastView>(m_value.contentView());
    }

private:
    Value& m_value;
};

template<class Value>
Cast<Value> cast(Value& value)
{
    return Cast<Value>(value);
}

}
