#pragma once

// The fixture of the preference panes' display tests: each pane shown alone in a
// window of the test over the application's preferences in a private configuration
// folder, with real clicks and keys.
#include "Internal/Preferences.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/System/LoginItems.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/TextField.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/EventLoop.hpp"
#include "Support/ShownAt.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/XvfbInput.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Numeric.hpp"
#include "StoredDefaults.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

namespace tavro::testing {

using namespace std::chrono_literals;

// The application's preferences over the standard user defaults of the private
// configuration folder, an autostart folder of the test's own, and each pane shown
// alone in a window of the test.
class PreferencePaneFixture : public support::WindowManagerTest {
protected:
    void SetUp() override
    {
        WindowManagerTest::SetUp();
        if (IsSkipped())
            return;
        auto defaults = platform::foundation::UserDefaults::standard();
        // Each test starts from the defaults, whatever an earlier test of the program stored.
        for (const auto& key : defaults->dictionaryRepresentation().keys())
            defaults->removeObject(key);
        // And on disk: the second programs of the restart tests write the file behind this
        // process's back, and the process never reads it again.
        defaults->synchronize();
        std::error_code ignored;
        std::filesystem::remove(defaults->file(), ignored);
        previous = internal::Preferences::shared();
        internal::Preferences::setShared(internal::Preferences::make(defaults));
        platform::system::LoginItems::setShared(platform::system::LoginItems::make(autostart(), "/usr/bin/tavro"));
        platform::ui::Application::shared().setBeepHook([this] { ++beeps; });
        registerResources();
        registerStoryboards();
    }

    void TearDown() override
    {
        for (const auto& window : platform::ui::Application::shared().windows())
            window->close();
        support::EventLoop::processPending();
        platform::ui::Application::shared().setBeepHook(nullptr);
        platform::system::LoginItems::setShared(nullptr);
        if (previous)
            internal::Preferences::setShared(previous);
    }

    std::filesystem::path autostart() const { return std::filesystem::path(folders.path()) / "autostart"; }

    bool autostartEntryExists() const { return std::filesystem::exists(autostart()) && !std::filesystem::is_empty(autostart()); }

    template<class Controller>
    std::shared_ptr<Controller> pane(const char* scene)
    {
        return std::dynamic_pointer_cast<Controller>(platform::ui::Storyboard::named("preference")->instantiateController(QString::fromLatin1(scene)));
    }

    // The pane as the content of a window of its own, shown and active.
    std::shared_ptr<platform::ui::Window> show(const std::shared_ptr<platform::ui::ViewController>& content)
    {
        auto window = platform::ui::Window::make(QRect(200, 120, 560, 460), platform::ui::styleMask::titled | platform::ui::styleMask::closable);
        window->setContentViewController(content);
        window->makeKeyAndOrderFront(nullptr);
        EXPECT_TRUE(support::pumpUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed() && window->isActiveWindow(); }, 60s));
        support::EventLoop::processPending();
        return window;
    }

    static void click(QWidget& widget)
    {
        support::XvfbInput input;
        QPoint centre;
        EXPECT_TRUE(support::waitUntilShownAt(input, widget, QPoint(std::min(widget.width() / 2, 8), widget.height() / 2), centre));
        input.movePointer(static_cast<std::int16_t>(centre.x()), static_cast<std::int16_t>(centre.y()));
        input.buttonPress(1);
        input.buttonRelease(1);
    }

    // A real click on the named button of `view`, and the turn it starts.
    static void clickButton(QWidget& view, const char* name)
    {
        auto* button = view.findChild<platform::ui::Button*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        bool clicked = false;
        auto connection = QObject::connect(button, &QPushButton::clicked, [&] { clicked = true; });
        click(*button);
        EXPECT_TRUE(support::pumpUntil([&] { return clicked; }, 60s)) << name;
        QObject::disconnect(connection);
    }

    std::string stored(const std::string& key)
    {
        platform::foundation::UserDefaults::standard()->synchronize();
        return storedWithPython(platform::foundation::UserDefaults::standard()->file(), key, folders.path());
    }

    support::TemporaryDirectory folders;
    int beeps = 0;

private:
    std::shared_ptr<internal::Preferences> previous;
};

// Types `text` into the setting's field over what it shows, then Tab ends the edit.
inline void type(NumericSetting& setting, const QString& text)
{
    auto* field = setting.textField();
    field->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(support::pumpUntil([&] { return field->hasFocus(); }, 60s));
    field->selectAll();
    // Key events carrying each character, as a keyboard layout would make them ("∞"
    // has no key of its own).
    for (auto character : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(field, &release);
    }
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(support::pumpUntil([&] { return !field->hasFocus(); }, 60s));
}

}
