// The preference window on a real X server (Xvfb with openbox): its tabs, the
// segmented control in its toolbar, the cross-fade, the fitted frame and what it
// remembers; and the pane base.
#include "Tavro/Application/ApplicationTestSupport.hpp"

#include "Internal/Preferences.hpp"
#include "Platform/Display/Compositing.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/MenuItem.hpp"
#include "Platform/UI/SharedHandle.hpp"
#include "Platform/UI/ViewFrameNotification.hpp"
#include "Support/Compositor.hpp"
#include "Support/EventLoop.hpp"
#include "Support/Process.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/XvfbInput.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Extension/Extension.Animation.hpp"
#include "Tavro/UI/View/Preference/View.Preference.Pane.hpp"
#include "Tavro/UI/View/Preference/View.Preference.hpp"
#include "Tavro/UI/View/View.Help.hpp"
#include "StoredDefaults.hpp"

#include <QLayout>
#include <QPropertyAnimation>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using Identifier = PreferenceTabViewItem::Identifier;

class TabNamingSender final : public QObject, public PreferenceTabViewItemIdentifierProvider {
public:
    explicit TabNamingSender(std::optional<Identifier> identifier) : m_identifier(identifier) { }
    std::optional<Identifier> tabViewItemIdentifier() const override { return m_identifier; }

private:
    std::optional<Identifier> m_identifier;
};

// The application's preferences over the standard user defaults, so the window frame
// and the last tab share "$XDG_CONFIG_HOME/Tavro 2/Defaults.plist" as in the program.
// Every animation and animated frame change of the windows it opens is recorded.
class PreferenceWindowTest : public support::WindowManagerTest {
protected:
    void SetUp() override
    {
        support::WindowManagerTest::SetUp();
        if (IsSkipped())
            return;
        // The program's standard defaults live in its private configuration folder for
        // all its tests: each test starts without a stored tab or window frame.
        platform::foundation::UserDefaults::standard()->removeObject("UI.Preference.LastTab");
        platform::ui::Window::removeFrame(QString::fromLatin1(PreferenceWindowController::frameAutosaveName));
        previous = internal::Preferences::shared();
        internal::Preferences::setShared(internal::Preferences::make(platform::foundation::UserDefaults::standard()));
        registerResources();
        registerStoryboards();
        keyChanges = internal::Preferences::shared()->changes().observe([this](const internal::Preferences::Change& change) {
            if (change.key == "UI.Preference.LastTab")
                ++lastTabWrites;
        });
    }

    void TearDown() override
    {
        if (keyChanges)
            keyChanges->dispose();
        for (const auto& window : platform::ui::Application::shared().windows()) {
            AnimationContext::setRecorder(*window, {});
            window->setFrameAnimationHook({});
            window->close();
        }
        support::EventLoop::processPending();
        if (previous)
            internal::Preferences::setShared(previous);
    }

    struct FrameAnimation {
        QRect frame;
        double seconds;
    };

    // The preference window, not shown yet, its animations and animated frame changes
    // recorded.
    std::shared_ptr<PreferenceWindowController> constructWatched()
    {
        auto controller = construct<PreferenceWindowController>();
        auto window = controller->window();
        AnimationContext::setRecorder(*window, [this](const AnimationContext::Record& record) { fades.push_back(record); });
        window->setFrameAnimationHook([this](platform::ui::Window&, QRect frame, double seconds) { frames.push_back({ frame, seconds }); });
        return controller;
    }

