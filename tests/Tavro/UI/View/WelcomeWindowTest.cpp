#include "Internal/Preferences.hpp"
#include "Motari/Animation/AnimationGroup.hpp"
#include "Motari/Animation/LayerAnimation.hpp"
#include "Motari/Extension/Provider.hpp"
#include "Motari/Extension/View.hpp"
#include "Motari/Extension/ViewAnimationGroup.hpp"
#include "Motari/Layer/Layer.hpp"
#include "Petrin/AppKit/LayoutConstraint.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/System/LoginItems.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/OpenPanel.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Preferences.General.OutputDirectoryURL.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/UI/Component/Component.Button.PopUp.URL.hpp"
#include "Tavro/UI/View/Welcome/View.Welcome.Demo.hpp"
#include "Tavro/UI/View/Welcome/View.Welcome.Slide.First.hpp"
#include "Tavro/UI/View/Welcome/View.Welcome.hpp"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::foundation::PropertyList;
using platform::ui::ControlState;
using Direction = WelcomeSlideView::AnimationDirection;

// Fresh user defaults and autostart folder of the test's own, the application's scenes
// and pictures; every window closed afterwards.
class WelcomeTest : public support::WidgetTest {
protected:
    void SetUp() override
    {
        previousStore = internal::Preferences::shared();
        defaults = platform::foundation::UserDefaults::make(folders.file("defaults.plist"));
        internal::Preferences::setShared(internal::Preferences::make(defaults));
        platform::system::LoginItems::setShared(platform::system::LoginItems::make(autostart(), "/usr/bin/tavro"));
        registerResources();
        registerStoryboards();
    }

    void TearDown() override
    {
        if (auto* panel = platform::ui::OpenPanel::shown())
            panel->cancel();
        for (const auto& window : platform::ui::Application::shared().windows())
            window->close();
        support::EventLoop::processPending();
        platform::system::LoginItems::setShared(nullptr);
        internal::Preferences::setShared(previousStore);
    }

    fs::path autostart() const { return fs::path(folders.path()) / "autostart"; }
    fs::path loginEntry() const { return autostart() / "com.tavro.studio.agent.desktop"; }

    static std::shared_ptr<WelcomeViewController> contentOf(WelcomeWindowController& controller)
    {
        return std::dynamic_pointer_cast<WelcomeViewController>(controller.contentViewController());
    }
    static std::shared_ptr<FirstWelcomeSlideViewController> firstSlideOf(WelcomeWindowController& controller)
    {
        return std::dynamic_pointer_cast<FirstWelcomeSlideViewController>(contentOf(controller)->slide());
    }
    static bool didWelcome() { return Preferences::ui().didWelcome->get(); }

    support::TemporaryDirectory folders;
    std::shared_ptr<platform::foundation::UserDefaults> defaults;

private:
    std::shared_ptr<internal::Preferences> previousStore;
};

// ---- The window ----------------------------------------------------------------

class WelcomeWindow : public WelcomeTest { };

TEST_F(WelcomeWindow, AnOpenWindowIsConstructedOnceAndShowsTheFirstSlideCentred)
{
    auto controller = construct<WelcomeWindowController>();
    auto window = controller->window();
    auto delegate = std::dynamic_pointer_cast<WelcomeWindowDelegate>(controller->delegate());
    ASSERT_TRUE(delegate);
    EXPECT_EQ(window->delegate(), delegate) << "the controller keeps the window's own delegate";

    auto content = contentOf(*controller);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->slides().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<FirstWelcomeSlideViewController>(content->slides().front()));
    EXPECT_EQ(content->slide(), content->slides().front());
    EXPECT_EQ(content->slideIndex(), 0u);
    EXPECT_TRUE(content->isLastSlide());
    auto* slideView = content->slide()->view();
    EXPECT_EQ(slideView->parentWidget(), content->containerView.get());

    controller->showWindow(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return window->isVisible(); }, 60s));
    EXPECT_EQ(slideView->geometry(), content->containerView->rect()) << "the slide fills the container";
    auto shownAt = window->pos();
    EXPECT_NE(shownAt, QPoint(0, 0));
    window->center();
    // Centred before it appeared, when its frame's decorations were not known yet.
    EXPECT_LE((window->pos() - shownAt).manhattanLength(), 8) << "centred as it appeared";
    // Selected before it was in a window: no animation touched its items.
    for (auto* item : static_cast<WelcomeSlideView*>(slideView)->animatableViews()) {
        EXPECT_EQ(motari::Layer::of(item), nullptr);
        EXPECT_EQ(motari::alphaValue(*item), 1);
    }
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, "rest")));

    auto again = construct<WelcomeWindowController>();
    EXPECT_EQ(again, controller);
    EXPECT_EQ(again->window(), window);
}

