// The output-folder dialog on a real X server (Xvfb with openbox): run modally over a
// window, its folder pop-up opening the folder panel as a sheet, and what it stores.
#include "Tavro/Application/Preferences.General.OutputDirectoryURL.hpp"
#include "Tavro/UI/View/View.OutputDirectory.hpp"

#include "Internal/Preferences.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UI/OpenPanel.hpp"
#include "Support/EventLoop.hpp"
#include "Support/LogCollector.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/XvfbInput.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/UI/Component/Component.Button.PopUp.URL.hpp"
#include "StoredDefaults.hpp"

#include <QFile>
#include <QPushButton>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::ui::styleMask::titled;
using Path = std::optional<fs::path>;

// The application's preferences over the standard user defaults of the private
// configuration folder, without a stored output folder.
class OutputDirectoryDialog : public support::WindowManagerTest {
protected:
    void SetUp() override
    {
        WindowManagerTest::SetUp();
        if (IsSkipped())
            return;
        previous = internal::Preferences::shared();
        internal::Preferences::setShared(internal::Preferences::make(platform::foundation::UserDefaults::standard()));
        Preferences::general().outputDirectoryURL->clear();
        registerStoryboards();
    }

    void TearDown() override
    {
        if (auto* panel = platform::ui::OpenPanel::shown())
            panel->cancel();
        for (const auto& window : platform::ui::Application::shared().windows())
            window->close();
        support::EventLoop::processPending();
        if (previous)
            internal::Preferences::setShared(previous);
    }

    std::shared_ptr<platform::ui::Window> parentWindow()
    {
        auto parent = platform::ui::Window::make<Window>(QRect(100, 100, 600, 400), titled);
        parent->setContentView(new QPushButton("Library"));
        parent->makeKeyAndOrderFront(nullptr);
        EXPECT_TRUE(exposed(*parent));
        return parent;
    }

    static bool exposed(platform::ui::Window& window)
    {
        return support::pumpUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 60s);
    }

    static URLPopUpButton* popUpOf(platform::ui::Window& dialog)
    {
        auto content = std::dynamic_pointer_cast<OutputDirectoryViewController>(dialog.contentViewController());
        return content ? content->outputDirectoryPopUpButton.get() : nullptr;
    }

    // A real click on the pop-up: without a folder it opens the panel at once.
    static platform::ui::OpenPanel* clickPopUp(URLPopUpButton& popUp)
    {
        support::XvfbInput input;
        auto centre = popUp.mapToGlobal(popUp.rect().center());
        input.movePointer(static_cast<std::int16_t>(centre.x()), static_cast<std::int16_t>(centre.y()));
        input.buttonPress(1);
        input.buttonRelease(1);
        support::pumpUntil([] { return platform::ui::OpenPanel::shown() != nullptr; }, 60s);
        return platform::ui::OpenPanel::shown();
    }

    std::string stored(const std::string& key)
    {
        platform::foundation::UserDefaults::standard()->synchronize();
        return storedWithPython(platform::foundation::UserDefaults::standard()->file(), key, scratch.path());
    }

    support::TemporaryDirectory scratch;
    support::TemporaryDirectory exports;

private:
    std::shared_ptr<internal::Preferences> previous;
};

