// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Vistrel/Recording/Recording.Session.Manager.hpp"
#include "Vistrel/Recording/Recording.Session.hpp"

#include "Internal/Preferences.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Shared/AppURL.hpp"
#include "Support/Environment.hpp"
#include "Support/EventLoop.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/XStacking.hpp"
#include "Support/XvfbInput.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Command/Command.Delegate.hpp"
#include "Tavro/Command/Command.ScreenRecordingSession.hpp"
#include "Tavro/UI/View/Selector/View.Selector.Preference.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Boolean.hpp"
#include "Tavro/UI/View/Selector/View.Selector.Shield.hpp"
#include "Tavro/UI/View/Selector/View.Selector.Toolset.hpp"
#include "Tavro/UI/View/Tooltip/View.Tooltip.Tips.hpp"
#include "Tavro/UI/View/View.Help.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Selector/Selector.Manager.Mouse.hpp"
#include "Vistrel/Selector/Selector.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using State = vistrel::ScreenRecordingSession::State;
using Mode = vistrel::ScreenSelection::Mode;

// The application's own selector, session delegate and commands on Xvfb 1280×800 with
// openbox, over fresh user defaults, a fresh cache (so a temporary folder of the test's
// own) and an output folder.
class SelectorSessionX11 : public support::WindowManagerTest {
protected:
    void SetUp() override
    {
        support::WindowManagerTest::SetUp();
        if (IsSkipped())
            return;
        environment.set("XDG_CONFIG_HOME", config.path());
        environment.set("XDG_CACHE_HOME", cache.path());
        previousStore = internal::Preferences::shared();
        internal::Preferences::setShared(internal::Preferences::make(platform::foundation::UserDefaults::make(config.file("defaults.plist"))));
        Preferences::general().outputDirectoryPath->set(output.path());
        Preferences::ui().disableRecordingShortcutTip->set(true);
        Preferences::ui().disableSelectionShortcutTip->set(true);
        registerStoryboards();
        input.emplace();
    }
    void TearDown() override
    {
        if (auto made = session())
            made->cancel();
        support::EventLoop::processPending();
        if (previousStore)
            internal::Preferences::setShared(previousStore);
    }

    std::shared_ptr<vistrel::ScreenRecordingSession> session() const
    {
        auto sessions = RecordingEnvironment::standard()->sessions->sessions();
        return sessions.empty() ? nullptr : sessions.back();
    }

    // The toolset the application's selector built, once it shows.
    std::shared_ptr<ScreenSelectorToolsetWindowController> toolset() const
    {
        for (const auto& window : platform::ui::Application::shared().windows()) {
            if (auto controller = std::dynamic_pointer_cast<ScreenSelectorToolsetWindowController>(window->windowController()))
                return controller;
        }
        return nullptr;
    }

