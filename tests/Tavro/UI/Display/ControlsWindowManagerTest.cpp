#include "Tavro/UI/Component/Component.Button.PopUp.URL.hpp"
#include "Tavro/UI/Component/Component.TextField.hpp"

#include "Platform/UI/Application.hpp"
#include "Platform/UI/OpenPanel.hpp"
#include "Platform/UI/Responder.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/XvfbInput.hpp"

#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <chrono>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

class ControlsWindowManagerTest : public support::WindowManagerTest {
protected:
    std::shared_ptr<platform::ui::Window> showWindow(QWidget* content)
    {
        auto window = platform::ui::Window::make(QRect(120, 120, 320, 160), platform::ui::styleMask::titled);
        window->setContentView(content);
        window->makeKeyAndOrderFront(nullptr);
        // Keys typed later go to the window the server focuses.
        EXPECT_TRUE(support::pumpUntil([&] { return window->windowHandle()->isExposed() && window->isActiveWindow(); }, 60s))
            << "the window never became active";
        // Qt takes the window for active before the server has moved the keyboard there.
        support::XvfbInput input;
        EXPECT_TRUE(support::pumpUntil([&] { return input.inputFocus() == static_cast<xcb_window_t>(window->winId()); }, 60s))
            << "the server never gave the window the keyboard";
        return window;
    }
};

TEST_F(ControlsWindowManagerTest, TheFolderPanelIsASheetOrAModalChildWindow)
{
    auto* button = new URLPopUpButton;
    auto window = showWindow(button);

    button->selectURL();
    auto* sheet = platform::ui::OpenPanel::shown();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(support::pumpUntil([&] { return sheet->windowHandle() && sheet->windowHandle()->isExposed(); }, 60s));
    EXPECT_EQ(sheet->windowHandle()->transientParent(), window->windowHandle());
    EXPECT_EQ(sheet->sheetParent(), window);
    support::writeScreenshot(*window, *sheet, "sheet");
    sheet->cancel();
    support::pumpUntil([] { return platform::ui::OpenPanel::shown() == nullptr; }, 60s);

    button->setMode(URLPopUpButton::Mode::window);
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* panel = platform::ui::OpenPanel::shown();
        seen = panel && platform::ui::Application::shared().modalWindow().get() == panel && panel->parentWindow() == window;
        if (panel)
            panel->cancel();
    });
    std::optional<platform::ui::ModalResponse> answer;
    button->selectURL([&](platform::ui::ModalResponse response, std::optional<QString>) { answer = response; });
    EXPECT_TRUE(seen);
    EXPECT_EQ(answer, platform::ui::modalResponse::cancel);
    window->close();
}

struct StepTarget : platform::ui::Responder {
    StepTarget()
    {
        Responder::addAction("step:", [this](QObject*) { ++actions; });
    }
    int actions = 0;
};

TEST_F(ControlsWindowManagerTest, CapsLockLeavesTheArrowKeysStepping)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* field = new StepperTextField;
    auto* stepper = new platform::ui::Stepper;
    layout->addWidget(field);
    layout->addWidget(stepper);
    stepper->setMaxValue(10);
    stepper->setDoubleValue(5);
    StepTarget target;
    stepper->setAction("step:");
    stepper->setTarget(&target);
    field->setStepper(stepper);
    auto window = showWindow(content);
    field->setFocus();
    ASSERT_TRUE(support::pumpUntil([&] { return field->hasFocus(); }, 60s));

    constexpr std::uint8_t capsLock = 66, up = 111;
    support::XvfbInput input;
    input.chord({ capsLock }); // locks
    input.chord({ up });
    EXPECT_TRUE(support::pumpUntil([&] { return target.actions == 1; }, 60s));
    EXPECT_EQ(stepper->doubleValue(), 6);
    input.chord({ capsLock }); // unlocks again for the tests that follow
    support::EventLoop::processPending();
    window->close();
}

}}
}
