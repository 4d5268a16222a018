#include "Tavro/UI/View/Library/View.Library.Announcement.hpp"

#include "Tavro/Announcement/Announcement.Center+LaunchDate.hpp"
#include "Tavro/Announcement/Announcement.Center+Reactive.hpp"
#include "Tavro/Announcement/Announcement.Feedback.hpp"
#include "Tavro/Extension/Extension.Animation.hpp"
#include "Tavro/Extension/Extension.AppKit.hpp"
#include "Tavro/Intel/Intel.Intercom.hpp"
#include "Tavro/Tavro/Tavro.Cast.hpp"
#include "Tavro/UI/View.hpp"

#include "Bindle/Observe.hpp"
#include "Brevane/AnnouncementCenter.hpp"
#include "Brevane/UserDefaultsAnnouncementStore.hpp"
#include "Platform/Reactive/QueueScheduler.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Motari/Animation/AnimationGroup.hpp"
#include "Motari/Extension/View.hpp"
#include "Motari/Extension/ViewAnimationGroup.hpp"
#include "Platform/Reactive/ControlEvents.hpp"
#include "Platform/UI/Workspace.hpp"
#include "Shared/Build.hpp"
#include "Shared/Links.hpp"
#include "Sturdel/Fatal.hpp"

#include <QLabel>
#include <QLayout>
#include <QResizeEvent>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tavro {

namespace {

// Only builds that can take a rating ask for one.
bool asksForFeedback(shared::Build::Distribution distribution)
{
    return distribution == shared::Build::Distribution::appStore || distribution == shared::Build::Distribution::development;
}

}

AnnouncementLaunch& AnnouncementLaunch::process()
{
    static AnnouncementLaunch launch;
    return launch;
}

std::shared_ptr<BoundAnnouncementViewModel> BoundAnnouncementViewModel::make(std::shared_ptr<platform::foundation::UserDefaults> userDefaults)
{
    return make(std::move(userDefaults), FeedbackAnnouncement::bundleVersion(), shared::Build::distribution(), AnnouncementLaunch::process());
}

std::shared_ptr<BoundAnnouncementViewModel> BoundAnnouncementViewModel::make(std::shared_ptr<platform::foundation::UserDefaults> userDefaults,
    std::optional<std::string> feedbackVersion, shared::Build::Distribution distribution, AnnouncementLaunch& launch)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto const center = brevane::AnnouncementCenter::defaultInstance();
    std::shared_ptr<BoundAnnouncementViewModel> made(new BoundAnnouncementViewModel(isReady(center).toVoid()));
    // One launch is one date and one scheduling, however many library views load.
    if (asksForFeedback(distribution) && launch.claim()) {
        pushLaunchDate(*center, *brevane::UserDefaultsAnnouncementStore::make(userDefaults, "Announcement"));
        center->schedule(FeedbackAnnouncement::make(brevane::UserDefaultsAnnouncementStore::make(userDefaults, "Announcement.Feedback"),
            std::move(feedbackVersion), launch.feedback()));
    }
    return made;
}

std::shared_ptr<brevane::Announcement> BoundAnnouncementViewModel::deliver()
{
    return brevane::AnnouncementCenter::defaultInstance()->deliver();
}

std::optional<AnnouncementViewModel::Controller> BoundAnnouncementViewModel::deliver(const Transform& transform)
{
    return brevane::AnnouncementCenter::defaultInstance()->deliver([&](brevane::Announcement& announcement) { return transform(announcement); });
}

std::shared_ptr<AnnouncementPanelViewController> AnnouncementPanelViewController::make(LibraryAnnouncementPanelView* host)
{
    auto made = platform::ui::ViewController::make<AnnouncementPanelViewController>();
    made->setView(host);
    // Reading the view runs `viewDidLoad` once.
    made->view();
    return made;
}

void AnnouncementPanelViewController::viewDidLoad()
{
    setModel(BoundAnnouncementViewModel::make());
}

void AnnouncementPanelViewController::viewDidAppear()
{
    m_didAppear.input.send(platform::reactive::Unit {});
}

