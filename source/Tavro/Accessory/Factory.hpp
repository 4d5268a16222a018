#pragma once

#include "Platform/UI/Application.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/UI/WindowController.hpp"
#include "Sturdel/Fatal.hpp"

#include <QObject>
#include <QString>

#include <algorithm>
#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace tavro {

// Controllers come from the application's storyboards, each under its class's bare
// name in the storyboard its class names through one of the mix-ins below (a subclass
// inherits its superclass's). Every scene controller class has Q_OBJECT, whose class
// name is the scene identifier.
struct StoryboardController { };

// A storyboard's name as a template argument.
template<std::size_t Length>
struct StoryboardName {
    constexpr StoryboardName(const char (&text)[Length]) { std::copy_n(text, Length, name); }
    char name[Length];
};

template<StoryboardName Name>
struct NamedStoryboardController : StoryboardController {
    static QString storyboardName() { return QString::fromLatin1(Name.name); }
};

using MainStoryboardController = NamedStoryboardController<"main">;
using DocumentStoryboardController = NamedStoryboardController<"document">;
using LibraryStoryboardController = NamedStoryboardController<"library">;
using PreferenceStoryboardController = NamedStoryboardController<"preference">;
using SelectorStoryboardController = NamedStoryboardController<"selector">;
using TooltipStoryboardController = NamedStoryboardController<"tooltip">;
using WelcomeStoryboardController = NamedStoryboardController<"welcome">;

// Window controllers of which one lives at a time: construct returns the living one,
// and a new one keeps itself alive until its window's first close.
struct SingletController { };

// The seven storyboards, registered as the platform's storyboard providers; each
// window issue adds its scenes through a registration function called from here.
// Called at the program's start and by the set-up of tests that construct controllers.
void registerStoryboards();

namespace detail {

std::string bareClassName(const QMetaObject& type);
[[noreturn]] void cannotConstruct(const std::string& bareName);
// Keeps `controller` alive until the first close of its window.
void retainUntilWindowCloses(const std::shared_ptr<platform::ui::WindowController>& controller);

}

// A fresh controller of class T (or of a subclass the scene declares) from T's
// storyboard, its view loaded; for a singlet, the living instance when there is one.
// A scene whose controller is not a T stops the program.
template<class T>
std::shared_ptr<T> construct()
{
    static_assert(std::is_base_of_v<StoryboardController, T>, "a storyboard controller names its storyboard");
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if constexpr (std::is_base_of_v<SingletController, T>) {
        static_assert(std::is_base_of_v<platform::ui::WindowController, T>, "only window controllers are singlets");
        for (const auto& window : platform::ui::Application::shared().windows()) {
            auto controller = window->windowController();
            if (controller && typeid(*controller) == typeid(T))
                return std::static_pointer_cast<T>(controller);
        }
    }
    auto bareName = detail::bareClassName(T::staticMetaObject);
    auto object = platform::ui::Storyboard::named(T::storyboardName())->instantiateController(QString::fromStdString(bareName));
    auto controller = std::dynamic_pointer_cast<T>(object);
    if (!controller)
        detail::cannotConstruct(bareName);
    if constexpr (std::is_base_of_v<platform::ui::ViewController, T>)
        controller->view();
    if constexpr (std::is_base_of_v<SingletController, T>)
        detail::retainUntilWindowCloses(controller);
    return controller;
}

// construct<T>(), then hands the represented object over: a view controller takes it
// after its view loaded (empty included); a window controller gives it to its content
// view controller when it has one.
template<class T>
std::shared_ptr<T> construct(std::any representedObject)
{
    auto controller = construct<T>();
    if constexpr (std::is_base_of_v<platform::ui::ViewController, T>) {
        controller->setRepresentedObject(std::move(representedObject));
    } else {
        if (controller->isWindowLoaded()) {
            if (auto content = controller->window()->contentViewController())
                content->setRepresentedObject(std::move(representedObject));
        }
    }
    return controller;
}

// The nibs of the application's menus, by their names.
class Nib {
public:
    enum class Name { libraryTableCellMenu, statusBarMenu };

    constexpr Nib(Name name) : m_name(name) { }
    // Case-sensitive; none for an unknown name.
    static std::optional<Nib> fromRawValue(const QString& rawValue);
    QString rawValue() const;
    Name name() const { return m_name; }
    friend constexpr bool operator==(Nib, Nib) = default;

    // The nib of that name; one without a provider stops the program.
    std::shared_ptr<platform::ui::Nib> construct() const;

private:
    Name m_name;
};

// The first top-level object of a fresh instantiation of `nib` that is a T (a
// subclass counts), or null; the caller owns it, the rest of the instantiation is deleted.
template<class T>
std::unique_ptr<T> object(Nib nib)
{
    std::unique_ptr<T> found;
    for (auto* made : nib.construct()->instantiate(nullptr)) {
        auto* typed = dynamic_cast<T*>(made);
        if (typed && !found)
            found.reset(typed);
        else
            delete made;
    }
    return found;
}

enum class Resource { acknowledgements, changelog, datamodel, storyboard };
QString rawValue(Resource resource);

}

template<>
struct std::hash<tavro::Nib> {
    std::size_t operator()(tavro::Nib nib) const noexcept { return std::hash<int>()(static_cast<int>(nib.name())); }
};
