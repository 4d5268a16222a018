#include "Tavro/UI/View/Library/View.Library.Announcement.hpp"

#include "../../Intel/RecordedAnalytics.hpp"
#include "../View/AnnouncementTestSupport.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Extension/Extension.Animation.hpp"
#include "Tavro/UI/View/Library/View.Library.hpp"

#include "Internal/Preferences.hpp"
#include "Motari/Extension/View.hpp"
#include "Motari/Layer/Layer.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/TableView.hpp"
#include "Platform/UI/Window.hpp"
#include "Shared/Build.hpp"
#include "Support/EventLoop.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QElapsedTimer>
#include <QTest>

#include <memory>
#include <vector>

namespace tavro {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using State = FeedbackAnnouncementView::State;
using Event = test::RecordedAnalytics::Event;

// The library's shell in a real window, its announcement panel controller bound to a view
// model over the test's own defaults, with the application's feedback scene; the test
// schedules the feedback announcement, due at once. Preferences of the test's own, so
// that the analytics reads the default sharing choice.
class FeedbackPanelDisplay : public support::WindowManagerTest {
protected:
    void SetUp() override
    {
        support::WindowManagerTest::SetUp();
        if (IsSkipped())
            return;
        previousPreferences = internal::Preferences::shared();
        internal::Preferences::setShared(internal::Preferences::make(platform::foundation::UserDefaults::make(config.file("defaults.plist"))));
        registerResources();
        registerStoryboards();
        test::clearAnnouncementCenter();
        analytics.emplace();

        window = platform::ui::Window::make(QRect(80, 80, 420, 360), platform::ui::styleMask::titled);
        AnimationContext::setRecorder(*window, [this](const AnimationContext::Record& record) { records.push_back(record); });
        parts = makeLibraryView();
        auto* table = new platform::ui::TableView;
        table->setFrameShape(QFrame::NoFrame);
        table->addTableColumn({ "item", 420, 20 });
        parts.view->setScrollView(table);
        window->setContentView(parts.view);
        panel = AnnouncementPanelViewController::make(parts.announcementPanelView);
        // A build that records no launch and schedules nothing itself: the test does.
        panel->setModel(BoundAnnouncementViewModel::make(defaults, FeedbackAnnouncement::bundleVersion(), shared::Build::Distribution::directDownload, launch));
    }

    void TearDown() override
    {
        if (IsSkipped())
            return;
        AnimationContext::setRecorder(*window, nullptr);
        panel.reset();
        for (auto const& open : platform::ui::Application::shared().windows())
            open->close();
        test::clearAnnouncementCenter();
        analytics.reset();
        internal::Preferences::setShared(previousPreferences);
    }