platform::reactive::DisposablePtr AnnouncementPanelViewController::bind(const std::shared_ptr<AnnouncementViewModel>& model)
{
    using Appearance = platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError>;
    std::weak_ptr<AnnouncementViewModel> const weakModel = model;
    auto const delivered = Appearance::combineLatest(m_didAppear.output, model->announcementIsReady())
                               .filterMap([weakModel](const auto&) -> std::optional<AnnouncementViewModel::Controller> {
                                   auto const held = weakModel.lock();
                                   if (!held)
                                       return std::nullopt;
                                   return held->deliver([](brevane::Announcement& announcement) -> std::optional<AnnouncementViewModel::Controller> {
                                       auto* feedback = dynamic_cast<FeedbackAnnouncement*>(&announcement);
                                       if (!feedback)
                                           return std::nullopt;
                                       return feedback->viewController();
                                   });
                               })
                               .delay(std::chrono::milliseconds(250), platform::reactive::QueueScheduler::main());
    auto const self = std::static_pointer_cast<AnnouncementPanelViewController>(shared_from_this());
    auto disposables = platform::reactive::CompositeDisposable::make();
    *disposables += bindle::observe(delivered, bindle::ObservationMode::ui, self, [](AnnouncementPanelViewController& panel, const AnnouncementViewModel::Controller& controller) {
        Cast(panel).view()->add(controller);
    });
    return disposables;
}

namespace {

using Response = Analytics::Event::Announcement::Feedback::Response;
using State = FeedbackAnnouncementView::State;
using Stack = platform::ui::StackView;

// How far the members of a state's stacks slide while they cross-fade.
constexpr double crossfadeShift = 50;

// The arranged views of `stack` that are not hidden, in order.
std::vector<QWidget*> visibleViews(Stack& stack)
{
    auto views = stack.arrangedSubviews();
    views.erase(std::remove_if(views.begin(), views.end(), [](QWidget* view) { return view->isHidden(); }), views.end());
    return views;
}

// Shows one stack, its top and bottom on its own and centred across; a new stack
// pushes the one shown out to the left while it slides in from the right. The
// container's height follows the stack shown last only.
class AnimationContainer final : public View {
public:
    explicit AnimationContainer(QWidget* parent = nullptr)
        : View(parent)
    {
        setWantsLayer(true);
        // Hugs its content both ways, yet spans the panel's width so that content
        // sliding in and out stays inside it (Qt clips children to their parent).
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    Stack* view() const { return m_view.data(); }

    void setView(Stack* stack)
    {
        auto* old = m_view.data();
        if (old == stack)
            return;
        m_view = stack;
        bool const animated = isAnimatable(this);
        if (old) {
            if (animated) {
                auto group = motari::AnimationGroup::make();
                for (auto* member : visibleViews(*old)) {
                    auto const x = motari::frame(*member).origin.x;
                    auto leaving = motari::ViewAnimationGroup::make(member);
                    leaving->fade(std::nullopt, 0.0).moveX(std::nullopt, x - crossfadeShift);
                    group->add(leaving);
                }
                QPointer<Stack> leaving = old;
                QPointer<AnimationContainer> weakSelf = this;
                group->crossfade(animationDuration, animationCrossfade);
                group->didStop([leaving, weakSelf] {
                    // Unless it was brought back meanwhile.
                    if (leaving && weakSelf && weakSelf->m_view != leaving && leaving->parentWidget() == weakSelf)
                        leaving->setParent(nullptr);
                });
                group->start();
            } else {
                old->setParent(nullptr);
            }
        }
        if (stack) {
            stack->setParent(this);
            layoutStack();
            stack->show();
            if (auto* layout = stack->layout())
                layout->activate();
            auto const members = visibleViews(*stack);
            if (animated) {
                auto group = motari::AnimationGroup::make();
                for (auto* member : members) {
                    motari::setAlphaValue(*member, 0);
                    auto const x = motari::frame(*member).origin.x;
                    auto coming = motari::ViewAnimationGroup::make(member);
                    coming->fade(std::nullopt, 1.0).moveX(x + crossfadeShift, x);
                    group->add(coming);
                }
                group->crossfade(animationDuration, animationCrossfade);
                group->start(old ? std::optional<double>(animationDuration) : std::nullopt);
            } else {
                for (auto* member : members)
                    motari::setAlphaValue(*member, 1);
            }
        }
        updateGeometry();
    }

    QSize sizeHint() const override { return m_view ? m_view->sizeHint() : QSize(0, 0); }
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        View::resizeEvent(event);
        layoutStack();
    }

private:
    void layoutStack()
    {
        if (!m_view)
            return;
        auto const hint = m_view->sizeHint();
        int const width = std::min(hint.width(), this->width());
        m_view->setGeometry((this->width() - width) / 2, 0, width, height());
    }

