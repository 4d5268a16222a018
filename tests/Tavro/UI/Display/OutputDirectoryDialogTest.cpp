#include "Tavro/Application/Preferences.General.OutputDirectoryURL.hpp"
#include "Tavro/UI/View/View.OutputDirectory.hpp"

#include "Internal/Preferences.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Support/EventLoop.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QFile>
#include <QPushButton>
#include <QWindow>

#include <chrono>

namespace tavro::testing {
namespace {

using namespace std::chrono_literals;
using platform::ui::styleMask::titled;

class OutputDirectoryDialogWindowManagerTest : public support::WindowManagerTest {
protected:
    void SetUp() override
    {
        WindowManagerTest::SetUp();
        if (IsSkipped())
            return;
        previous = internal::Preferences::shared();
        internal::Preferences::setShared(internal::Preferences::make(platform::foundation::UserDefaults::make(config.file("defaults.plist"))));
        registerStoryboards();
    }

    void TearDown() override
    {
        if (previous)
            internal::Preferences::setShared(previous);
    }

    support::TemporaryDirectory config;
    std::shared_ptr<internal::Preferences> previous;
};

// With no folder chosen, asking for one over a window runs the dialog modally over it.
TEST_F(OutputDirectoryDialogWindowManagerTest, TheDialogRunsModallyOverItsParent)
{
    auto parent = platform::ui::Window::make<Window>(QRect(100, 100, 600, 400), titled);
    parent->setContentView(new QPushButton("Library"));
    parent->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return parent->windowHandle()->isExposed(); }, 5s));

    QString written;
    bool answered = false;
    platform::foundation::MainQueue::async([&] {
        auto modal = platform::ui::Application::shared().modalWindow();
        auto dialog = modal ? std::dynamic_pointer_cast<OutputDirectoryWindowController>(modal->windowController()) : nullptr;
        if (!dialog)
            return platform::ui::Application::shared().abortModal();
        support::pumpUntil([&] { return modal->windowHandle() && modal->windowHandle()->isExposed(); }, 5s);
        EXPECT_EQ(modal->parentWindow(), parent);
        written = support::writeScreenshot(*parent, *modal, "dialog");
        answered = true;
        dialog->cancelButton()->click();
    });
    EXPECT_EQ(Preferences::general().outputDirectory(true, true, parent), std::nullopt);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(QFile::exists(written));
    parent->close();
}

}
}