TEST_F(WelcomeWindow, GetStartedOnTheOnlySlideClosesTheWindowAndRecordsTheWelcome)
{
    std::weak_ptr<WelcomeWindowController> weak;
    {
        auto controller = construct<WelcomeWindowController>();
        weak = controller;
        controller->showWindow(nullptr);
        auto content = contentOf(*controller);
        auto slide = content->slide();
        content->showPreviousSlide(nullptr);
        EXPECT_EQ(content->slide(), slide) << "nothing lies before the first slide";
        content->setSlide(slide);
        EXPECT_EQ(motari::Layer::of(slide->view()->findChild<QLabel*>()), nullptr) << "the same slide again starts nothing";
        EXPECT_FALSE(didWelcome());

        firstSlideOf(*controller)->getStartedButton->click();
        EXPECT_FALSE(controller->window()->isVisible());
        EXPECT_TRUE(didWelcome());
        EXPECT_EQ(defaults->object("UI.DidWelcome"), PropertyList(true));
    }
    support::EventLoop::processPending();
    EXPECT_TRUE(weak.expired()) << "the singlet goes with its window";
    auto next = construct<WelcomeWindowController>();
    EXPECT_TRUE(next->window());
}

TEST_F(WelcomeWindow, ClosingThroughTheWindowSystemAlsoRecordsTheWelcome)
{
    auto controller = construct<WelcomeWindowController>();
    controller->showWindow(nullptr);
    auto window = controller->window();
    ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle() != nullptr; }, 60s));
    // What the title bar's close button does: the window system asks the window to close.
    window->windowHandle()->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(didWelcome());
}

TEST_F(WelcomeWindow, HalfWayThroughTheShowTheLaterItemsAreStillOnTheirWay)
{
    auto controller = construct<WelcomeWindowController>();
    controller->showWindow(nullptr);
    auto window = controller->window();
    ASSERT_TRUE(support::pumpUntil([&] { return window->isVisible(); }, 60s));
    auto& view = static_cast<FirstWelcomeSlideView&>(*contentOf(*controller)->slide()->view());
    auto items = view.animatableViews();
    auto show = view.showAnimation(Direction::right);
    show->start();
    ASSERT_TRUE(support::pumpUntil([&] { return motari::isAnimating(items[4], "position.x"); }, 60s));
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, "halfway")));
    ASSERT_TRUE(support::pumpUntil([&] { return motari::isStopped(show->state()); }, 60s));
    EXPECT_TRUE(motari::isFinished(show->state()));
}

// Two slides of three items each; the container's own scene, in a window of the test.
class RecordingSlide : public WelcomeSlideView {
public:
    RecordingSlide()
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(40, 20, 40, 20);
        for (int index = 0; index < 3; ++index) {
            auto* item = new QLabel(QStringLiteral("Item %1").arg(index), this);
            column->addWidget(item);
            items.push_back(item);
        }
    }
    std::vector<QWidget*> animatableViews() const override { return items; }
    std::vector<QWidget*> items;
};

std::shared_ptr<platform::ui::ViewController> controllerOf(QWidget* view)
{
    auto controller = platform::ui::ViewController::make();
    controller->setView(view);
    return controller;
}

class TwoSlideContainer : public WelcomeViewController {
protected:
    friend class platform::ui::ViewController;
    TwoSlideContainer() = default;
    std::vector<std::shared_ptr<platform::ui::ViewController>> makeSlides() override
    {
        return { controllerOf(new RecordingSlide), controllerOf(new RecordingSlide) };
    }
};

