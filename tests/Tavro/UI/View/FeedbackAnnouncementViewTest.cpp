#include "Tavro/UI/View/Library/View.Library.Announcement.hpp"

#include "../../Intel/DiagnosticsTestSupport.hpp"
#include "../../Intel/RecordedAnalytics.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Announcement/Announcement.Feedback.hpp"
#include "Tavro/Extension/Extension.Animation.hpp"
#include "Tavro/UI/View/View.Contact.hpp"
#include "Tavro/UI/View/View.Contact.Model.hpp"

#include "Brevane/UserDefaultsAnnouncementStore.hpp"
#include "Motari/Extension/View.hpp"
#include "Motari/Layer/Layer.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Window.hpp"
#include "Shared/Links.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/WindowController.hpp"
#include "Support/EventLoop.hpp"
#include "Support/RecordedWorkspace.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WidgetApplication.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::foundation::PropertyList;
using State = tavro::FeedbackAnnouncementView::State;
using Attribute = tavro::FeedbackAnnouncement::Attribute;

std::vector<QWidget*> arranged(platform::ui::StackView* stack)
{
    return stack ? stack->arrangedSubviews() : std::vector<QWidget*> {};
}

// The stack a container shows now: its one child stack still attached.
std::set<platform::ui::StackView*> shownStacks(QWidget* container)
{
    std::set<platform::ui::StackView*> found;
    for (auto* child : container->findChildren<platform::ui::StackView*>(Qt::FindDirectChildrenOnly))
        found.insert(child);
    return found;
}

TEST(FeedbackAnnouncementViewDeathTest, AViewWhoseSceneTiesNoBottomStopsAtItsFirstHide)
{
    support::WidgetApplication::application();
    EXPECT_DEATH(
        {
            tavro::FeedbackAnnouncementView view;
            view.setStackView(new platform::ui::StackView(&view));
            for (auto const state : { State::ask, State::loving, State::hating })
                view.setStacks(state, new platform::ui::StackView(&view), new platform::ui::StackView(&view));
            view.awakeFromNib();
        },
        "<tavro::FeedbackAnnouncementView: 0x[0-9a-f]+> is not set up");
}

// The panel of the library storyboard, built by a feedback announcement over the test's
// own defaults, with the test's own preferences and data folders.
class FeedbackAnnouncementView : public tavro::test::DiagnosticsTest {
protected:
    void SetUp() override
    {
        support::WidgetApplication::application();
        DiagnosticsTest::SetUp();
        tavro::registerStoryboards();
        makePanel();
    }

    void TearDown() override
    {
        for (auto const& open : platform::ui::Application::shared().windows())
            open->close();
        // The application's scenes again, in place of any the test put in.
        tavro::registerStoryboards();
        DiagnosticsTest::TearDown();
    }

    // A fresh announcement and its panel, from the library storyboard as registered now.
    void makePanel()
    {
        announcement = tavro::FeedbackAnnouncement::make(store, tavro::FeedbackAnnouncement::bundleVersion(), std::make_shared<tavro::FeedbackLaunch>(), [this] { return now; });
        controller = std::dynamic_pointer_cast<tavro::FeedbackAnnouncementViewController>(announcement->viewController());
        ASSERT_NE(controller, nullptr);
        view = qobject_cast<tavro::FeedbackAnnouncementView*>(controller->view());
        ASSERT_NE(view, nullptr);
    }

    // The library's scenes with `reviewPage` as the page to rate on.
    static void registerLibraryScenes(std::optional<QUrl> reviewPage)
    {
        platform::ui::Storyboard::registerProvider("library", [reviewPage](platform::ui::Storyboard& storyboard) {
            tavro::addLibraryAnnouncementScenes(storyboard, reviewPage);
        });
    }

    // The contact window replaced by a bare one that counts how many were made; its
    // content keeps the model it is given.
    void stubContactWindow()
    {
        platform::ui::Storyboard::registerProvider("main", [this](platform::ui::Storyboard& storyboard) {
            storyboard.addScene("ContactWindowController", [this](platform::ui::Storyboard&) {
                ++contactWindowsMade;
                auto made = platform::ui::WindowController::make<tavro::ContactWindowController>();
                auto shown = platform::ui::Window::make(QRect(0, 0, 200, 100), platform::ui::styleMask::titled);
                shown->setContentViewController(platform::ui::ViewController::make());
                made->setWindow(std::move(shown));
                return std::static_pointer_cast<QObject>(made);
            });
        });
    }