    // The window shown and exposed, its frame settled where the steps put it.
    std::shared_ptr<PreferenceWindowController> open()
    {
        auto controller = constructWatched();
        controller->showWindow(nullptr);
        auto window = controller->window();
        EXPECT_TRUE(support::pumpUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 60s));
        settle(*controller);
        return controller;
    }

    static std::shared_ptr<PreferenceTabViewController> tabsOf(PreferenceWindowController& controller)
    {
        return std::dynamic_pointer_cast<PreferenceTabViewController>(controller.window()->contentViewController());
    }

    static QWidget* wrapperOf(PreferenceTabViewController& tabs, int index)
    {
        return tabs.tabViewItems()[static_cast<size_t>(index)]->viewController()->view();
    }

    static QWidget* paneOf(PreferenceTabViewController& tabs, int index)
    {
        auto* wrapper = qobject_cast<WrapperView*>(wrapperOf(tabs, index));
        return wrapper ? wrapper->wrappee() : nullptr;
    }

    // No fade runs, the window's frame animation (if any) reached its end, and the
    // window has the last frame asked for: the window manager answers each step of the
    // animation later, so the window's geometry may lag behind for a while. A window
    // manager that constrains the frame (one taller than the screen) makes that wait
    // run to its bound, and the caller looks at what was asked for instead.
    // Waits for the pane and window animations to end and, unless the window manager
    // may change what was asked (a window about as tall as the screen), for the window
    // to take the last frame asked for.
    void settle(PreferenceWindowController& controller, bool waitForAskedFrame = true)
    {
        auto tabs = tabsOf(controller);
        auto window = controller.window();
        EXPECT_TRUE(support::pumpUntil([&] {
            for (const auto& item : tabs->tabViewItems()) {
                if (AnimationContext::isAnimating(item->viewController()->view(), "alphaValue"))
                    return false;
            }
            return !window->findChild<QPropertyAnimation*>();
        }, 60s));
        if (waitForAskedFrame)
            support::pumpUntil([&] { return frames.empty() || window->frame() == frames.back().frame; }, 60s);
        support::EventLoop::processPending();
    }

    static void click(QWidget& widget)
    {
        support::XvfbInput input;
        auto centre = widget.mapToGlobal(widget.rect().center());
        input.movePointer(static_cast<std::int16_t>(centre.x()), static_cast<std::int16_t>(centre.y()));
        input.buttonPress(1);
        input.buttonRelease(1);
    }

    static void clickSegment(PreferenceWindowController& controller, int segment)
    {
        click(*controller.segmentedControl->segmentButton(segment));
    }

    // The stored defaults as Python's plistlib reads them from the file, one key.
    std::string storedWithPython(const std::string& key)
    {
        platform::foundation::UserDefaults::standard()->synchronize();
        return tavro::testing::storedWithPython(platform::foundation::UserDefaults::standard()->file(), key, scratch.path());
    }

    static QRect availableArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    support::TemporaryDirectory scratch;
    std::vector<AnimationContext::Record> fades;
    std::vector<FrameAnimation> frames;
    int lastTabWrites = 0;

private:
    std::shared_ptr<internal::Preferences> previous;
    platform::reactive::DisposablePtr keyChanges;
};