class WelcomeContainer : public WelcomeTest {
protected:
    void SetUp() override
    {
        WelcomeTest::SetUp();
        content = platform::ui::ViewController::make<TwoSlideContainer>();
        auto* view = new QWidget;
        auto* container = new QWidget(view);
        container->setGeometry(0, 0, 400, 200);
        content->containerView.connect(container);
        content->setView(view);
        window = platform::ui::Window::make(QRect(100, 100, 400, 200), platform::ui::styleMask::titled);
        window->setContentViewController(content);
    }

    void TearDown() override
    {
        window->close();
        WelcomeTest::TearDown();
    }

    // Every item has faded in and stopped moving.
    static bool hasArrived(const RecordingSlide& slide)
    {
        return std::all_of(slide.items.begin(), slide.items.end(), [](QWidget* item) {
            return motari::alphaValue(*item) == 1 && !motari::isAnimating(item, "opacity") && !motari::isAnimating(item, "position.x");
        });
    }

    RecordingSlide& slideView(std::size_t index) const { return static_cast<RecordingSlide&>(*content->slides()[index]->view()); }
    QWidget* container() const { return content->containerView.get(); }

    std::shared_ptr<WelcomeViewController> content;
    std::shared_ptr<platform::ui::Window> window;
};

TEST_F(WelcomeContainer, SlidesMoveOnWithTheirAnimationsOnlyInAShownWindow)
{
    // The first slide came before there was a window: in place, untouched.
    EXPECT_EQ(content->slideIndex(), 0u);
    EXPECT_EQ(slideView(0).parentWidget(), container());
    EXPECT_EQ(motari::Layer::of(slideView(0).items.front()), nullptr);

    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return window->isVisible(); }, 60s));
    auto resting = slideView(0).items.front()->geometry();
    content->showNextSlide(nullptr);
    EXPECT_EQ(content->slideIndex(), 1u);
    EXPECT_TRUE(content->isLastSlide());
    // Both stand in the container until the old one has left.
    EXPECT_EQ(slideView(0).parentWidget(), container());
    EXPECT_EQ(slideView(1).parentWidget(), container());
    EXPECT_TRUE(motari::isAnimating(slideView(0).items.front(), "opacity")) << "the old items leave at once";
    for (auto* item : slideView(1).items)
        EXPECT_EQ(motari::alphaValue(*item), 0) << "the new items wait, transparent";
    ASSERT_TRUE(support::pumpUntil([&] { return slideView(0).parentWidget() == nullptr; }, 60s));
    ASSERT_TRUE(support::pumpUntil([&] { return hasArrived(slideView(1)); }, 60s));
    EXPECT_EQ(slideView(1).items.front()->geometry(), resting) << "the items come to rest where they belong";

    content->showNextSlide(nullptr);
    EXPECT_FALSE(window->isVisible()) << "next on the last slide closes the window";
}

TEST_F(WelcomeContainer, BackwardsTheItemsArriveFromTheLeftInReverseOrder)
{
    window->makeKeyAndOrderFront(nullptr);
    content->setSlide(content->slides()[1]);
    ASSERT_TRUE(support::pumpUntil([&] { return slideView(0).parentWidget() == nullptr; }, 60s));
    ASSERT_TRUE(support::pumpUntil([&] { return hasArrived(slideView(1)); }, 60s));

    auto resting = slideView(1).items.back()->geometry();
    content->showPreviousSlide(nullptr);
    EXPECT_EQ(content->slideIndex(), 0u);
    // The items left to the right, the slide's layout puts them back, and they arrive
    // from the left of their places.
    auto* last = slideView(0).items.back();
    ASSERT_TRUE(support::pumpUntil([&] { return motari::isAnimating(last, "position.x"); }, 60s));
    EXPECT_LT(last->x(), resting.x());
    ASSERT_TRUE(support::pumpUntil([&] { return slideView(1).parentWidget() == nullptr; }, 60s));
    ASSERT_TRUE(support::pumpUntil([&] { return hasArrived(slideView(0)); }, 60s));
    for (auto* item : slideView(0).items) {
        EXPECT_EQ(item->x(), resting.x());
        EXPECT_EQ(motari::alphaValue(*item), 1);
    }
}