    QPointer<Stack> m_view;
};

}

Response FeedbackAnnouncementView::response(State state)
{
    switch (state) {
    case State::ask:
        return Response::askLater;
    case State::loving:
        return Response::happyNoRate;
    case State::hating:
        return Response::unhappyNoFeedback;
    }
    return Response::askLater;
}

FeedbackAnnouncementView::FeedbackAnnouncementView(QWidget* parent)
    : QWidget(parent)
    , m_textAnimationContainer(new AnimationContainer)
    , m_buttonAnimationContainer(new AnimationContainer)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

FeedbackAnnouncementView::~FeedbackAnnouncementView()
{
    // The stacks taken out of the hierarchy belong to their outlets; so do the
    // containers until they are arranged.
    for (auto const& [state, outlets] : m_outlets) {
        for (auto const& stack : { outlets.first, outlets.second }) {
            if (stack && !stack->parent())
                delete stack.data();
        }
    }
    for (auto* container : { m_textAnimationContainer, m_buttonAnimationContainer }) {
        if (!container->parent())
            delete container;
    }
}

void FeedbackAnnouncementView::setStackView(Stack* view)
{
    m_stackView = view;
    layoutContent();
}

void FeedbackAnnouncementView::setStacks(State state, Stack* text, Stack* buttons)
{
    m_outlets[state] = { text, buttons };
}

FeedbackAnnouncementView::Stacks FeedbackAnnouncementView::stacks(State state) const
{
    auto const found = m_outlets.find(state);
    if (found == m_outlets.end())
        return { nullptr, nullptr };
    return { found->second.first.data(), found->second.second.data() };
}

void FeedbackAnnouncementView::setState(State state)
{
    m_state = state;
    updateState();
}

void FeedbackAnnouncementView::updateState()
{
    auto const found = m_stateViews.find(m_state);
    if (found == m_stateViews.end())
        return;
    static_cast<AnimationContainer*>(m_textAnimationContainer)->setView(found->second.first);
    static_cast<AnimationContainer*>(m_buttonAnimationContainer)->setView(found->second.second);
    layoutContent();
}

void FeedbackAnnouncementView::setBottomConstant(double constant)
{
    m_bottomConstant = constant;
    layoutContent();
}

void FeedbackAnnouncementView::awakeFromNib()
{
    if (!m_stackView)
        sturdel::fatal("The feedback view's stack view is not connected.");
    for (auto const state : { State::ask, State::loving, State::hating }) {
        auto const [text, buttons] = stacks(state);
        if (!text || !buttons)
            sturdel::fatal("The feedback view's state stacks are not connected.");
    }
    // Text stacks first, then the button stacks; the outlets keep them.
    for (auto const state : { State::ask, State::loving, State::hating })
        stacks(state).first->setParent(nullptr);
    for (auto const state : { State::ask, State::loving, State::hating })
        stacks(state).second->setParent(nullptr);
    m_stackView->addArrangedSubview(m_textAnimationContainer);
    m_stackView->addArrangedSubview(m_buttonAnimationContainer);
    m_stackView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (auto const state : { State::ask, State::loving, State::hating })
        m_stateViews[state] = stacks(state);
    updateState();
    hide(nullptr, nullptr);
}

void FeedbackAnnouncementView::requireSetUp() const
{
    if (!m_bottomMargin)
        stopNotSetUp(*this);
}