TEST_F(PreferenceWindowTest, TheFirstOpeningShowsTheFirstPaneCentredAndStoresNoTab)
{
    auto controller = open();
    auto tabs = tabsOf(*controller);
    auto window = controller->window();
    ASSERT_NE(tabs, nullptr);

    EXPECT_EQ(tabs->selectedTabViewItemIndex(), 0);
    EXPECT_EQ(tabs->selectedTabViewItemIdentifier(), Identifier::general);
    EXPECT_EQ(window->title(), "General");
    EXPECT_EQ(window->windowTitle(), "General") << "the window manager names the window by its pane";
    EXPECT_EQ(window->frameAutosaveName(), "PreferenceWindow");
    EXPECT_FALSE(window->styleMask() & platform::ui::styleMask::resizable);

    auto& control = controller->segmentedControl.need();
    ASSERT_EQ(control.segmentCount(), 5);
    const std::vector<QString> labels { "General", "Capture", "Export", "Sharing", "Shortcuts" };
    for (int segment = 0; segment < 5; ++segment) {
        EXPECT_EQ(control.label(segment), labels[static_cast<size_t>(segment)]);
        EXPECT_EQ(tabs->tabViewItems()[static_cast<size_t>(segment)]->label(), labels[static_cast<size_t>(segment)]);
    }
    EXPECT_EQ(control.selectedSegment(), 0);
    ASSERT_NE(controller->segmentedControlItem, nullptr);
    auto expectedItem = control.intrinsicContentSize() + QSize(4, 4);
    EXPECT_EQ(controller->segmentedControlItem->minSize(), expectedItem);
    EXPECT_EQ(controller->segmentedControlItem->maxSize(), expectedItem);
    ASSERT_NE(controller->segmentedControlItem->cell(), nullptr);
    EXPECT_EQ(controller->segmentedControlItem->cell()->size(), expectedItem);

    // Fitted to the pane and centred as center() puts a window: a third of the free
    // height above it, once the window manager framed it.
    auto* pane = paneOf(*tabs, 0);
    ASSERT_NE(pane, nullptr);
    int chrome = window->frame().height() - tabs->tabView()->height();
    EXPECT_EQ(window->frame().size(), QSize(WrapperView::fittingSize(*pane).width(), WrapperView::fittingSize(*pane).height() + chrome));
    EXPECT_EQ(pane->geometry(), QRect(QPoint(0, 0), WrapperView::fittingSize(*pane))) << "pinned top-left at its own size";
    EXPECT_EQ(tabs->tabViewItems()[0]->viewController()->property("preferredContentSize").toSize(), WrapperView::fittingSize(*pane));
    auto centred = [&] {
        QRect area = availableArea();
        QRect framed = window->frameGeometry();
        return std::abs(framed.x() - (area.x() + (area.width() - framed.width()) / 2)) <= 2
            && std::abs(framed.y() - (area.y() + (area.height() - framed.height()) / 3)) <= 2;
    };
    EXPECT_TRUE(support::pumpUntil(centred, 60s)) << window->frameGeometry().x() << "," << window->frameGeometry().y();

    EXPECT_TRUE(fades.empty());
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(Preferences::ui().lastPreferenceTab->get(), std::nullopt);
    EXPECT_EQ(lastTabWrites, 0);
    EXPECT_EQ(storedWithPython("UI.Preference.LastTab"), "None");
    support::writeRootScreenshot("general");
}

TEST_F(PreferenceWindowTest, AClickOnASegmentFadesToItsPaneAndFitsTheWindowBelowItsTop)
{
    auto controller = open();
    auto tabs = tabsOf(*controller);
    auto window = controller->window();
    QRect before = window->frame();
    int chrome = before.height() - tabs->tabView()->height();
    auto* oldWrapper = wrapperOf(*tabs, 0);
    auto* newWrapper = wrapperOf(*tabs, 2);

    clickSegment(*controller, 2);
    ASSERT_TRUE(support::pumpUntil([&] { return tabs->selectedTabViewItemIndex() == 2; }, 60s));
    settle(*controller);

    EXPECT_EQ(controller->segmentedControl->selectedSegment(), 2);
    ASSERT_EQ(fades.size(), 2u);
    for (const auto& fade : fades) {
        EXPECT_EQ(fade.property, "alphaValue");
        EXPECT_DOUBLE_EQ(fade.duration, 0.25);
    }
    EXPECT_EQ(fades[0].target, oldWrapper);
    EXPECT_DOUBLE_EQ(fades[0].end.toDouble(), 0.0);
    EXPECT_EQ(fades[1].target, newWrapper);
    EXPECT_DOUBLE_EQ(fades[1].start.toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(fades[1].end.toDouble(), 1.0);
    EXPECT_EQ(fades[0].curve, easingCurve(*AnimationContext::timingFunctionNamed("default")));
    EXPECT_TRUE(oldWrapper->isHidden());
    EXPECT_EQ(oldWrapper->parentWidget(), nullptr);
    EXPECT_EQ(newWrapper->parentWidget(), tabs->tabView());
    EXPECT_DOUBLE_EQ(qobject_cast<WrapperView*>(newWrapper)->alphaValue(), 1.0);

    QRect after = window->frame();
    auto fitting = WrapperView::fittingSize(*paneOf(*tabs, 2));
    EXPECT_NEAR(after.top(), before.top(), 1);
    EXPECT_NEAR(after.center().x(), before.center().x(), 1);
    EXPECT_EQ(after.height(), fitting.height() + chrome);
    EXPECT_EQ(after.width(), fitting.width());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].frame, after);
    double platformTime = 0.2 * std::max(std::abs(after.width() - before.width()), std::abs(after.height() - before.height())) / 150.0;
    EXPECT_NEAR(frames[0].seconds, platformTime * 2 / 3, 1e-9);
    EXPECT_EQ(window->title(), "Export");

    EXPECT_EQ(Preferences::ui().lastPreferenceTab->get(), std::optional<std::string>("export"));
    EXPECT_EQ(storedWithPython("UI.Preference.LastTab"), "'export'");
    support::writeRootScreenshot("export");
}