TEST_F(WelcomeContainer, ASlideChosenAgainBeforeItHasGoneStays)
{
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return window->isVisible(); }, 60s));
    content->showNextSlide(nullptr);
    content->showPreviousSlide(nullptr);
    EXPECT_EQ(content->slideIndex(), 0u);
    ASSERT_TRUE(support::pumpUntil([&] { return slideView(1).parentWidget() == nullptr; }, 60s));
    ASSERT_TRUE(support::pumpUntil([&] { return hasArrived(slideView(0)); }, 60s));
    EXPECT_EQ(slideView(0).parentWidget(), container());
    EXPECT_TRUE(slideView(0).isVisible());
}

TEST_F(WelcomeContainer, AViewThatIsNoSlideViewComesAndGoesAtOnce)
{
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return window->isVisible(); }, 60s));
    auto* plainView = new QWidget;
    auto plain = controllerOf(plainView);
    content->setSlide(plain);
    EXPECT_EQ(content->slideIndex(), std::nullopt);
    EXPECT_FALSE(content->isLastSlide());
    EXPECT_EQ(plainView->parentWidget(), container());
    EXPECT_TRUE(plainView->isVisible());

    content->showNextSlide(nullptr);
    content->showPreviousSlide(nullptr);
    EXPECT_EQ(content->slide(), plain) << "no position, so nowhere to go";

    content->setSlide(content->slides()[0]);
    EXPECT_EQ(plainView->parentWidget(), nullptr) << "removed at once";
    content->setSlide(nullptr);
    EXPECT_EQ(content->slideIndex(), std::nullopt);
}

// ---- The animation plan, as the animations report their starts --------------------

struct Move {
    QWidget* view;
    double delay;
    double duration;
    std::vector<std::string> keyPaths;
    std::vector<double> durations;
    std::optional<double> fromX;
    std::optional<double> toX;
};

// Records each item group's start with its laid-out timing and its animations' values,
// then runs the group to its end.
std::vector<Move> record(const std::shared_ptr<motari::AnimationGroup>& group)
{
    std::vector<Move> moves;
    for (const auto& member : group->animations()) {
        // The started animation comes as the argument: an observer holding it would keep it forever.
        member->observe(motari::Animation::Event::didStart, [&moves](motari::Animation::Event, motari::Animation& started) {
            auto* item = dynamic_cast<motari::ViewAnimationGroup*>(&started);
            Move move { item->view(), item->timing().locked().delay.value_or(-1), item->duration(), {}, {}, {}, {} };
            for (const auto& part : item->animations()) {
                auto layer = std::dynamic_pointer_cast<motari::LayerAnimation>(part);
                auto const& primitive = layer->primitive();
                move.keyPaths.push_back(primitive.keyPath.value_or(""));
                move.durations.push_back(part->duration());
                if (primitive.keyPath == "position.x") {
                    move.fromX = std::get<double>(*primitive.fromValue);
                    move.toX = std::get<double>(*primitive.toValue);
                }
            }
            moves.push_back(move);
        });
    }
    group->start();
    support::pumpUntil([&] { return motari::isStopped(group->state()); }, 60s);
    return moves;
}

class WelcomeSlidePlan : public WelcomeTest { };

