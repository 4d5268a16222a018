#include "Tavro/Application/Preferences.General.OutputDirectoryURL.hpp"
#include "Tavro/UI/View/View.OutputDirectory.hpp"

#include "Tavro/Application/PreferencesTestSupport.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Support/WidgetApplication.hpp"

#include <QPushButton>

#include <chrono>
#include <filesystem>
#include <optional>

namespace tavro::testing {
namespace {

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
    EXPECT_TRUE(support::pumpUntil([&] { return window->isKeyWindow(); }, 2s));

    EXPECT_FALSE(general().canOutput(true));
    EXPECT_EQ(dialogs(), open);
}

TEST_F(OutputDirectoryDialogTest, CanOutputWithAUsableFolderOpensNothing)
{
    general().outputDirectoryURL->set(fs::path(exports.path()));
    EXPECT_TRUE(general().canOutput(true));
    EXPECT_TRUE(dialogs().empty());
}

TEST_F(OutputDirectoryDialogTest, OnlyTheDialogsOKLeadsToASecondLookUp)
{
    using platform::ui::styleMask::titled;
    auto parent = platform::ui::Window::make<Window>(QRect(40, 40, 500, 300), titled);
    parent->makeKeyAndOrderFront(nullptr);
    struct Case {
        bool confirm;
        Path expected;
    };
    for (auto const& test : { Case { true, fs::path(exports.path()) }, Case { false, std::nullopt } }) {
        general().outputDirectoryURL->clear();
        bool answered = false;
        platform::foundation::MainQueue::async([&] {
            auto modal = platform::ui::Application::shared().modalWindow();
            auto dialog = modal ? std::dynamic_pointer_cast<OutputDirectoryWindowController>(modal->windowController()) : nullptr;
            if (!dialog)
                return platform::ui::Application::shared().abortModal();
            EXPECT_EQ(modal->parentWindow(), parent);
            general().outputDirectoryURL->set(fs::path(exports.path()));
            answered = true;
            (test.confirm ? dialog->okButton() : dialog->cancelButton())->click();
        });
        EXPECT_EQ(general().outputDirectory(true, true, parent), test.expected) << "confirm " << test.confirm;
        EXPECT_TRUE(answered);
        // The folder was written either way; only OK hands it out.
        EXPECT_EQ(general().outputDirectoryURL->get(), Path(fs::path(exports.path())));
        for (auto const& dialog : dialogs())
            EXPECT_FALSE(dialog->window()->isVisible());
    }
    EXPECT_EQ(general().outputDirectory(true, false, parent), Path(fs::path(exports.path())));
    parent->close();
}

}
}