TEST_F(PreferenceWindowTest, ReopeningComesBackOnTheLastPaneWhereTheWindowWasLeft)
{
    auto first = open();
    clickSegment(*first, 2);
    ASSERT_TRUE(support::pumpUntil([&] { return tabsOf(*first)->selectedTabViewItemIndex() == 2; }, 60s));
    settle(*first);
    auto window = first->window();
    QSize fitted = window->frame().size();
    // Where the user leaves it: the window manager moves it.
    window->move(200, 150);
    ASSERT_TRUE(support::pumpUntil([&] { return window->frameGeometry().topLeft() == QPoint(200, 150); }, 60s))
        << window->frameGeometry().x() << "," << window->frameGeometry().y();
    QRect left = window->frame();
    first->close();
    support::EventLoop::processPending();
    window.reset();
    first.reset();
    fades.clear();
    frames.clear();
    lastTabWrites = 0;

    auto second = open();
    auto tabs = tabsOf(*second);
    EXPECT_EQ(tabs->selectedTabViewItemIdentifier(), Identifier::exportTab);
    EXPECT_EQ(second->segmentedControl->selectedSegment(), 2);
    EXPECT_EQ(second->window()->title(), "Export");
    EXPECT_TRUE(fades.empty()) << "no fade before the window shows";
    EXPECT_TRUE(frames.empty()) << "no animated resize before the window shows";
    EXPECT_EQ(lastTabWrites, 0);
    EXPECT_EQ(Preferences::ui().lastPreferenceTab->get(), std::optional<std::string>("export"));
    EXPECT_TRUE(support::pumpUntil([&] { return second->window()->frame().topLeft() == left.topLeft(); }, 60s))
        << second->window()->frame().x() << "," << second->window()->frame().y() << " instead of " << left.x() << "," << left.y();
    EXPECT_EQ(second->window()->frame().size(), fitted);
}

TEST_F(PreferenceWindowTest, ShowingPreferencesWithASenderNamingAPaneFadesToItOnceOpen)
{
    Preferences::ui().lastPreferenceTab->set(std::string("general"));
    auto application = test::CountingApplication::make();
    TabNamingSender sharing(Identifier::sharing);
    // Made before the action, which shows the living one.
    auto controller = constructWatched();
    ASSERT_TRUE(application->tryToPerform("showPreferences:", &sharing));
    ASSERT_EQ(construct<PreferenceWindowController>(), controller);
    auto tabs = tabsOf(*controller);
    ASSERT_TRUE(support::pumpUntil([&] { return controller->window()->windowHandle()->isExposed(); }, 60s));
    settle(*controller);

    // Opened on the stored pane, then faded from it to the named one.
    ASSERT_EQ(fades.size(), 2u);
    EXPECT_EQ(fades[0].target, wrapperOf(*tabs, 0));
    EXPECT_EQ(fades[1].target, wrapperOf(*tabs, 3));
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_EQ(tabs->selectedTabViewItemIdentifier(), Identifier::sharing);
    EXPECT_EQ(controller->segmentedControl->selectedSegment(), 3);
    EXPECT_EQ(Preferences::ui().lastPreferenceTab->get(), std::optional<std::string>("sharing"));

    // A sender naming nothing, and one that names no pane, leave the pane; the open
    // window is the one shown again.
    platform::ui::MenuItem plain(QStringLiteral("Preferences…"));
    TabNamingSender none(std::nullopt);
    for (QObject* sender : std::vector<QObject*> { &plain, &none }) {
        ASSERT_TRUE(application->tryToPerform("showPreferences:", sender));
        EXPECT_EQ(construct<PreferenceWindowController>(), controller);
        EXPECT_EQ(tabs->selectedTabViewItemIdentifier(), Identifier::sharing);
    }
    EXPECT_EQ(fades.size(), 2u);
}