void FeedbackAnnouncementView::show(Callback willStart, Callback didFinish)
{
    requireSetUp();
    if (willStart)
        willStart(this);
    setHidden(false);
    QPointer<FeedbackAnnouncementView> weakSelf = this;
    AnimationContext::group(isAnimatable(this) ? AnimationContext::defaultDuration : 0.0, "easeOut", std::nullopt,
        [this](AnimationContext& context) { context.animate(this, "bottomConstant", 0.0); },
        [weakSelf, didFinish] {
            if (weakSelf && didFinish)
                didFinish(weakSelf);
        });
}

void FeedbackAnnouncementView::hide(Callback willStart, Callback didFinish)
{
    requireSetUp();
    if (willStart)
        willStart(this);
    QPointer<FeedbackAnnouncementView> weakSelf = this;
    AnimationContext::group(isAnimatable(this) ? AnimationContext::defaultDuration : 0.0, "easeOut", std::nullopt,
        [this](AnimationContext& context) { context.animate(this, "bottomConstant", -stackHeight()); },
        [weakSelf, didFinish] {
            if (!weakSelf)
                return;
            // A show that began meanwhile keeps the view.
            weakSelf->setHidden(!AnimationContext::isAnimating(weakSelf, "bottomConstant"));
            if (didFinish)
                didFinish(weakSelf);
        });
}

double FeedbackAnnouncementView::stackHeight() const
{
    return m_stackView ? m_stackView->sizeHint().height() : 0;
}

void FeedbackAnnouncementView::layoutContent()
{
    if (m_stackView) {
        if (auto* layout = m_stackView->layout())
            layout->invalidate();
        // The stack hangs from the top: a negative constant takes its bottom away.
        m_stackView->setGeometry(0, 0, width(), int(std::lround(stackHeight())));
    }
    updateGeometry();
}

QSize FeedbackAnnouncementView::sizeHint() const
{
    int const width = m_stackView ? m_stackView->sizeHint().width() : 0;
    double const height = stackHeight() + m_bottomConstant;
    return QSize(width, std::max(0, int(std::lround(height))));
}

void FeedbackAnnouncementView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

FeedbackAnnouncementViewController::FeedbackAnnouncementViewController()
{
    addAction(QStringLiteral("love:"), [this](QObject*) { love(); });
    addAction(QStringLiteral("hate:"), [this](QObject*) { hate(); });
    addAction(QStringLiteral("ignore:"), [this](QObject*) { ignore(); });
    addAction(QStringLiteral("rate:"), [this](QObject*) { rate(); });
    addAction(QStringLiteral("contact:"), [this](QObject*) { contact(); });
}

void FeedbackAnnouncementViewController::setButtons(platform::ui::Button* like, platform::ui::Button* dislike, platform::ui::Button* ignore)
{
    m_likeButton = like;
    m_dislikeButton = dislike;
    m_ignoreButton = ignore;
}

namespace {

FeedbackAnnouncementPanel::Answer answerOf(platform::ui::Button* button, const char* outlet)
{
    if (!button)
        sturdel::fatal(std::string("The feedback panel's ") + outlet + " is not connected.");
    return platform::reactive::didSendAction(*button);
}

}

FeedbackAnnouncementPanel::Answer FeedbackAnnouncementViewController::didLike() const { return answerOf(m_likeButton, "likeButton"); }
FeedbackAnnouncementPanel::Answer FeedbackAnnouncementViewController::didDislike() const { return answerOf(m_dislikeButton, "dislikeButton"); }
FeedbackAnnouncementPanel::Answer FeedbackAnnouncementViewController::didIgnore() const { return answerOf(m_ignoreButton, "ignoreButton"); }

void FeedbackAnnouncementViewController::viewDidAppear()
{
    Analytics::Event::Announcement::Feedback::display().track();
}

void FeedbackAnnouncementViewController::love()
{
    Analytics::Event::Announcement::Feedback::respond(Response::happy).track();
    Cast(*this).view()->setState(State::loving);
}

void FeedbackAnnouncementViewController::hate()
{
    Analytics::Event::Announcement::Feedback::respond(Response::unhappy).track();
    Cast(*this).view()->setState(State::hating);
}

