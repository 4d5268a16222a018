#pragma once

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Announcement/Announcement.Feedback.hpp"
#include "Tavro/Intel/Intel.Analytics.hpp"
#include "Tavro/UI/View.Model.hpp"
#include "Tavro/UI/View/Library/View.Library.Panel.hpp"

#include "Platform/Reactive/Signal.hpp"
#include "Platform/Reactive/Unit.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/NibAwaking.hpp"
#include "Platform/UI/StackView.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Shared/Build.hpp"
#include "Shared/Links.hpp"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace brevane {
class Announcement;
}

namespace platform::foundation {
class UserDefaults;
}

namespace tavro {

// What the announcement panel needs of the announcements: a value-less signal sent each
// time one became ready, and the deliveries. The base delivers nothing. Main thread only.
class AnnouncementViewModel {
public:
    using Ready = platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError>;
    using Controller = std::shared_ptr<platform::ui::ViewController>;
    // Gives the view controller of an announcement it takes, else none.
    using Transform = std::function<std::optional<Controller>(brevane::Announcement&)>;

    explicit AnnouncementViewModel(Ready announcementIsReady) : m_announcementIsReady(std::move(announcementIsReady)) { }
    virtual ~AnnouncementViewModel() = default;

    const Ready& announcementIsReady() const { return m_announcementIsReady; }

    // The first ready announcement, handed out.
    virtual std::shared_ptr<brevane::Announcement> deliver() { return nullptr; }
    // The first ready announcement is handed out only when `transform` takes it.
    virtual std::optional<Controller> deliver(const Transform&) { return std::nullopt; }

private:
    Ready m_announcementIsReady;
};

// One launch of the application: it is recorded, and the feedback announcement
// scheduled, once however many library views load. The program's view models share
// `process()`; a test gives each of its runs a launch of its own. Main thread only.
class AnnouncementLaunch {
public:
    static AnnouncementLaunch& process();

    // True the first time only.
    bool claim() { return !std::exchange(m_claimed, true); }
    // Whether this launch's feedback announcement was given a date.
    const std::shared_ptr<FeedbackLaunch>& feedback() const { return m_feedback; }

private:
    bool m_claimed = false;
    std::shared_ptr<FeedbackLaunch> m_feedback = std::make_shared<FeedbackLaunch>();
};

// The view model over the application's announcement center. The first one made for a
// launch records it and schedules the feedback announcement, in store and development
// distributions only; later ones only listen.
class BoundAnnouncementViewModel final : public AnnouncementViewModel {
public:
    // Null user defaults mean the standard ones; the build's distribution, the
    // process's launch.
    static std::shared_ptr<BoundAnnouncementViewModel> make(std::shared_ptr<platform::foundation::UserDefaults> userDefaults = nullptr);
    // The feedback announcement it schedules compares its counters with `feedbackVersion`
    // instead of the main bundle's short version.
    static std::shared_ptr<BoundAnnouncementViewModel> make(std::shared_ptr<platform::foundation::UserDefaults> userDefaults,
        std::optional<std::string> feedbackVersion, shared::Build::Distribution distribution, AnnouncementLaunch& launch);

    std::shared_ptr<brevane::Announcement> deliver() override;
    std::optional<Controller> deliver(const Transform& transform) override;

private:
    using AnnouncementViewModel::AnnouncementViewModel;
};

// Puts the view of a ready feedback announcement into the library's announcement host a
// quarter of a second after the library appeared with one ready. Main thread only.
class AnnouncementPanelViewController : public ModelViewController<AnnouncementViewModel> {
    Q_OBJECT

public:
    using CastView = LibraryAnnouncementPanelView;

    // A controller whose view is `host`, bound to a new `BoundAnnouncementViewModel`.
    static std::shared_ptr<AnnouncementPanelViewController> make(LibraryAnnouncementPanelView* host);

