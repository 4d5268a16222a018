#include "Tavro/Application/Preferences.General.OutputDirectoryURL.hpp"
#include "Tavro/UI/View/View.OutputDirectory.hpp"

#include "Tavro/Application/PreferencesTestSupport.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/UI/OpenPanel.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"
#include "Tavro/UI/Component/Component.Button.PopUp.URL.hpp"

#include <QUrl>

#include <chrono>
#include <filesystem>
#include <optional>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Path = std::optional<fs::path>;

std::vector<std::shared_ptr<OutputDirectoryWindowController>> dialogs()
{
    std::vector<std::shared_ptr<OutputDirectoryWindowController>> found;
    for (auto const& window : platform::ui::Application::shared().windows()) {
        if (auto controller = std::dynamic_pointer_cast<OutputDirectoryWindowController>(window->windowController()))
            found.push_back(controller);
    }
    return found;
}

class OutputDirectoryDialogTest : public test::PreferencesTest {
protected:
    OutputDirectoryDialogTest()
    {
        support::WidgetApplication::application();
        registerStoryboards();
    }

    void TearDown() override
    {
        for (auto const& dialog : dialogs())
            dialog->close();
        PreferencesTest::TearDown();
    }

    static const Preferences::General& general() { return Preferences::general(); }

    support::TemporaryDirectory exports;
};

TEST_F(OutputDirectoryDialogTest, CanOutputOpensOneDialogWithoutWaitingWhenNoFolderIsUsable)
{
    EXPECT_FALSE(general().canOutput(true));
    auto open = dialogs();
    ASSERT_EQ(open.size(), 1u);
    auto window = open.front()->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(platform::ui::Application::shared().modalWindow(), nullptr);
    EXPECT_TRUE(support::pumpUntil([&] { return window->isKeyWindow(); }, 60s));

    EXPECT_FALSE(general().canOutput(true));
    EXPECT_EQ(dialogs(), open);
}

TEST_F(OutputDirectoryDialogTest, CanOutputWithAUsableFolderOpensNothing)
{
    general().outputDirectoryURL->set(fs::path(exports.path()));
    EXPECT_TRUE(general().canOutput(true));
    EXPECT_TRUE(dialogs().empty());
}

// What the user does while the dialog runs modally, and what the waiting call gets.
TEST_F(OutputDirectoryDialogTest, TheModalRunEndsWithTheFolderChosenOrNoneWhenClosed)
{
    using platform::ui::styleMask::titled;
    auto parent = platform::ui::Window::make<Window>(QRect(40, 40, 500, 300), titled);
    parent->makeKeyAndOrderFront(nullptr);
    enum class Step { choose, cancelThenClose, close };
    struct Case {
        Step step;
        Path expected;
    };
    for (auto const& test : { Case { Step::choose, fs::path(exports.path()) }, Case { Step::cancelThenClose, std::nullopt }, Case { Step::close, std::nullopt } }) {
        general().outputDirectoryURL->clear();
        bool answered = false;
        platform::foundation::MainQueue::async([&] {
            auto modal = platform::ui::Application::shared().modalWindow();
            auto content = modal ? std::dynamic_pointer_cast<OutputDirectoryViewController>(modal->contentViewController()) : nullptr;
            if (!content)
                return platform::ui::Application::shared().abortModal();
            EXPECT_EQ(modal->parentWindow(), parent);
            answered = true;
            if (test.step == Step::close)
                return modal->close();
            // Without a folder, a press opens the folder panel at once, as a sheet.
            content->outputDirectoryPopUpButton->showPopup();
            auto* panel = platform::ui::OpenPanel::shown();
            if (!panel) {
                ADD_FAILURE() << "no folder panel";
                return modal->close();
            }
            EXPECT_EQ(panel->sheetParent(), modal);
            if (test.step == Step::choose) {
                panel->choose({ QUrl::fromLocalFile(QString::fromStdString(exports.path())) });
                panel->ok();
                return;
            }
            panel->cancel();
            support::EventLoop::processPending();
            EXPECT_TRUE(modal->isVisible()) << "a cancelled panel leaves the dialog open";
            EXPECT_EQ(platform::ui::Application::shared().modalWindow(), modal);
            modal->close();
        });
        EXPECT_EQ(general().outputDirectory(true, true, parent), test.expected) << "step " << int(test.step);
        EXPECT_TRUE(answered);
        EXPECT_EQ(general().outputDirectoryURL->get(), test.expected);
        for (auto const& dialog : dialogs())
            EXPECT_FALSE(dialog->window()->isVisible());
    }
    parent->close();
}

// A stored folder that is gone is cleared as the dialog loads; one that exists stays
// and shows in the pop-up.
TEST_F(OutputDirectoryDialogTest, LoadingTheDialogWritesBackTheFolderItShows)
{
    auto gone = fs::path(exports.path()) / "gone";
    fs::create_directory(gone);
    struct Case {
        fs::path stored;
        Path kept;
    };
    for (auto const& test : { Case { gone, std::nullopt }, Case { fs::path(exports.path()), fs::path(exports.path()) } }) {
        general().outputDirectoryURL->set(test.stored);
        fs::remove_all(gone);
        auto controller = construct<OutputDirectoryWindowController>();
        auto content = std::dynamic_pointer_cast<OutputDirectoryViewController>(controller->window()->contentViewController());
        ASSERT_TRUE(content);
        auto const shown = content->outputDirectoryPopUpButton->url();
        EXPECT_EQ(shown ? Path(fs::path(shown->toStdString())) : std::nullopt, test.kept);
        EXPECT_EQ(general().outputDirectoryURL->get(), test.kept);
        EXPECT_EQ(Preferences::general().outputDirectoryPath->get().has_value(), test.kept.has_value());
        controller->close();
    }
}

// Closing the dialog that is not run modally leaves another window's modal run going.
TEST_F(OutputDirectoryDialogTest, ClosingTheDialogOutsideAModalRunStopsNoOtherRun)
{
    using platform::ui::styleMask::titled;
    EXPECT_FALSE(general().canOutput(true));
    auto open = dialogs();
    ASSERT_EQ(open.size(), 1u);
    auto other = platform::ui::Window::make<Window>(QRect(60, 60, 300, 200), titled);
    bool closedWhileRunning = false;
    platform::foundation::MainQueue::async([&] {
        auto& application = platform::ui::Application::shared();
        if (application.modalWindow() != other)
            return application.abortModal();
        open.front()->window()->close();
        support::EventLoop::processPending();
        closedWhileRunning = application.modalWindow() == other;
        application.stopModal(7);
    });
    EXPECT_EQ(platform::ui::Application::shared().runModal(other), 7);
    EXPECT_TRUE(closedWhileRunning);
    EXPECT_TRUE(dialogs().empty() || !dialogs().front()->window()->isVisible());
}

}}
}