TEST_F(PreferenceWindowTest, GoingBackBeforeTheFadeEndedKeepsTheFirstPaneShown)
{
    auto controller = open();
    auto tabs = tabsOf(*controller);
    auto* general = wrapperOf(*tabs, 0);
    auto* a = wrapperOf(*tabs, 1);
    auto* b = wrapperOf(*tabs, 2);
    // Three selections in one turn of the loop: well within a quarter second.
    clickSegment(*controller, 1);
    ASSERT_TRUE(support::pumpUntil([&] { return tabs->selectedTabViewItemIndex() == 1; }, 60s));
    tabs->setSelectedTabViewItemIndex(2);
    ASSERT_TRUE(AnimationContext::isAnimating(a, "alphaValue")) << "A's fade still runs";
    tabs->setSelectedTabViewItemIndex(1);
    settle(*controller);

    EXPECT_FALSE(a->isHidden());
    EXPECT_EQ(a->parentWidget(), tabs->tabView());
    EXPECT_DOUBLE_EQ(qobject_cast<WrapperView*>(a)->alphaValue(), 1.0);
    EXPECT_TRUE(b->isHidden());
    EXPECT_EQ(b->parentWidget(), nullptr);
    EXPECT_TRUE(general->isHidden());
    EXPECT_EQ(general->parentWidget(), nullptr);
    EXPECT_EQ(controller->segmentedControl->selectedSegment(), 1);
    EXPECT_EQ(Preferences::ui().lastPreferenceTab->get(), std::optional<std::string>("capture"));
}

TEST_F(PreferenceWindowTest, TheWindowFollowsTheSelectedPanesSizeOnALaterTurn)
{
    auto controller = open();
    auto tabs = tabsOf(*controller);
    auto window = controller->window();
    auto* pane = paneOf(*tabs, 0);
    QRect before = window->frame();
    int paneHeight = pane->height();
    int fittingBefore = WrapperView::fittingSize(*pane).height();

    auto* block = new QWidget;
    block->setFixedSize(10, 40);
    pane->layout()->addWidget(block);
    block->show();
    // The pane takes its new size when its layout request is handled; the window
    // follows on a later turn of the loop. The pane's layout may put spacing before
    // the block too.
    QCoreApplication::sendPostedEvents(pane, QEvent::LayoutRequest);
    int grown = WrapperView::fittingSize(*pane).height() - fittingBefore;
    EXPECT_GE(grown, 40);
    EXPECT_EQ(pane->height(), paneHeight + grown);
    EXPECT_EQ(window->frame(), before) << "not within the change";
    ASSERT_TRUE(support::pumpUntil([&] { return !frames.empty(); }, 60s));
    settle(*controller);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(window->frame(), before.adjusted(0, 0, 0, grown));

    // The same size again moves nothing.
    auto& center = platform::foundation::NotificationCenter::defaultCenter();
    center.post(platform::ui::viewFrameDidChangeNotification, platform::ui::sharedHandle(pane));
    center.post(platform::ui::viewFrameDidChangeNotification, platform::ui::sharedHandle(pane));
    bool drained = false;
    platform::foundation::MainQueue::async([&] { drained = true; });
    ASSERT_TRUE(support::pumpUntil([&] { return drained; }, 60s));
    EXPECT_EQ(frames.size(), 1u);

    // A pane no longer selected moves nothing.
    tabs->setSelectedTabViewItemIndex(4);
    settle(*controller);
    auto framesBefore = frames.size();
    QRect shortcutFrame = window->frame();
    // Hidden, the pane gets no resize event: its notification is posted for it, with
    // a size its observation has not seen.
    pane->resize(pane->width(), pane->height() + 40);
    center.post(platform::ui::viewFrameDidChangeNotification, platform::ui::sharedHandle(pane));
    drained = false;
    platform::foundation::MainQueue::async([&] { drained = true; });
    ASSERT_TRUE(support::pumpUntil([&] { return drained; }, 60s));
    EXPECT_EQ(frames.size(), framesBefore);
    EXPECT_EQ(window->frame(), shortcutFrame);
}