    // The toolset once its window shows; none when it does not.
    std::shared_ptr<ScreenSelectorToolsetWindowController> shownToolset() const
    {
        auto controller = toolset();
        if (!controller)
            return nullptr;
        auto window = controller->toolsetWindow();
        if (!support::pumpUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 5s))
            return nullptr;
        return controller;
    }

    static double height() { return vistrel::Screen::frame(vistrel::Screen::main()).size.height; }

    // A click at root (x, y), each step seen by the server before the next.
    void click(int x, int y)
    {
        input->movePointer(static_cast<std::int16_t>(x - 1), static_cast<std::int16_t>(y));
        input->movePointer(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
        support::pumpUntil([] { return false; }, 100ms);
        input->buttonPress(1);
        support::pumpUntil([] { return false; }, 50ms);
        input->buttonRelease(1);
    }

    // Starts a selection as the hotkey does and drags an area from root (x, y) of
    // `width` × `height` points.
    std::shared_ptr<vistrel::ScreenRecordingSession> selectArea(int x, int y, int width, int height)
    {
        std::make_shared<ToggleScreenRecordingSessionCommand>(Mode::area, RecordingEnvironment::standard())->async();
        if (!support::pumpUntil([&] { return session() && session()->isSelecting(); }, 10s))
            return nullptr;
        auto selector = session()->selector();
        input->movePointer(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
        support::pumpUntil([] { return false; }, 200ms);
        input->buttonPress(1);
        if (!support::pumpUntil([&] { return selector->mouseManager()->isSelectingArea(); }, 5s))
            return nullptr;
        input->movePointer(static_cast<std::int16_t>(x + width / 2), static_cast<std::int16_t>(y + height / 2));
        support::pumpUntil([] { return false; }, 100ms);
        input->movePointer(static_cast<std::int16_t>(x + width), static_cast<std::int16_t>(y + height));
        const auto expected = petrin::Rect::make(x, this->height() - y - height, width, height);
        support::pumpUntil([&] { return selector->selection() && selector->selection()->frame().global() == expected; }, 60s);
        input->buttonRelease(1);
        support::pumpUntil([&] { return !selector->mouseManager()->isSelectingArea(); }, 60s);
        return session();
    }

    // What ffprobe reads of the movie's video stream and its length.
    static std::map<std::string, std::string> probe(const std::filesystem::path& movie)
    {
        const std::string command = "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,codec_tag_string,width,height"
                                    ":format=duration -of default=noprint_wrappers=1 '"
            + movie.string() + "'";
        std::map<std::string, std::string> fields;
        auto* pipe = ::popen(command.c_str(), "r");
        if (!pipe)
            return fields;
        std::array<char, 256> line {};
        while (std::fgets(line.data(), line.size(), pipe)) {
            std::string text(line.data());
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            if (auto equals = text.find('='); equals != std::string::npos)
                fields[text.substr(0, equals)] = text.substr(equals + 1);
        }
        ::pclose(pipe);
        return fields;
    }

    static std::vector<std::filesystem::path> movies()
    {
        std::vector<std::filesystem::path> found;
        const std::regex name(R"(^\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.mov$)");
        for (const auto& entry : std::filesystem::directory_iterator(shared::AppURL::temporary())) {
            if (std::regex_match(entry.path().filename().string(), name))
                found.push_back(entry.path());
        }
        return found;
    }

    // Kept for people to look at when TAVRO_KEEP_TEST_OUTPUT names a folder.
    static void keep(const std::filesystem::path& movie, const std::string& as)
    {
        const char* folder = std::getenv("TAVRO_KEEP_TEST_OUTPUT");
        if (!folder || !*folder)
            return;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        std::filesystem::copy_file(movie, std::filesystem::path(folder) / as, std::filesystem::copy_options::overwrite_existing, error);
    }

    // Records the selection for two seconds, ended by the session's own limit, which
    // counts from the first frame however long the capture took to warm up.
    void recordAndProbe(int width, int height)
    {
        auto made = selectArea(200, 150, width, height);
        ASSERT_TRUE(made);
        ASSERT_EQ(made->selector()->selection()->frame().global(), petrin::Rect::make(200, this->height() - 150 - height, width, height));
        made->setRecordingDuration(2.0);
        ASSERT_EQ(std::system("xdotool key space"), 0);
        ASSERT_TRUE(support::pumpUntil([&] { return made->state() == State::recording; }, 60s)) << vistrel::ScreenRecordingSession::rawValue(made->state());
        ASSERT_TRUE(support::pumpUntil([&] { return vistrel::ScreenRecordingSession::isTerminated(made->state()); }, 120s));
        EXPECT_EQ(made->state(), State::finished);

        const auto found = movies();
        ASSERT_EQ(found.size(), 1u);
        keep(found[0], std::to_string(width) + "x" + std::to_string(height) + ".mov");
        auto fields = probe(found[0]);
        EXPECT_EQ(fields["codec_name"], "prores");
        EXPECT_EQ(fields["codec_tag_string"], "apcn");
        // The movie writer opens its encoders at even sides, an odd one rounded up.
        EXPECT_EQ(fields["width"], std::to_string(width + width % 2));
        EXPECT_EQ(fields["height"], std::to_string(height + height % 2));
        ASSERT_FALSE(fields["duration"].empty());
        EXPECT_NEAR(std::stod(fields["duration"]), 2.0, 0.3);
    }

    support::TemporaryDirectory config;
    support::TemporaryDirectory cache;
    support::TemporaryDirectory output;
    // Put back after the test: later tests and their child programs would otherwise
    // inherit these removed folders and this test's preferences.
    support::EnvironmentChanges environment;
    std::shared_ptr<internal::Preferences> previousStore;
    // Made once the fixture has its X server.
    std::optional<support::XvfbInput> input;
};

// The session delegate's recorder end to end: hotkey command, drag, Space, stop.
class SessionDelegateOnScreen : public SelectorSessionX11 { };
// The toolset in the application's own selector, clicked through the X server.
class ScreenSelectorToolsetOnScreen : public SelectorSessionX11 { };

TEST_F(SessionDelegateOnScreen, ADraggedAreaRecordsAProResMovieOfItsSize)
{
    recordAndProbe(400, 300);
}

TEST_F(SessionDelegateOnScreen, AnOddSizedAreaRecordsItsSizeRoundedUpToEven)
{
    recordAndProbe(401, 301);
}

TEST_F(ScreenSelectorToolsetOnScreen, TheFirstInstructionOfARunSitsInTheMiddleOfTheScreen)
{
    // The pointer on the main screen, so the instruction goes there.
    const auto screen = QGuiApplication::primaryScreen()->geometry();
    input->movePointer(static_cast<std::int16_t>(screen.center().x()), static_cast<std::int16_t>(screen.center().y()));
    std::make_shared<ToggleScreenRecordingSessionCommand>(Mode::area, RecordingEnvironment::standard())->async();
    ASSERT_TRUE(support::pumpUntil([&] { return session() && session()->isSelecting(); }, 60s));
    auto controller = shownToolset();
    ASSERT_TRUE(controller);
    auto window = controller->toolsetWindow();
    EXPECT_FALSE(controller->toolsetViewController()->instructionView->isHidden());
    // Where the window and its panel are the first time they show: the panel (what the
    // user sees) is the window's whole content, and both sit in the middle.
    auto* panel = controller->toolsetViewController()->view();
    const QRect frame = window->frameGeometry();
    const QRect drawn(panel->mapToGlobal(QPoint(0, 0)), panel->size());
    support::writeRootScreenshot("instruction");
    const QPointF middle = QRectF(screen).center();
    for (const auto& [what, rect] : { std::pair { "window", frame }, std::pair { "panel", drawn } }) {
        const QPointF centre = QRectF(rect).center();
        EXPECT_NEAR(centre.x(), middle.x(), 2) << what << " " << rect.x() << "," << rect.y() << " " << rect.width() << "×" << rect.height();
        EXPECT_NEAR(centre.y(), middle.y(), 2) << what << " " << rect.x() << "," << rect.y() << " " << rect.width() << "×" << rect.height();
    }
    EXPECT_EQ(frame.size(), panel->sizeHint()) << "the window has its panel's size";
}

TEST_F(ScreenSelectorToolsetOnScreen, TheToolsetRecordsStopsAndCancelsFromItsButtons)
{
    auto made = selectArea(400, 300, 400, 300);
    ASSERT_TRUE(made);
    auto controller = shownToolset();
    ASSERT_TRUE(controller);
    auto window = controller->toolsetWindow();
    auto panel = controller->toolsetViewController();
    // Placed by the selector's UI manager: below the area, centred on it.
    const auto frame = window->frameGeometry();
    EXPECT_EQ(frame.x() + frame.width() / 2, 600) << frame.x() << "," << frame.y() << " " << frame.width() << "×" << frame.height();
    EXPECT_GE(frame.top(), 600 + 25);
    // Openbox composites nothing: the window itself has the panel's rounded corners.
    ASSERT_FALSE(window->boundingShape().empty());
    EXPECT_GT(window->boundingShape().front().x(), 0);
    EXPECT_EQ(window->boundingShape().front().y(), 0);
    EXPECT_EQ(panel->selectionOriginTextField->text(), "@400,300");
    EXPECT_EQ(panel->selectionSizeTextField->text(), "400×300");
    support::writeScreenshot(*window, "selecting");

    // The help and settings popovers.
    panel->handleHelpButtonAction(panel->helpButton.get());
    ASSERT_EQ(panel->presentedViewControllers().size(), 1u);
    auto help = panel->presentedViewControllers()[0];
    ASSERT_TRUE(support::pumpUntil([&] { return help->view()->isVisible(); }, 60s));
    support::writeScreenshot(*help->view()->window(), "help");
    panel->dismiss(help);
    help.reset();
    panel->handlePreferenceButtonAction(panel->preferenceButton.get());
    ASSERT_EQ(panel->presentedViewControllers().size(), 1u);
    auto settings = panel->presentedViewControllers()[0];
    ASSERT_TRUE(support::pumpUntil([&] { return settings->view()->isVisible(); }, 60s));
    support::writeScreenshot(*settings->view()->window(), "settings");
    panel->dismiss(settings);
    settings.reset();

    // The first-run tip over the record button, then closed without recording.
    Preferences::ui().disableRecordingShortcutTip->set(false);
    panel->setShortcutTipRun(ShortcutTipRun::make());
    panel->handleStartStopCancelButtonAction(panel->startStopButton.get());
    ASSERT_EQ(panel->presentedViewControllers().size(), 1u);
    auto tip = panel->presentedViewControllers()[0];
    ASSERT_TRUE(support::pumpUntil([&] { return tip->view()->isVisible(); }, 60s));
    support::writeScreenshot(*window, *tip->view()->window(), "tip");
    Preferences::ui().disableRecordingShortcutTip->set(true);
    made->setRecordingCountdown(30);
    panel->dismiss(tip);
    tip.reset();
    ASSERT_TRUE(support::pumpUntil([&] { return made->state() == State::counting; }, 60s)) << "the tip's close records";
    ASSERT_TRUE(support::pumpUntil([&] { return panel->startStopButton->title() == "30"; }, 60s));
    support::writeScreenshot(*window, "counting");
    made->cancel();
    ASSERT_TRUE(support::pumpUntil([&] { return vistrel::ScreenRecordingSession::isTerminated(made->state()); }, 60s));

    // A second session: a click on record records, the icon turns to stop.
    made = selectArea(400, 300, 400, 300);
    ASSERT_TRUE(made);
    ASSERT_TRUE(support::pumpUntil([&] { return window->isVisible() && window->windowHandle()->isExposed(); }, 60s));
    const auto record = panel->startStopButton->mapToGlobal(panel->startStopButton->rect().center());
    click(record.x(), record.y());
    ASSERT_TRUE(support::pumpUntil([&] { return made->state() == State::recording; }, 60s)) << vistrel::ScreenRecordingSession::rawValue(made->state());
    EXPECT_TRUE(support::pumpUntil([&] { return !panel->preferenceButton->isEnabled(); }, 60s)) << "the stop icon's state";
    support::writeScreenshot(*window, "recording");

    // A click on cancel cancels the recording.
    const auto cancel = panel->cancelButton->mapToGlobal(panel->cancelButton->rect().center());
    click(cancel.x(), cancel.y());
    ASSERT_TRUE(support::pumpUntil([&] { return vistrel::ScreenRecordingSession::isTerminated(made->state()); }, 60s));
    EXPECT_EQ(made->state(), State::cancelled);
}

// The settings popover sits above the selector's shields and toolset, which lie above
// every managed window: clicks on it reach it, a click elsewhere closes it.
TEST_F(ScreenSelectorToolsetOnScreen, TheSettingsPopoverOpensAboveTheShieldsAndToolsetAndTakesClicks)
{
    auto made = selectArea(400, 300, 400, 300);
    ASSERT_TRUE(made);
    auto controller = shownToolset();
    ASSERT_TRUE(controller);
    auto window = controller->toolsetWindow();
    auto panel = controller->toolsetViewController();
    const auto button = panel->preferenceButton->mapToGlobal(panel->preferenceButton->rect().center());
    click(button.x(), button.y());
    ASSERT_TRUE(support::pumpUntil([&] { return panel->presentedViewControllers().size() == 1; }, 60s));
    auto settings = std::dynamic_pointer_cast<ScreenSelectorPreferenceViewController>(panel->presentedViewControllers()[0]);
    ASSERT_TRUE(settings);
    // Guarded: a closed popover deletes itself.
    QPointer<QWidget> popover = settings->view()->window();
    ASSERT_TRUE(support::pumpUntil([&] { return popover->windowHandle() && popover->windowHandle()->isExposed(); }, 60s));

    std::vector<xcb_window_t> selectorWindows { static_cast<xcb_window_t>(window->winId()) };
    for (const auto& each : platform::ui::Application::shared().windows()) {
        if (std::dynamic_pointer_cast<ScreenSelectorShieldWindowController>(each->windowController()))
            selectorWindows.push_back(static_cast<xcb_window_t>(each->winId()));
    }
    ASSERT_GE(selectorWindows.size(), 2u) << "the toolset and at least one shield";
    auto* connection = input->connection();
    const auto popoverId = static_cast<xcb_window_t>(popover->winId());
    EXPECT_TRUE(support::pumpUntil([&] {
        const int above = support::stackingIndex(connection, popoverId);
        for (auto selectorWindow : selectorWindows) {
            if (above <= support::stackingIndex(connection, selectorWindow))
                return false;
        }
        return true;
    }, 60s)) << "the popover's frame lies above the shields and the toolset";
    support::writeRootScreenshot("settings-popover");

    const bool before = Preferences::capture().desktopBackground->get();
    auto* box = settings->desktopBackgroundSetting.get();
    ASSERT_TRUE(box);
    const auto check = box->mapToGlobal(QPoint(box->height() / 2, box->height() / 2));
    click(check.x(), check.y());
    EXPECT_TRUE(support::pumpUntil([&] { return Preferences::capture().desktopBackground->get() != before; }, 60s))
        << "the click reached the check box and the preference changed";
    EXPECT_TRUE(popover && popover->isVisible()) << "a click inside it leaves it open";

    // On the shield, away from the selection and the toolset.
    click(60, 60);
    EXPECT_TRUE(support::pumpUntil([&] { return !popover || !popover->isVisible(); }, 60s)) << "a click elsewhere closes it";
}

// Escape while the help popover holds the keyboard ends what it ends, and the next
// selection starts cleanly: round after round, nothing touches what the last one freed.
TEST_F(ScreenSelectorToolsetOnScreen, EscapeWithTheHelpOpenLeavesTheNextSelectionSound)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        auto made = selectArea(400, 300, 400, 300);
        ASSERT_TRUE(made);
        auto controller = shownToolset();
        ASSERT_TRUE(controller);
        auto panel = controller->toolsetViewController();
        const auto help = panel->helpButton->mapToGlobal(panel->helpButton->rect().center());
        click(help.x(), help.y());
        ASSERT_TRUE(support::pumpUntil([&] {
            auto presented = panel->presentedViewControllers();
            return presented.size() == 1 && presented[0]->view()->isVisible();
        }, 60s));
        ASSERT_EQ(std::system("xdotool key Escape"), 0);
        ASSERT_TRUE(support::pumpUntil([&] { return panel->presentedViewControllers().empty() || vistrel::ScreenRecordingSession::isTerminated(made->state()); }, 60s));
        // What is left of the selector ends at the next Escape.
        while (!vistrel::ScreenRecordingSession::isTerminated(made->state())) {
            ASSERT_EQ(std::system("xdotool key Escape"), 0);
            ASSERT_TRUE(support::pumpUntil([&] { return vistrel::ScreenRecordingSession::isTerminated(made->state()); }, 60s));
        }
        EXPECT_EQ(made->state(), State::cancelled);
        panel.reset();
        controller.reset();
        support::EventLoop::processPending();
    }
}