TEST_F(OutputDirectoryDialog, AFolderChosenInTheSheetEndsTheModalRunWithIt)
{
    support::DefaultLogScope log;
    auto parent = parentWindow();
    bool chosen = false;
    platform::foundation::MainQueue::async([&] {
        auto modal = platform::ui::Application::shared().modalWindow();
        auto* popUp = modal ? popUpOf(*modal) : nullptr;
        if (!popUp)
            return platform::ui::Application::shared().abortModal();
        if (!exposed(*modal))
            return modal->close();
        EXPECT_EQ(modal->windowHandle()->transientParent(), parent->windowHandle());
        EXPECT_EQ(popUp->url(), std::nullopt);
        // The window's focus widget: `hasFocus()` also asks that the window be active,
        // which a loaded window manager may not have settled yet.
        EXPECT_EQ(modal->focusWidget(), popUp) << "the pop-up has the focus";
        EXPECT_TRUE(QFile::exists(support::writeScreenshot(*parent, *modal, "output-dialog-empty")));
        auto* panel = clickPopUp(*popUp);
        if (!panel) {
            ADD_FAILURE() << "no folder panel";
            return modal->close();
        }
        EXPECT_EQ(panel->sheetParent(), modal);
        exposed(*panel);
        // The panel is larger than the dialog it hangs from: the whole screen shows both.
        EXPECT_FALSE(support::writeRootScreenshot("output-dialog-sheet").isNull());
        panel->choose({ QUrl::fromLocalFile(QString::fromStdString(exports.path())) });
        chosen = true;
        panel->ok();
    });
    EXPECT_EQ(Preferences::general().outputDirectory(true, true, parent), Path(fs::path(exports.path())));
    EXPECT_TRUE(chosen);
    EXPECT_EQ(Preferences::general().outputDirectoryURL->get(), Path(fs::path(exports.path())));
    EXPECT_EQ(stored("General.OutputDirectory.Path"), "'" + exports.path() + "'");
    for (const auto& window : platform::ui::Application::shared().windows())
        EXPECT_FALSE(window != parent && window->isVisible()) << "the dialog and the panel have closed";
    auto lines = log.collector->lines();
    auto opened = std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line.find("Output directory dialog did open.") != std::string::npos; });
    auto closing = std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line.find("Output directory dialog is closing.") != std::string::npos; });
    ASSERT_NE(opened, lines.end());
    ASSERT_NE(closing, lines.end());
    EXPECT_LT(opened, closing);
}

TEST_F(OutputDirectoryDialog, ACancelledPanelKeepsTheDialogAndTheWindowManagersCloseEndsTheRunWithOK)
{
    auto parent = parentWindow();
    bool cancelled = false;
    bool keptOpen = false;
    platform::foundation::MainQueue::async([&] {
        auto modal = platform::ui::Application::shared().modalWindow();
        auto* popUp = modal ? popUpOf(*modal) : nullptr;
        if (!popUp)
            return platform::ui::Application::shared().abortModal();
        exposed(*modal);
        if (auto* panel = clickPopUp(*popUp)) {
            panel->cancel();
            cancelled = true;
        }
        support::EventLoop::processPending();
        keptOpen = modal->isVisible() && platform::ui::Application::shared().modalWindow() == modal;
        support::XvfbInput().closeThroughWindowManager(static_cast<xcb_window_t>(modal->winId()));
    });
    auto controller = construct<OutputDirectoryWindowController>();
    EXPECT_EQ(controller->showModalWindow(parent), platform::ui::modalResponse::OK);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(keptOpen) << "a panel cancelled before any choice leaves the dialog open";
    EXPECT_FALSE(controller->window() && controller->window()->isVisible());
    EXPECT_EQ(Preferences::general().outputDirectoryURL->get(), std::nullopt);
    // The waiting call, closed the same way, reads the preference again and finds none.
    platform::foundation::MainQueue::async([&] {
        auto modal = platform::ui::Application::shared().modalWindow();
        if (!modal || !popUpOf(*modal))
            return platform::ui::Application::shared().abortModal();
        exposed(*modal);
        support::XvfbInput().closeThroughWindowManager(static_cast<xcb_window_t>(modal->winId()));
    });
    EXPECT_EQ(Preferences::general().outputDirectory(true, true, parent), std::nullopt);
}

TEST_F(OutputDirectoryDialog, AStoredFolderThatIsGoneIsClearedAsTheDialogLoadsAndASecondRequestShowsTheSameWindow)
{
    auto gone = fs::path(exports.path()) / "gone";
    fs::create_directory(gone);
    Preferences::general().outputDirectoryURL->set(gone);
    EXPECT_EQ(stored("General.OutputDirectory.Path"), "'" + gone.string() + "'");
    fs::remove_all(gone);

    EXPECT_FALSE(Preferences::general().canOutput(true));
    auto modalFree = platform::ui::Application::shared().modalWindow() == nullptr;
    EXPECT_TRUE(modalFree);
    std::shared_ptr<platform::ui::Window> dialog;
    for (const auto& window : platform::ui::Application::shared().windows()) {
        if (popUpOf(*window))
            dialog = window;
    }
    ASSERT_TRUE(dialog);
    EXPECT_EQ(popUpOf(*dialog)->url(), std::nullopt);
    EXPECT_EQ(stored("General.OutputDirectory.Path"), "None");
    ASSERT_TRUE(exposed(*dialog));

    EXPECT_FALSE(Preferences::general().canOutput(true));
    int dialogs = 0;
    for (const auto& window : platform::ui::Application::shared().windows())
        dialogs += popUpOf(*window) ? 1 : 0;
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(dialog->isVisible());
}

}}
}
