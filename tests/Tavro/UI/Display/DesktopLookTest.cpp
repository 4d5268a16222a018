// What the user sees of a few windows, judged on the whole screen (root-window grabs)
// under openbox, with and without a compositing manager.
#include "Bindle/Controls.hpp"

#include "Internal/Preferences.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Display/Compositing.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/Compositor.hpp"
#include "Support/EventLoop.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/UI/Component/Component.Button.PopUp.URL.hpp"
#include "Tavro/UI/View/Selector/View.Selector.Preference.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Boolean.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Dither.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Label.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Numeric.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Palette.hpp"
#include "Tavro/UI/View/Selector/View.Selector.Toolset.hpp"
#include "Tavro/UI/View/Welcome/View.Welcome.hpp"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

class DesktopLook : public support::WindowManagerTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        support::WindowManagerTest::SetUp();
        if (IsSkipped())
            return;
        previousStore = internal::Preferences::shared();
        internal::Preferences::setShared(internal::Preferences::make(
            platform::foundation::UserDefaults::make(folders.file("defaults.plist"))));
        registerResources();
        registerStoryboards();
        if (GetParam()) {
            compositor.emplace();
            ASSERT_TRUE(compositor->started()) << "xcompmgr (scripts/install-deps)";
            ASSERT_TRUE(support::pumpUntil([] { return platform::display::hasCompositingManager(0); }, 60s));
        }
    }

    void TearDown() override
    {
        for (const auto& window : platform::ui::Application::shared().windows())
            window->close();
        support::EventLoop::processPending();
        compositor.reset();
        if (previousStore)
            internal::Preferences::setShared(previousStore);
    }

    static bool exposed(QWidget& window)
    {
        return support::pumpUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 60s);
    }

    // Lets the window manager and the compositor draw what was just shown.
    static void settle() { support::pumpUntil([] { return false; }, 300ms); }

    QImage screen(const char* what) const
    {
        return support::writeRootScreenshot(QString::fromUtf8(what) + (GetParam() ? ".composited" : ".plain"));
    }

    support::TemporaryDirectory folders;
    std::optional<support::Compositor> compositor;

private:
    std::shared_ptr<internal::Preferences> previousStore;
};