    // The model of the open contact window, if one is open.
    static std::shared_ptr<tavro::ContactViewModelProtocol> contactModel()
    {
        for (auto const& open : platform::ui::Application::shared().windows()) {
            auto const shown = std::dynamic_pointer_cast<tavro::ContactWindowController>(open->windowController());
            if (shown && shown->contentRepresentedObject().has_value())
                return std::any_cast<std::shared_ptr<tavro::ContactViewModelProtocol>>(shown->contentRepresentedObject());
        }
        return nullptr;
    }

    // The panel added to a library host in a shown window, its slide ended.
    void showInWindow()
    {
        if (window)
            window->close();
        window = platform::ui::Window::make(QRect(0, 0, 420, 200), platform::ui::styleMask::titled);
        host = new tavro::LibraryAnnouncementPanelView;
        window->setContentView(host);
        window->orderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return window->isVisible(); }, 60s));
        host->add(controller);
        ASSERT_TRUE(support::pumpUntil([&] { return view->bottomConstant() == 0 && !view->isHidden(); }, 60s));
        EXPECT_TRUE(tavro::isAnimatable(view->textAnimationContainer()));
    }

    platform::ui::Button* buttonWith(State state, const QString& action)
    {
        for (auto* each : arranged(view->stacks(state).second)) {
            auto* found = qobject_cast<platform::ui::Button*>(each);
            if (found && found->action() == action)
                return found;
        }
        return nullptr;
    }

    std::optional<std::int64_t> count(const brevane::AnnouncementStore::Attribute& attribute) const
    {
        return store->get<std::int64_t>(attribute);
    }

    PropertyList::Date now { 800000000 };
    int contactWindowsMade = 0;
    support::TemporaryDirectory directory;
    std::shared_ptr<platform::foundation::UserDefaults> defaults = platform::foundation::UserDefaults::make(directory.path() + "/defaults.plist");
    std::shared_ptr<brevane::UserDefaultsAnnouncementStore> store = brevane::UserDefaultsAnnouncementStore::make(defaults, "Announcement.Feedback");
    std::shared_ptr<tavro::FeedbackAnnouncement> announcement;
    std::shared_ptr<tavro::FeedbackAnnouncementViewController> controller;
    tavro::FeedbackAnnouncementView* view = nullptr;
    std::shared_ptr<platform::ui::Window> window;
    tavro::LibraryAnnouncementPanelView* host = nullptr;
};

TEST_F(FeedbackAnnouncementView, WakesCollapsedAndHiddenAskingWithItsStateStacksKeptAside)
{
    EXPECT_TRUE(view->isHidden());
    EXPECT_EQ(view->sizeHint().height(), 0);
    EXPECT_EQ(view->state(), State::ask);
    ASSERT_EQ(view->stateViews().size(), 3u);
    for (auto const state : { State::ask, State::loving, State::hating }) {
        auto const [text, buttons] = view->stacks(state);
        ASSERT_TRUE(text && buttons);
        EXPECT_EQ(view->stateViews().at(state), std::make_pair(text, buttons));
        bool const shown = state == State::ask;
        EXPECT_EQ(text->parentWidget() == view->textAnimationContainer(), shown);
        EXPECT_EQ(buttons->parentWidget() == view->buttonAnimationContainer(), shown);
        if (!shown) {
            EXPECT_EQ(text->parentWidget(), nullptr);
        }
    }
    EXPECT_EQ(arranged(view->stackView()), (std::vector<QWidget*> { view->textAnimationContainer(), view->buttonAnimationContainer() }));
    EXPECT_EQ(controller->likeButton(), buttonWith(State::ask, "love:"));
    EXPECT_EQ(controller->dislikeButton(), buttonWith(State::ask, "hate:"));
    EXPECT_EQ(controller->ignoreButton(), buttonWith(State::ask, "ignore:"));
    EXPECT_TRUE(buttonWith(State::loving, "ignore:"));
    EXPECT_TRUE(buttonWith(State::hating, "contact:"));
    EXPECT_TRUE(buttonWith(State::hating, "ignore:"));
    // The build sets no review page: there is nothing to rate on.
    EXPECT_EQ(buttonWith(State::loving, "rate:") != nullptr, shared::Links::review().has_value());
}