// The fields are edited in the selector's own windows, which no window manager sees:
// a click gives the field the keyboard, and the arrows step its number, not the selection.
TEST_F(ScreenSelectorToolsetOnScreen, ArrowsStepTheOriginFieldBeingEditedAndTheSelectionFollows)
{
    auto made = selectArea(400, 300, 400, 300);
    ASSERT_TRUE(made);
    auto controller = shownToolset();
    ASSERT_TRUE(controller);
    auto* field = controller->toolsetViewController()->selectionOriginTextField->textField();
    ASSERT_TRUE(field);
    ASSERT_EQ(field->text(), "@400,300");

    // A click at the field's right end puts the caret after the second number.
    const auto end = field->mapToGlobal(QPoint(field->width() - 4, field->height() / 2));
    click(end.x(), end.y());
    ASSERT_TRUE(support::pumpUntil([&] { return QApplication::focusWidget() == field; }, 60s)) << "the click gives the field the keyboard";
    ASSERT_EQ(field->cursorPosition(), field->text().size());
    ASSERT_EQ(std::system("xdotool key Up Up Up shift+Up"), 0);
    ASSERT_TRUE(support::pumpUntil([&] { return field->text() == "@400,313"; }, 60s)) << field->text().toStdString();
    const auto expected = petrin::Rect::make(400, height() - 313 - 300, 400, 300);
    EXPECT_TRUE(support::pumpUntil([&] { return made->selector()->selection()->frame().global() == expected; }, 60s));
    support::writeRootScreenshot("origin-field-editing");
    // A later key proves the four arrows were all handled: none moved the selection besides.
    ASSERT_EQ(std::system("xdotool key Down"), 0);
    ASSERT_TRUE(support::pumpUntil([&] { return field->text() == "@400,312"; }, 60s)) << field->text().toStdString();
    EXPECT_TRUE(support::pumpUntil([&] { return made->selector()->selection()->frame().global() == petrin::Rect::make(400, height() - 312 - 300, 400, 300); }, 60s));
    EXPECT_EQ(field->text(), "@400,312");
}

}}
}