    void showLibrary()
    {
        window->orderFront(nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    FeedbackAnnouncementView* feedbackView() const
    {
        auto const& shown = parts.announcementPanelView->controllers();
        return shown.empty() ? nullptr : qobject_cast<FeedbackAnnouncementView*>(shown.front()->view());
    }

    // The panel is in, its slide over.
    bool slidIn() const
    {
        auto* view = feedbackView();
        return view && !view->isHidden() && view->bottomConstant() == 0 && !AnimationContext::isAnimating(view, "bottomConstant");
    }

    support::TemporaryDirectory config;
    support::TemporaryDirectory directory;
    std::shared_ptr<platform::foundation::UserDefaults> defaults = platform::foundation::UserDefaults::make(directory.path() + "/defaults.plist");
    std::shared_ptr<brevane::UserDefaultsAnnouncementStore> feedbackStore = brevane::UserDefaultsAnnouncementStore::make(defaults, "Announcement.Feedback");
    std::shared_ptr<internal::Preferences> previousPreferences;
    AnnouncementLaunch launch;
    std::optional<test::RecordedAnalytics> analytics;
    std::vector<AnimationContext::Record> records;
    std::shared_ptr<platform::ui::Window> window;
    LibraryViewParts parts;
    std::shared_ptr<AnnouncementPanelViewController> panel;
};

TEST_F(FeedbackPanelDisplay, AReadyAnnouncementWaitsForTheLibraryToAppearAndSlidesIn)
{
    auto const announcement = test::scheduleDueFeedback(feedbackStore);
    ASSERT_TRUE(support::pumpUntil([&] { return test::isReadyInCenter(announcement); }, 60s));
    test::passPresentationDelay();
    EXPECT_TRUE(parts.announcementPanelView->controllers().empty());

    QElapsedTimer clock;
    clock.start();
    showLibrary();
    ASSERT_TRUE(support::pumpUntil([&] { return !parts.announcementPanelView->controllers().empty(); }, 60s));
    // The presentation waits its delay after the appearance; no upper bound on a shared machine.
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_EQ(parts.announcementPanelView->controllers(), std::vector<LibraryPanelView::Controller> { announcement->viewController() });
    EXPECT_FALSE(test::isReadyInCenter(announcement));

    ASSERT_TRUE(support::pumpUntil([&] { return slidIn(); }, 60s));
    std::vector<AnimationContext::Record> slides;
    for (auto const& record : records) {
        if (record.property == "bottomConstant")
            slides.push_back(record);
    }
    ASSERT_EQ(slides.size(), 1u);
    EXPECT_EQ(slides[0].end.toDouble(), 0);
    EXPECT_EQ(slides[0].duration, 0.25);
    EXPECT_EQ(slides[0].curve, easingCurve(motari::TimingFunction::easeOut()));
    EXPECT_EQ(analytics->events(1), (std::vector<Event> { { "Announcement.Feedback.Display", "" } }));
    support::writeScreenshot(*parts.view, "ask");
}

TEST_F(FeedbackPanelDisplay, AnAnnouncementReadyLaterFollowsItsNotificationAndComesOnce)
{
    showLibrary();
    test::passPresentationDelay();
    EXPECT_TRUE(parts.announcementPanelView->controllers().empty());
    QElapsedTimer clock;
    auto const notified = panel->model()->announcementIsReady().observeValues([&](const platform::reactive::Unit&) { clock.start(); });
    auto const announcement = test::scheduleDueFeedback(feedbackStore);
    ASSERT_TRUE(support::pumpUntil([&] { return !parts.announcementPanelView->controllers().empty(); }, 60s));
    ASSERT_TRUE(clock.isValid());
    EXPECT_GE(clock.elapsed(), 200);
    notified->dispose();

    // Delivered again while shown: one panel, arranged once.
    brevane::AnnouncementCenter::defaultInstance()->isReady(*announcement);
    test::passPresentationDelay();
    EXPECT_EQ(parts.announcementPanelView->controllers().size(), 1u);
    EXPECT_EQ(parts.announcementPanelView->stackView()->arrangedSubviews().size(), 1u);

    // Answered, then the library shown again: nothing comes back.
    ASSERT_TRUE(support::pumpUntil([&] { return slidIn(); }, 60s));
    auto* view = feedbackView();
    qobject_cast<FeedbackAnnouncementViewController*>(announcement->viewController().get())->ignoreButton()->click();
    ASSERT_TRUE(support::pumpUntil([&] { return parts.announcementPanelView->controllers().empty() && view->isHidden(); }, 60s));
    window->orderOut(nullptr);
    showLibrary();
    test::passPresentationDelay();
    EXPECT_TRUE(parts.announcementPanelView->controllers().empty());
    EXPECT_EQ(analytics->events(2), (std::vector<Event> { { "Announcement.Feedback.Display", "" }, { "Announcement.Feedback.Respond", "Ignore" } }));
}

TEST_F(FeedbackPanelDisplay, TheThreeStatesAndTheCrossFadeBetweenThem)
{
    auto const announcement = test::scheduleDueFeedback(feedbackStore);
    showLibrary();
    ASSERT_TRUE(support::pumpUntil([&] { return slidIn(); }, 60s));
    auto* view = feedbackView();
    auto* controller = qobject_cast<FeedbackAnnouncementViewController*>(announcement->viewController().get());
    ASSERT_NE(controller, nullptr);
    support::writeScreenshot(*parts.view, "ask");

    auto const [askText, askButtons] = view->stacks(State::ask);
    auto const [loveText, loveButtons] = view->stacks(State::loving);
    controller->likeButton()->click();
    EXPECT_EQ(view->state(), State::loving);
    // Half-way: the old members on their way out, the new ones on their way in (the
    // picture is taken either way; the guard only bounds the wait).
    auto* incoming = loveText->arrangedSubviews().front();
    auto* outgoing = askText->arrangedSubviews().front();
    support::pumpUntil([&] { return motari::alphaValue(*incoming) > 0.0 || motari::alphaValue(*outgoing) < 0.5; }, 60s);
    support::writeScreenshot(*parts.view, "ask-to-loving");

    auto const settledOn = [&](platform::ui::StackView* text, platform::ui::StackView* buttons) {
        for (auto* stack : { text, buttons }) {
            if (stack->parentWidget() == nullptr)
                return false;
            for (auto* member : stack->arrangedSubviews()) {
                if (member->isHidden())
                    continue;
                auto const layer = motari::Layer::of(member);
                if (motari::alphaValue(*member) != 1.0 || (layer && !layer->animationKeys().empty()))
                    return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(support::pumpUntil([&] { return settledOn(loveText, loveButtons) && !askText->parentWidget() && !askButtons->parentWidget(); }, 60s));
    support::writeScreenshot(*parts.view, "loving");

    // Hating comes from asking: the view is set back first, at once.
    auto const [hateText, hateButtons] = view->stacks(State::hating);
    view->setState(State::ask);
    ASSERT_TRUE(support::pumpUntil([&] { return settledOn(askText, askButtons) && !loveText->parentWidget(); }, 60s));
    controller->dislikeButton()->click();
    EXPECT_EQ(view->state(), State::hating);
    ASSERT_TRUE(support::pumpUntil([&] { return settledOn(hateText, hateButtons) && !askText->parentWidget(); }, 60s));
    support::writeScreenshot(*parts.view, "hating");
}

}}
}