TEST_F(PreferenceWindowTest, APaneTallerThanTheRoomBelowKeepsTheWindowOnTheScreen)
{
    auto controller = open();
    auto tabs = tabsOf(*controller);
    auto window = controller->window();
    auto* pane = paneOf(*tabs, 0);
    QRect area = availableArea();
    int chrome = window->frame().height() - tabs->tabView()->height();

    struct Case {
        const char* name;
        int height; // of the whole frame asked for
    };
    for (const Case& test : { Case { "taller than the room below", area.height() - 20 }, Case { "taller than the screen", area.height() + 200 } }) {
        SCOPED_TRACE(test.name);
        auto* block = new QWidget;
        int height = test.height - chrome - WrapperView::fittingSize(*pane).height();
        block->setFixedSize(10, height);
        pane->layout()->addWidget(block);
        block->show();
        // Less whatever spacing the pane's layout puts before it, within the same turn.
        block->setFixedSize(10, height - (chrome + WrapperView::fittingSize(*pane).height() - test.height));
        auto count = frames.size();
        ASSERT_TRUE(support::pumpUntil([&] { return frames.size() > count; }, 60s));
        settle(*controller, false);
        // What was asked for: the window manager may constrain a window this tall.
        QRect asked = frames.back().frame;
        EXPECT_EQ(asked.height(), test.height);
        EXPECT_GE(asked.top(), area.top());
        if (test.height <= area.height())
            EXPECT_LE(asked.bottom(), area.bottom());
        else
            EXPECT_EQ(asked.top(), area.top()) << "the top as high as it goes";
    }
}

TEST_F(PreferenceWindowTest, AStoredTabInAnotherCaseSelectsNothingAndStays)
{
    Preferences::ui().lastPreferenceTab->set(std::string("Capture"));
    lastTabWrites = 0;
    auto controller = open();
    EXPECT_EQ(tabsOf(*controller)->selectedTabViewItemIdentifier(), Identifier::general);
    EXPECT_EQ(Preferences::ui().lastPreferenceTab->get(), std::optional<std::string>("Capture"));
    EXPECT_EQ(lastTabWrites, 0);
}

// What the window looks like on each pane, with and without a compositing manager.
class PreferenceWindowLook : public PreferenceWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        PreferenceWindowTest::SetUp();
        if (IsSkipped() || !GetParam())
            return;
        compositor.emplace();
        ASSERT_TRUE(compositor->started()) << "xcompmgr (scripts/install-deps)";
        ASSERT_TRUE(support::pumpUntil([] { return platform::display::hasCompositingManager(0); }, 60s));
    }

    void TearDown() override
    {
        PreferenceWindowTest::TearDown();
        compositor.reset();
    }

    std::optional<support::Compositor> compositor;
};