TEST_F(FeedbackAnnouncementView, OutsideAWindowStatesSwapAtOnce)
{
    auto const [askText, askButtons] = view->stacks(State::ask);
    auto const [loveText, loveButtons] = view->stacks(State::loving);
    view->setState(State::loving);
    EXPECT_EQ(askText->parentWidget(), nullptr);
    EXPECT_EQ(askButtons->parentWidget(), nullptr);
    EXPECT_EQ(shownStacks(view->textAnimationContainer()), std::set<platform::ui::StackView*> { loveText });
    EXPECT_EQ(shownStacks(view->buttonAnimationContainer()), std::set<platform::ui::StackView*> { loveButtons });
    for (auto* stack : { loveText, loveButtons }) {
        for (auto* member : arranged(stack))
            EXPECT_EQ(motari::alphaValue(*member), 1.0);
    }
    // The same state again changes nothing.
    view->setState(State::loving);
    EXPECT_EQ(shownStacks(view->textAnimationContainer()), std::set<platform::ui::StackView*> { loveText });
}

TEST_F(FeedbackAnnouncementView, AShownPanelCrossFadesItsVisibleMembersOnly)
{
    showInWindow();
    auto const [askText, askButtons] = view->stacks(State::ask);
    auto const [hateText, hateButtons] = view->stacks(State::hating);
    auto* later = buttonWith(State::ask, "ignore:");
    later->setHidden(true);
    auto const opacityBefore = motari::alphaValue(*later);

    view->setState(State::hating);
    // The incoming members start transparent; the outgoing visible ones fade out, the
    // hidden one is left alone.
    for (auto* member : arranged(hateButtons))
        EXPECT_EQ(motari::alphaValue(*member), 0.0);
    ASSERT_TRUE(support::pumpUntil([&] {
        for (auto* member : arranged(askButtons)) {
            if (member != later && motari::alphaValue(*member) != 0.0)
                return false;
        }
        return true;
    }, 60s));
    auto const laterLayer = motari::Layer::of(later);
    EXPECT_TRUE(!laterLayer || laterLayer->animationKeys().empty());
    EXPECT_EQ(motari::alphaValue(*later), opacityBefore);

    // Then the old stacks go and the new members end opaque.
    ASSERT_TRUE(support::pumpUntil([&] { return !askText->parentWidget() && !askButtons->parentWidget(); }, 60s));
    ASSERT_TRUE(support::pumpUntil([&] {
        for (auto* member : arranged(hateButtons)) {
            auto const layer = motari::Layer::of(member);
            if (!layer || !layer->animationKeys().empty())
                return false;
        }
        return true;
    }, 60s));
    for (auto* stack : { hateText, hateButtons }) {
        for (auto* member : arranged(stack))
            EXPECT_EQ(motari::alphaValue(*member), 1.0);
    }
    EXPECT_EQ(shownStacks(view->buttonAnimationContainer()), std::set<platform::ui::StackView*> { hateButtons });
}

TEST_F(FeedbackAnnouncementView, AHideInterruptedByAShowEndsVisibleAndArranged)
{
    showInWindow();
    host->remove(controller);
    host->add(controller);
    ASSERT_TRUE(support::pumpUntil([&] { return !tavro::AnimationContext::isAnimating(view, "bottomConstant"); }, 60s));
    // Let the hide's handler run too.
    support::pumpUntil([&] { return false; }, 0ms);
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ(view->bottomConstant(), 0);
    EXPECT_EQ(host->controllers().size(), 1u);
    auto const shown = arranged(host->stackView());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), view), 1);
}

TEST_F(FeedbackAnnouncementView, AnswersMoveTheStateTheCountersAndDismissThePanel)
{
    showInWindow();
    controller->likeButton()->click();
    EXPECT_EQ(view->state(), State::loving);
    EXPECT_EQ(count(Attribute::likeCount), 1);
    buttonWith(State::loving, "ignore:")->click();
    ASSERT_TRUE(support::pumpUntil([&] { return host->controllers().empty(); }, 60s));
    ASSERT_TRUE(support::pumpUntil([&] { return view->isHidden(); }, 60s));
    EXPECT_TRUE(arranged(host->stackView()).empty());

    host->add(controller);
    view->setState(State::ask);
    controller->dislikeButton()->click();
    EXPECT_EQ(view->state(), State::hating);
    EXPECT_EQ(count(Attribute::dislikeCount), 1);
    EXPECT_EQ(store->get<PropertyList::Date>(Attribute::displayDate), PropertyList::Date { now.timeIntervalSinceReferenceDate + 2592000 });

    view->setState(State::ask);
    controller->ignoreButton()->click();
    EXPECT_EQ(count(Attribute::ignoreCount), 1);
    ASSERT_TRUE(support::pumpUntil([&] { return host->controllers().empty(); }, 60s));
}