TEST_F(WelcomeSlidePlan, TheFirstSlidesEightItemsArriveOneAfterAnotherAndLeaveTheOtherWay)
{
    auto slide = construct<FirstWelcomeSlideViewController>();
    auto& view = static_cast<FirstWelcomeSlideView&>(*slide->view());
    auto items = view.animatableViews();
    ASSERT_EQ(items.size(), 8u);
    std::vector<QWidget*> expected { view.titleText.get(), view.messageText.get(), view.outputDirectoryPopUpButton.get(),
        view.launchOnStartupCheckbox.get(), view.launchOnStartupText.get(), view.shareCrashAndUsageDataCheckbox.get(),
        view.shareCrashAndUsageDataText.get(), view.continueButton.get() };
    EXPECT_EQ(items, expected);
    EXPECT_TRUE(view.staticViews().empty());
    view.show();
    support::EventLoop::processPending();
    std::vector<double> places;
    for (auto* item : items)
        places.push_back(item->x());

    struct Case {
        const char* name;
        bool show;
        Direction direction;
        double distance;
        bool reversed;
    };
    Case const cases[] = {
        { "show right", true, Direction::right, 100, false },
        { "show left", true, Direction::left, -100, true },
        { "hide right", false, Direction::right, 100, false },
        { "hide left", false, Direction::left, -100, true },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto group = entry.show ? view.showAnimation(entry.direction) : view.hideAnimation(entry.direction);
        for (auto* item : items)
            EXPECT_EQ(motari::alphaValue(*item), entry.show ? 0 : 1) << "before the start";
        auto moves = record(group);
        ASSERT_EQ(moves.size(), 8u);
        for (std::size_t step = 0; step < moves.size(); ++step) {
            std::size_t index = entry.reversed ? 7 - step : step;
            EXPECT_EQ(moves[step].view, items[index]);
            EXPECT_NEAR(moves[step].delay, 0.0375 * static_cast<double>(step), 1e-9);
            EXPECT_DOUBLE_EQ(moves[step].duration, 0.15);
            EXPECT_EQ(moves[step].keyPaths, (std::vector<std::string> { "opacity", "position.x" }));
            EXPECT_EQ(moves[step].durations, (std::vector<double> { 0.15, 0.15 }));
            double x = places[index];
            EXPECT_EQ(moves[step].fromX, entry.show ? x + entry.distance : x);
            EXPECT_EQ(moves[step].toX, entry.show ? x : x - entry.distance);
        }
        // Back in place for the next case.
        for (std::size_t index = 0; index < items.size(); ++index) {
            auto frame = motari::frame(*items[index]);
            frame.origin.x = places[index];
            motari::setFrame(*items[index], frame);
            motari::setAlphaValue(*items[index], 1);
        }
    }
}

// ---- The first slide -------------------------------------------------------------

class FirstWelcomeSlide : public WelcomeTest {
protected:
    std::shared_ptr<FirstWelcomeSlideViewController> makeSlide() { return construct<FirstWelcomeSlideViewController>(); }
    // The slide of a build delivered through `distribution`, its view loaded.
    static std::shared_ptr<FirstWelcomeSlideViewController> makeSlide(shared::Build::Distribution distribution)
    {
        auto storyboard = std::make_shared<platform::ui::Storyboard>(QStringLiteral("welcome"));
        addFirstWelcomeSlideScenes(*storyboard, distribution);
        auto slide = storyboard->instantiateControllerAs<FirstWelcomeSlideViewController>(QStringLiteral("FirstWelcomeSlideViewController"));
        slide->view();
        return slide;
    }
    static bool isOn(platform::ui::Button& box) { return box.state() == ControlState::on; }
};

TEST_F(FirstWelcomeSlide, UnsetSwitchesComeUpOnOrInAStoreBuildOff)
{
    struct Case {
        const char* name;
        shared::Build::Distribution distribution;
        bool expected;
    };
    Case const cases[] = {
        { "direct download", shared::Build::Distribution::directDownload, true },
        { "store", shared::Build::Distribution::appStore, false },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        defaults->removeObject("General.LaunchOnStartup");
        defaults->removeObject("General.ShareCrashAndUsageData");
        fs::remove(loginEntry());
        auto slide = makeSlide(entry.distribution);
        EXPECT_EQ(defaults->object("General.LaunchOnStartup"), PropertyList(entry.expected));
        EXPECT_EQ(defaults->object("General.ShareCrashAndUsageData"), PropertyList(entry.expected));
        EXPECT_EQ(Preferences::general().launchOnStartup->get(), entry.expected);
        EXPECT_EQ(fs::exists(loginEntry()), entry.expected);
        EXPECT_EQ(isOn(slide->launchOnStartupCheckbox.need()), entry.expected);
        EXPECT_EQ(isOn(slide->shareCrashAndUsageDataCheckbox.need()), entry.expected);
        EXPECT_TRUE(slide->continueButton->isHidden());
        EXPECT_FALSE(slide->getStartedButton->isHidden());
    }
}