TEST_P(PreferenceWindowLook, EveryPaneOnTheScreen)
{
    auto controller = open();
    auto tabs = tabsOf(*controller);
    auto window = controller->window();
    for (int segment = 0; segment < 5; ++segment) {
        if (segment > 0)
            clickSegment(*controller, segment);
        ASSERT_TRUE(support::pumpUntil([&] { return tabs->selectedTabViewItemIndex() == segment; }, 60s));
        settle(*controller);
        // Lets the window manager and the compositor draw what was just shown.
        support::pumpUntil([] { return false; }, 300ms);
        auto raw = tabs->tabViewItems()[static_cast<size_t>(segment)]->identifier();
        auto picture = support::writeRootScreenshot(raw + (GetParam() ? ".composited" : ".plain"));
        // The window's background shows in the pane's left margin, left of every control.
        QRect content = QRect(tabs->tabView()->mapToGlobal(QPoint(0, 0)), tabs->tabView()->size()).adjusted(4, 4, -4, -4);
        QColor background = window->palette().color(QPalette::Window);
        QColor middle = picture.pixelColor(QPoint(content.left(), content.center().y()));
        EXPECT_LE(std::abs(middle.red() - background.red()) + std::abs(middle.green() - background.green()) + std::abs(middle.blue() - background.blue()), 12)
            << raw.toStdString() << ": " << middle.name().toStdString() << " instead of " << background.name().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(, PreferenceWindowLook, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "WithXcompmgr" : "WithoutCompositor"; });

// MARK: - The pane base

class CountingModel final : public PreferenceViewModel {
public:
    void restore() override { ++restores; }
    int restores = 0;
};

// A pane's view of one line edit, the field the focus tests look at.
QWidget* viewWithField(QLineEdit*& field)
{
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    field = new QLineEdit;
    layout->addWidget(field);
    return view;
}

class CountingPane final : public PreferenceViewController<CountingModel> {
public:
    QLineEdit* field = nullptr;

protected:
    void loadView() override { setView(viewWithField(field)); }
};

// A plain controller with the same view, to show that the focus stays without the base.
class PlainPane final : public platform::ui::ViewController {
public:
    QLineEdit* field = nullptr;

protected:
    void loadView() override { setView(viewWithField(field)); }
};

using PreferencePaneTest = PreferenceWindowTest;

TEST_F(PreferencePaneTest, RestoreAsksTheModelOnceAndWithoutOneDoesNothing)
{
    auto pane = platform::ui::ViewController::make<CountingPane>();
    EXPECT_TRUE(pane->respondsTo("restore:"));
    EXPECT_TRUE(pane->tryToPerform("restore:", nullptr));

    auto model = std::make_shared<CountingModel>();
    pane->setModel(model);
    EXPECT_TRUE(pane->tryToPerform("restore:", nullptr));
    EXPECT_EQ(model->restores, 1);
}

TEST_F(PreferencePaneTest, TheHelpSegueLoadsTheHelpViewOnce)
{
    auto pane = platform::ui::ViewController::make<CountingPane>();
    auto help = platform::ui::ViewController::make<HelpViewController>();
    ASSERT_FALSE(help->isViewLoaded());
    pane->prepare(platform::ui::StoryboardSegue { "help", pane, help }, nullptr);
    ASSERT_TRUE(help->isViewLoaded());
    auto* loaded = help->view();
    pane->prepare(platform::ui::StoryboardSegue { "help", pane, help }, nullptr);
    EXPECT_EQ(help->view(), loaded) << "a loaded view is not made again";

    // The storyboard's help scene for the panes' segues.
    auto fromScene = std::dynamic_pointer_cast<HelpViewController>(platform::ui::Storyboard::named("preference")->instantiateController("HelpViewController"));
    ASSERT_NE(fromScene, nullptr);
    EXPECT_TRUE(fromScene->isViewLoaded());

    // Any other destination only gets the base's handling.
    auto other = platform::ui::ViewController::make<PlainPane>();
    pane->prepare(platform::ui::StoryboardSegue { "other", pane, other }, nullptr);
    EXPECT_FALSE(other->isViewLoaded());
}

TEST_F(PreferencePaneTest, AFieldThatHadTheFocusLosesItWhenThePaneAppears)
{
    auto showWith = [](const std::shared_ptr<platform::ui::ViewController>& content, QLineEdit* field) {
        auto window = platform::ui::Window::make(QRect(300, 200, 320, 120), platform::ui::styleMask::titled | platform::ui::styleMask::closable);
        window->setContentViewController(content);
        // The field the window would give the focus to once active.
        field->setFocus(Qt::OtherFocusReason);
        window->makeKeyAndOrderFront(nullptr);
        EXPECT_TRUE(support::pumpUntil([&] { return window->isActiveWindow(); }, 60s));
        support::EventLoop::processPending();
        return window;
    };

    auto plain = platform::ui::ViewController::make<PlainPane>();
    plain->view();
    auto plainWindow = showWith(plain, plain->field);
    EXPECT_EQ(QApplication::focusWidget(), plain->field) << "without the base the field keeps it";
    plainWindow->close();

    auto pane = platform::ui::ViewController::make<CountingPane>();
    pane->view();
    auto paneWindow = showWith(pane, pane->field);
    EXPECT_NE(QApplication::focusWidget(), pane->field);
    EXPECT_FALSE(pane->field->hasFocus());
    paneWindow->close();
}

}}
}