// Pixels of `image` inside `area` within `tolerance` of `colour` on every channel.
int pixelsNear(const QImage& image, QRect area, QColor colour, int tolerance)
{
    int count = 0;
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) <= tolerance && std::abs(pixel.green() - colour.green()) <= tolerance
                && std::abs(pixel.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

TEST_P(DesktopLook, TheToolsetInstructionNamesTheHotkeyInQtsWords)
{
    auto toolset = construct<ScreenSelectorToolsetWindowController>();
    toolset->setMode(vistrel::ScreenSelection::Mode::area);
    toolset->setVisible(true);
    auto* window = toolset->toolsetViewController()->view()->window();
    ASSERT_TRUE(exposed(*window));
    settle();
    auto& sentence = *toolset->toolsetViewController()->instructionSecondaryLabel.get();
    EXPECT_EQ(sentence.stringValue(), "Press Ctrl+Shift+7 to select a window instead");
    EXPECT_GE(sentence.width(), sentence.fontMetrics().horizontalAdvance(sentence.text())) << "the whole sentence shows";
    screen("toolset");
    toolset->setVisible(false);
}

TEST_P(DesktopLook, TheCaptureSettingsPopoverPutsEachCaptionOnItsControlsRow)
{
    auto controller = construct<ScreenSelectorPreferenceViewController>();
    auto window = platform::ui::Window::make(QRect(60, 40, 460, 700), platform::ui::styleMask::titled);
    window->setContentView(controller->view());
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(exposed(*window));
    settle();
    screen("captureSettings");
    // Every caption's middle is level with its control's.
    const auto middle = [](QWidget* widget) { return widget->mapToGlobal(widget->rect().center()).y(); };
    const auto paletteSetting = controller->paletteSetting.get();
    ASSERT_TRUE(paletteSetting);
    EXPECT_NEAR(middle(paletteSetting->modeLabel.get()), middle(paletteSetting->modeGlobalButton.get()), 2);
    const auto dither = controller->ditherSetting.get();
    ASSERT_TRUE(dither);
    if (!dither->bayerScaleLabel->isHidden()) {
        auto fields = dither->findChildren<NumericSetting*>();
        ASSERT_FALSE(fields.isEmpty());
        EXPECT_NEAR(middle(dither->bayerScaleLabel.get()), middle(fields.front()), 2);
    }
    const auto countdown = controller->countdownSetting.get();
    EXPECT_NEAR(middle(countdown->label()), middle(countdown), 2);
    ASSERT_TRUE(controller->cursorSetting.get());
    EXPECT_NEAR(middle(controller->captureLabel.get()), middle(controller->cursorSetting.get()), 2) << "\"Capture:\" beside the first switch";
    // The pop-up above the scale starts where the scale's field does.
    if (!dither->bayerScaleLabel->isHidden()) {
        auto popUps = dither->findChildren<QComboBox*>();
        auto fields = dither->findChildren<NumericSetting*>();
        ASSERT_FALSE(popUps.isEmpty());
        ASSERT_FALSE(fields.isEmpty());
        EXPECT_EQ(popUps.front()->mapToGlobal(QPoint()).x(), fields.front()->mapToGlobal(QPoint()).x());
    }
}

TEST_P(DesktopLook, TheOpenFolderMenuMarksTheCurrentFolder)
{
    QDir().mkpath(QString::fromStdString(folders.file("Movies")));
    auto window = platform::ui::Window::make(QRect(80, 80, 320, 120), platform::ui::styleMask::titled);
    auto* button = new URLPopUpButton;
    window->setContentView(button);
    button->setURL(QString::fromStdString(folders.file("Movies")));
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(exposed(*window));
    button->platform::ui::PopUpButton::showPopup();
    auto* list = button->view();
    ASSERT_TRUE(support::pumpUntil([&] { return list->window()->isVisible() && exposed(*list->window()); }, 60s));
    settle();
    auto picture = screen("folderMenu");
    ASSERT_EQ(button->itemArray().back()->text(), QStringLiteral("Choose a Folder\u2026"));
    const auto margin = [&](int row) {
        auto item = list->visualRect(list->model()->index(row, 0));
        auto topLeft = list->viewport()->mapToGlobal(item.topLeft());
        auto ratio = list->devicePixelRatioF();
        return QRect(QPoint(int(topLeft.x() * ratio), int(topLeft.y() * ratio)), QSize(int(item.height() * ratio), int(item.height() * ratio)));
    };
    const auto mark = list->palette().color(QPalette::Text);
    const int current = button->indexOfSelectedItem();
    ASSERT_EQ(current, 0);
    EXPECT_GE(pixelsNear(picture, margin(current), mark, 60), 4) << "the check mark beside the current folder";
    const int choose = static_cast<int>(button->itemArray().size()) - 1;
    EXPECT_EQ(pixelsNear(picture, margin(choose), mark, 60), 0) << "no mark beside \"Choose a Folder…\"";
    button->hidePopup();
}

TEST_P(DesktopLook, TheWelcomeWindowWithoutAFolderAsksToChooseOne)
{
    auto controller = construct<WelcomeWindowController>();
    controller->showWindow(nullptr);
    auto window = controller->window();
    ASSERT_TRUE(exposed(*window));
    settle();
    screen("welcome");
    const auto buttons = window->findChildren<URLPopUpButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    for (auto* button : buttons) {
        EXPECT_FALSE(button->url());
        EXPECT_EQ(button->currentText(), QStringLiteral("Choose a Folder\u2026"));
    }
}

INSTANTIATE_TEST_SUITE_P(Compositing, DesktopLook, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "WithXcompmgr" : "WithoutCompositor"; });

}}
}