TEST_F(FirstWelcomeSlide, AChoiceStoredBeforeIsKeptAndShown)
{
    defaults->set("General.LaunchOnStartup", PropertyList(false));
    defaults->set("General.ShareCrashAndUsageData", PropertyList(false));
    auto slide = makeSlide();
    EXPECT_EQ(defaults->object("General.ShareCrashAndUsageData"), PropertyList(false)) << "refused sharing stays refused";
    EXPECT_FALSE(Preferences::general().shareCrashAndUsageData->get());
    EXPECT_FALSE(Preferences::general().launchOnStartup->get());
    EXPECT_FALSE(fs::exists(loginEntry()));
    EXPECT_FALSE(isOn(slide->launchOnStartupCheckbox.need()));
    EXPECT_FALSE(isOn(slide->shareCrashAndUsageDataCheckbox.need()));
}

TEST_F(FirstWelcomeSlide, TheUsersClicksAreStoredAtOnceAndChangesFromElsewhereShown)
{
    auto slide = makeSlide();
    auto& launch = slide->launchOnStartupCheckbox.need();
    auto& share = slide->shareCrashAndUsageDataCheckbox.need();
    ASSERT_TRUE(fs::exists(loginEntry()));

    launch.click();
    EXPECT_FALSE(isOn(launch));
    EXPECT_EQ(defaults->object("General.LaunchOnStartup"), PropertyList(false));
    EXPECT_FALSE(fs::exists(loginEntry())) << "the login item goes with the click";
    launch.click();
    EXPECT_TRUE(fs::exists(loginEntry()));
    EXPECT_TRUE(Preferences::general().launchOnStartup->get());

    share.click();
    EXPECT_FALSE(Preferences::general().shareCrashAndUsageData->get());
    // A click on a box's text is a click on the box.
    auto& view = static_cast<FirstWelcomeSlideView&>(*slide->view());
    QTest::mouseClick(&view.shareCrashAndUsageDataText.need(), Qt::LeftButton);
    EXPECT_TRUE(isOn(share));
    EXPECT_TRUE(Preferences::general().shareCrashAndUsageData->get());
    share.click();

    // Only the user's changes reach the preferences; the preferences' reach the boxes.
    launch.setState(ControlState::off);
    EXPECT_TRUE(Preferences::general().launchOnStartup->get());
    Preferences::general().shareCrashAndUsageData->set(true);
    EXPECT_TRUE(isOn(share));
}

TEST_F(FirstWelcomeSlide, AFolderChosenInThePopUpIsStoredAtOnce)
{
    auto chosen = fs::path(folders.path()) / "Exports";
    fs::create_directories(chosen);
    auto controller = construct<WelcomeWindowController>();
    controller->showWindow(nullptr);
    auto slide = firstSlideOf(*controller);
    auto& popUp = slide->outputDirectoryPopUpButton.need();
    EXPECT_EQ(popUp.url(), std::nullopt);
    EXPECT_EQ(Preferences::general().outputDirectoryURL->get(), std::nullopt) << "nothing stored without a choice";

    popUp.showPopup();
    ASSERT_TRUE(support::pumpUntil([] { return platform::ui::OpenPanel::shown() != nullptr; }, 60s));
    auto* panel = platform::ui::OpenPanel::shown();
    panel->choose({ QUrl::fromLocalFile(QString::fromStdString(chosen.string())) });
    panel->ok();
    EXPECT_EQ(Preferences::general().outputDirectoryURL->get(), chosen);
    EXPECT_FALSE(didWelcome()) << "stored before the window closes";
}