    static constexpr double presentationDelay = 0.25;

protected:
    AnnouncementPanelViewController() = default;
    void loadView() override { }
    void viewDidLoad() override;
    void viewDidAppear() override;
    platform::reactive::DisposablePtr bind(const std::shared_ptr<AnnouncementViewModel>& model) override;

private:
    friend class platform::ui::ViewController;
    using Appearance = platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError>;
    Appearance::Pipe m_didAppear = Appearance::pipe();
};

// The feedback panel's view: a text stack and a button stack for each of its three
// states, shown through two containers that cross-fade from one state's stacks to the
// next. It slides itself open and closed by its stack's distance from its bottom,
// `bottomConstant`: 0 shows the content whole, minus the stack's height collapses the
// view to zero height. Main thread only.
class FeedbackAnnouncementView : public QWidget, public LibraryPanelSubview, public platform::ui::NibAwaking {
    Q_OBJECT
    Q_PROPERTY(double bottomConstant READ bottomConstant WRITE setBottomConstant)

public:
    enum class State { ask, loving, hating };
    using Stack = platform::ui::StackView;
    using Stacks = std::pair<Stack*, Stack*>;

    // What the decline button answers in `state`.
    static Analytics::Event::Announcement::Feedback::Response response(State state);

    explicit FeedbackAnnouncementView(QWidget* parent = nullptr);
    ~FeedbackAnnouncementView() override;
    using QWidget::hide;
    using QWidget::show;

    Stack* stackView() const { return m_stackView.data(); }
    void setStackView(Stack* view);
    // The stack's distance from the view's bottom as the scene ties it (0); a scene that
    // ties none leaves the view not set up, which stops the program at its first show
    // or hide.
    void setBottomMargin(std::optional<double> margin) { m_bottomMargin = margin; }
    // The outlets of one state's text and button stacks.
    void setStacks(State state, Stack* text, Stack* buttons);
    Stacks stacks(State state) const;

    // Filled at waking.
    const std::map<State, Stacks>& stateViews() const { return m_stateViews; }
    State state() const { return m_state; }
    // Always runs `updateState()`, also for the state shown.
    void setState(State state);
    // Hands the current state's stacks to the containers.
    void updateState();

    // The containers the text and the button stacks are shown in.
    QWidget* textAnimationContainer() const { return m_textAnimationContainer; }
    QWidget* buttonAnimationContainer() const { return m_buttonAnimationContainer; }

    double bottomConstant() const { return m_bottomConstant; }
    void setBottomConstant(double constant);

    void awakeFromNib() override;
    void show(Callback willStart, Callback didFinish) override;
    void hide(Callback willStart, Callback didFinish) override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void requireSetUp() const;
    double stackHeight() const;
    void layoutContent();

    QPointer<Stack> m_stackView;
    std::optional<double> m_bottomMargin;
    std::map<State, std::pair<QPointer<Stack>, QPointer<Stack>>> m_outlets;
    std::map<State, Stacks> m_stateViews;
    QWidget* m_textAnimationContainer = nullptr;
    QWidget* m_buttonAnimationContainer = nullptr;
    State m_state = State::ask;
    double m_bottomConstant = 0;
};

// Asks whether the user likes the application: "love:" leads on to the rating page,
// "hate:" to the support contact, and "ignore:", "rate:" and "contact:" end with the
// controller dismissing itself. Every answer is reported to the analytics.
class FeedbackAnnouncementViewController : public ViewController, public FeedbackAnnouncementPanel, public LibraryStoryboardController {
    Q_OBJECT

public:
    using CastView = FeedbackAnnouncementView;

    platform::ui::Button* likeButton() const { return m_likeButton.data(); }
    platform::ui::Button* dislikeButton() const { return m_dislikeButton.data(); }
    platform::ui::Button* ignoreButton() const { return m_ignoreButton.data(); }
    void setButtons(platform::ui::Button* like, platform::ui::Button* dislike, platform::ui::Button* ignore);
    // Where "rate:" sends the user; none opens nothing.
    const std::optional<QUrl>& reviewPage() const { return m_reviewPage; }
    void setReviewPage(std::optional<QUrl> page) { m_reviewPage = std::move(page); }

    Answer didLike() const override;
    Answer didDislike() const override;
    Answer didIgnore() const override;

    void love();
    void hate();
    void ignore();
    void rate();
    void contact();

protected:
    FeedbackAnnouncementViewController();
    void viewDidAppear() override;

private:
    friend class platform::ui::ViewController;
    QPointer<platform::ui::Button> m_likeButton;
    QPointer<platform::ui::Button> m_dislikeButton;
    QPointer<platform::ui::Button> m_ignoreButton;
    std::optional<QUrl> m_reviewPage;
};

// The library storyboard's scenes of the announcement panel; the loving state offers a
// rating only with a review page.
void addLibraryAnnouncementScenes(platform::ui::Storyboard& storyboard, std::optional<QUrl> reviewPage = shared::Links::review());

}
