#include "Tavro/UI/Window.hpp"

#include "Support/EventLoop.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QFile>
#include <QPushButton>
#include <QWindow>

#include <chrono>
#include <cstdlib>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::ui::styleMask::titled;

class DialogWindowManagerTest : public support::WindowManagerTest { };

// Under a real window manager the dialog's geometry is its client area below the
// manager's own frame; the sheet lands one model title bar below that, not two.
TEST_F(DialogWindowManagerTest, ASheetOpensOneTitleBarBelowTheProposedRect)
{
    auto dialog = platform::ui::Window::make<DialogWindow>(QRect(100, 100, 400, 300), titled);
    dialog->setDelegatee(std::make_shared<DialogWindowDelegate>());
    dialog->setContentView(new QPushButton("Dialog"));
    dialog->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return dialog->windowHandle()->isExposed(); }, 60s));
    auto content = dialog->geometry();

    auto sheet = platform::ui::Window::make(QRect(0, 0, 200, 100), titled);
    sheet->setContentView(new QPushButton("Sheet"));
    dialog->beginSheet(sheet, [](int) { });
    ASSERT_TRUE(support::pumpUntil([&] { return sheet->windowHandle()->isExposed(); }, 60s));
    auto titleBar = platform::ui::Window::frameRect(QRect(), titled).height();
    QRect proposed(content.x() + (content.width() - 200) / 2, content.y(), 200, 100);
    auto expected = proposed.translated(0, titleBar);
    // The manager reports where it put the sheet after mapping it; wait for that.
    support::pumpUntil([&] { return sheet->geometry() == expected; }, 60s);
    EXPECT_EQ(titleBar, 22);
    EXPECT_EQ(sheet->geometry(), expected) << "proposed at y " << proposed.y();

    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*dialog, *sheet, "withSheet")));
    dialog->endSheet(sheet, 0);
}

}}
}