TEST_F(FirstWelcomeSlide, AStoredFolderShowsOnlyWhileItExistsAndStaysStored)
{
    auto existing = fs::path(folders.path()) / "Movies";
    fs::create_directories(existing);
    auto gone = fs::path(folders.path()) / "Unmounted" / "Exports";
    struct Case {
        fs::path stored;
        std::optional<QString> shown;
    };
    Case const cases[] = {
        { existing, QString::fromStdString(existing.string()) },
        { gone, std::nullopt },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.stored.string());
        Preferences::general().outputDirectoryURL->set(entry.stored);
        auto slide = makeSlide();
        EXPECT_EQ(slide->outputDirectoryPopUpButton->url(), entry.shown);
        EXPECT_EQ(Preferences::general().outputDirectoryURL->get(), entry.stored);
    }
}

// ---- The demo view ---------------------------------------------------------------

class WelcomeDemoView : public WelcomeTest {
protected:
    void SetUp() override
    {
        WelcomeTest::SetUp();
        window = platform::ui::Window::make(QRect(200, 100, 300, 460), platform::ui::styleMask::titled);
        demo = new WelcomeLibraryPopoverDemoView;
        window->setContentView(demo);
        demo->resize(300, 460);
    }

    void TearDown() override
    {
        window->close();
        WelcomeTest::TearDown();
    }

    // The pointer `dx` points right of the view's centre.
    void pointAt(double dx)
    {
        auto origin = window->geometry().topLeft() + demo->mapTo(window.get(), QPoint(0, 0));
        window->setPointerSource([origin, dx] { return origin + QPoint(150 + static_cast<int>(dx), 20); });
    }

    std::shared_ptr<platform::ui::Window> window;
    WelcomeLibraryPopoverDemoView* demo;
};

TEST_F(WelcomeDemoView, ThePicturesShiftAgainstThePointerAndMoveTheCentredContentHalfAsFar)
{
    EXPECT_TRUE(demo->isFlipped());
    EXPECT_EQ(demo->backgroundImage().size(), QSizeF(380, 460));
    EXPECT_EQ(demo->statusBarImage().size(), QSizeF(340, 22));
    auto* content = new QLabel(QStringLiteral("Content"), demo);
    content->setGeometry(0, 400, 80, 20);
    auto centre = petrin::LayoutConstraint::make(content, petrin::LayoutAttribute::centerX, petrin::LayoutRelation::equal, demo,
        petrin::LayoutAttribute::centerX);
    centre->setActive(true);
    demo->setContentCenterConstraint(centre);

    struct Case {
        const char* name;
        double dx;
        DemoOffsets expected;
    };
    Case const cases[] = {
        { "centre", 0, { 0, 0, 0 } },
        { "dx 50", 50, { -3, -1, -1 } },
        { "far right", 5000, { -(380 - 300) / 2.0, -(340 - 300) / 2.0, -10 } },
        { "far left", -5000, { (380 - 300) / 2.0, (340 - 300) / 2.0, 10 } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        pointAt(entry.dx);
        EXPECT_EQ(demo->currentOffsets(), entry.expected);
        demo->grab();
        EXPECT_EQ(centre->constant(), entry.expected.constant);
        EXPECT_EQ(content->geometry().center().x() + 1 - 150, entry.expected.constant) << "placed by the constraint";
    }
    pointAt(5000);
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*demo, "farRight")));
}

TEST_F(WelcomeDemoView, WithoutAConstraintItOnlyDrawsAndOutsideOurWindowsItStaysCentred)
{
    pointAt(120);
    auto picture = demo->grab();
    EXPECT_FALSE(picture.isNull());
    EXPECT_EQ(demo->contentCenterConstraint(), nullptr);

    WelcomeLibraryPopoverDemoView loose;
    loose.resize(300, 460);
    // No window of ours: the pointer is taken to be at the view's origin, 150 left of its centre.
    EXPECT_EQ(loose.currentOffsets(), (DemoOffsets { 8, 4, 2 }));
}

TEST_F(WelcomeDemoView, AMissingPictureStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    support::TemporaryDirectory empty;
    EXPECT_DEATH(
        {
            ResourceRoot::setCurrent(ResourceRoot::make(QString::fromStdString(empty.path())));
            WelcomeLibraryPopoverDemoView view;
        },
        "Image asset UI.macOS.Background is missing.");
}

}}
}