void FeedbackAnnouncementViewController::ignore()
{
    Analytics::Event::Announcement::Feedback::respond(FeedbackAnnouncementView::response(Cast(*this).view()->state())).track();
    dismissController(nullptr);
}

void FeedbackAnnouncementViewController::rate()
{
    Analytics::Event::Announcement::Feedback::respond(Response::happyRate).track();
    // Whether the page opened changes nothing: the panel goes either way.
    if (m_reviewPage)
        platform::ui::Workspace::shared().open(*m_reviewPage);
    dismissController(nullptr);
}

void FeedbackAnnouncementViewController::contact()
{
    Analytics::Event::Announcement::Feedback::respond(Response::unhappyFeedback).track();
    Intercom::defaultInstance()->contact();
    dismissController(nullptr);
}

namespace {

Stack* makeStack(QWidget* parent, platform::ui::StackOrientation orientation)
{
    auto* stack = new Stack(parent);
    stack->setOrientation(orientation);
    stack->setAlignment(platform::ui::StackAlignment::center);
    stack->setSpacing(8);
    return stack;
}

Stack* textStack(QWidget* parent, const QString& text)
{
    auto* stack = makeStack(parent, platform::ui::StackOrientation::vertical);
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    stack->addArrangedSubview(label);
    return stack;
}

platform::ui::Button* button(Stack& stack, platform::ui::Responder* target, const QString& title, const QString& action)
{
    auto* made = new platform::ui::Button;
    made->setTitle(title);
    made->setTarget(target);
    made->setAction(action);
    stack.addArrangedSubview(made);
    return made;
}

}

void addLibraryAnnouncementScenes(platform::ui::Storyboard& storyboard, std::optional<QUrl> reviewPage)
{
    storyboard.addScene("FeedbackAnnouncementViewController", [reviewPage](platform::ui::Storyboard&) {
        using platform::ui::StackOrientation;
        auto controller = platform::ui::ViewController::make<FeedbackAnnouncementViewController>();
        auto* target = controller.get();
        auto* view = new FeedbackAnnouncementView;
        auto* stack = new Stack(view);
        stack->setOrientation(StackOrientation::vertical);
        stack->setAlignment(platform::ui::StackAlignment::fill);
        stack->setSpacing(8);
        stack->setEdgeInsets({ 10, 10, 10, 10 });
        view->setStackView(stack);
        view->setBottomMargin(0);

        auto* askButtons = makeStack(view, StackOrientation::horizontal);
        auto* like = button(*askButtons, target, QObject::tr("Love it"), QStringLiteral("love:"));
        auto* dislike = button(*askButtons, target, QObject::tr("Not really"), QStringLiteral("hate:"));
        auto* later = button(*askButtons, target, QObject::tr("Later"), QStringLiteral("ignore:"));
        view->setStacks(State::ask, textStack(view, QObject::tr("Enjoying Tavro 2?")), askButtons);

        auto* loveButtons = makeStack(view, StackOrientation::horizontal);
        // Without a review page there is nothing to rate on, and nothing to ask.
        if (reviewPage)
            button(*loveButtons, target, QObject::tr("Rate Tavro 2"), QStringLiteral("rate:"));
        button(*loveButtons, target, reviewPage ? QObject::tr("No thanks") : QObject::tr("Close"), QStringLiteral("ignore:"));
        // A no-break space keeps the product's name on one line.
        const QString loving = reviewPage ? QObject::tr("Glad you like it! Would you rate Tavro\u00a02?") : QObject::tr("Glad you like it! Thank you.");
        view->setStacks(State::loving, textStack(view, loving), loveButtons);

        auto* hateButtons = makeStack(view, StackOrientation::horizontal);
        button(*hateButtons, target, QObject::tr("Contact support"), QStringLiteral("contact:"));
        button(*hateButtons, target, QObject::tr("No thanks"), QStringLiteral("ignore:"));
        view->setStacks(State::hating, textStack(view, QObject::tr("Sorry to hear that. Would you tell us what went wrong?")), hateButtons);

        controller->setButtons(like, dislike, later);
        controller->setReviewPage(reviewPage);
        controller->setView(view);
        return std::static_pointer_cast<QObject>(controller);
    });
}

}