TEST_F(FeedbackAnnouncementView, ARatingIsOfferedOnlyWithAReviewPage)
{
    registerLibraryScenes(std::nullopt);
    makePanel();
    EXPECT_EQ(buttonWith(State::loving, "rate:"), nullptr);
    EXPECT_EQ(controller->reviewPage(), std::nullopt);
    EXPECT_TRUE(buttonWith(State::loving, "ignore:"));

    registerLibraryScenes(QUrl("https://reviews.example.com/tavro"));
    makePanel();
    EXPECT_TRUE(buttonWith(State::loving, "rate:"));
    EXPECT_EQ(controller->reviewPage(), QUrl("https://reviews.example.com/tavro"));
}

TEST_F(FeedbackAnnouncementView, EachAnswerIsReportedAndTheLastOneDismissesThePanel)
{
    support::RecordedWorkspace workspace { QString() };
    tavro::test::RecordedAnalytics analytics;
    QUrl const review("https://reviews.example.com/tavro");
    registerLibraryScenes(review);
    stubContactWindow();

    struct Case {
        std::vector<QString> actions;
        std::vector<std::string> responses;
        std::vector<QUrl> opened;
        int contactWindows;
    };
    Case const cases[] = {
        { { "ignore:" }, { "Ignore" }, {}, 0 },
        { { "love:", "ignore:" }, { "Happy", "Happy.Ignore" }, {}, 0 },
        { { "hate:", "ignore:" }, { "Unhappy", "Unhappy.Ignore" }, {}, 0 },
        { { "love:", "rate:" }, { "Happy", "Happy.Rate" }, { review }, 0 },
        { { "hate:", "contact:" }, { "Unhappy", "Unhappy.Feedback" }, {}, 1 },
    };
    std::vector<tavro::test::RecordedAnalytics::Event> expected;
    for (auto const& entry : cases) {
        SCOPED_TRACE(entry.actions.back().toStdString() + " after " + std::to_string(entry.actions.size() - 1) + " answer(s)");
        makePanel();
        showInWindow();
        expected.emplace_back("Announcement.Feedback.Display", "");
        for (auto const& action : entry.actions) {
            auto* pressed = buttonWith(view->state(), action);
            ASSERT_NE(pressed, nullptr) << action.toStdString();
            pressed->click();
            if (action == "love:") {
                EXPECT_EQ(view->state(), State::loving);
            }
            if (action == "hate:") {
                EXPECT_EQ(view->state(), State::hating);
            }
        }
        for (auto const& response : entry.responses)
            expected.emplace_back("Announcement.Feedback.Respond", response);
        // The last answer sends the panel away: out of the host, then hidden once its slide ended.
        ASSERT_TRUE(support::pumpUntil([&] { return host->controllers().empty(); }, 60s));
        ASSERT_TRUE(support::pumpUntil([&] { return view->isHidden(); }, 60s));
        EXPECT_TRUE(arranged(host->stackView()).empty());
        EXPECT_EQ(analytics.events(expected.size()), expected);
        EXPECT_EQ(workspace.opened, entry.opened);
        workspace.opened.clear();
        if (entry.contactWindows) {
            // The window comes at once; wait for the files it was opened for, so that nothing
            // of this contact arrives after the test.
            ASSERT_TRUE(support::pumpUntil([&] { return contactModel() && !contactModel()->isPreparing(); }, 60s));
        }
        EXPECT_EQ(contactWindowsMade, entry.contactWindows);
    }
}

TEST_F(FeedbackAnnouncementView, TheDeclineAnswerFollowsTheState)
{
    using Response = tavro::Analytics::Event::Announcement::Feedback::Response;
    EXPECT_EQ(tavro::FeedbackAnnouncementView::response(State::ask), Response::askLater);
    EXPECT_EQ(tavro::FeedbackAnnouncementView::response(State::loving), Response::happyNoRate);
    EXPECT_EQ(tavro::FeedbackAnnouncementView::response(State::hating), Response::unhappyNoFeedback);
    EXPECT_EQ(tavro::rawValue(Response::askLater), "Ignore");
    EXPECT_EQ(tavro::rawValue(Response::happyNoRate), "Happy.Ignore");
    EXPECT_EQ(tavro::rawValue(Response::unhappyNoFeedback), "Unhappy.Ignore");
}

}}
