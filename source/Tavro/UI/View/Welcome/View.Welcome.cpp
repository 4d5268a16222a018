#include "Tavro/UI/View/Welcome/View.Welcome.hpp"

#include "Motari/Animation/AnimationGroup.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/UI/View/Welcome/View.Welcome.Slide.First.hpp"
#include "Tavro/UI/View/Welcome/View.Welcome.Slide.hpp"

#include <QGridLayout>
#include <QLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace tavro {

namespace {

// The pause between the old slide's items starting to leave and the new ones arriving.
constexpr double showDelay = 0.15;

// Lays out `view` and everything in it anew, so that the items' frames are where they
// rest (a slide that left earlier still has them where they went) before an
// animation reads them.
void layOutNow(QWidget& view)
{
    if (auto* layout = view.layout()) {
        layout->invalidate();
        layout->activate();
    }
    for (auto* child : view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow())
            layOutNow(*child);
    }
}

}

void WelcomeWindowDelegate::windowWillClose(platform::ui::Window&)
{
    Preferences::ui().didWelcome->set(true);
}

void WelcomeViewController::initialize()
{
    addAction("showNextSlide:", [this](QObject* sender) { showNextSlide(sender); });
    addAction("showPreviousSlide:", [this](QObject* sender) { showPreviousSlide(sender); });
    m_slides = makeSlides();
}

std::vector<std::shared_ptr<platform::ui::ViewController>> WelcomeViewController::makeSlides()
{
    return { construct<FirstWelcomeSlideViewController>() };
}

std::optional<std::size_t> WelcomeViewController::indexOf(const std::shared_ptr<platform::ui::ViewController>& slide) const
{
    if (!slide)
        return std::nullopt;
    auto found = std::find(m_slides.begin(), m_slides.end(), slide);
    if (found == m_slides.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - m_slides.begin());
}

std::optional<std::size_t> WelcomeViewController::slideIndex() const
{
    return indexOf(m_slide);
}

bool WelcomeViewController::isLastSlide() const
{
    auto index = slideIndex();
    return index && *index + 1 == m_slides.size();
}

void WelcomeViewController::viewDidLoad()
{
    if (!m_slides.empty())
        setSlide(m_slides.front());
}

void WelcomeViewController::viewWillAppear()
{
    if (auto* window = hostWindow())
        window->center();
}

void WelcomeViewController::showNextSlide(QObject*)
{
    if (isLastSlide()) {
        if (auto* window = hostWindow())
            window->close();
        return;
    }
    selectSlide(+1);
}

void WelcomeViewController::showPreviousSlide(QObject*)
{
    selectSlide(-1);
}

void WelcomeViewController::selectSlide(std::ptrdiff_t offset)
{
    auto index = slideIndex();
    if (!index)
        return;
    auto target = static_cast<std::ptrdiff_t>(*index) + offset;
    if (target < 0 || target >= static_cast<std::ptrdiff_t>(m_slides.size()))
        return;
    setSlide(m_slides[static_cast<std::size_t>(target)]);
}

bool WelcomeViewController::isShownInWindow()
{
    return isViewLoaded() && hostWindow() && view()->isVisible();
}

void WelcomeViewController::setSlide(std::shared_ptr<platform::ui::ViewController> slide)
{
    if (slide == m_slide)
        return;
    auto old = std::exchange(m_slide, std::move(slide));
    WelcomeSlideView::AnimationDirection direction(indexOf(old), indexOf(m_slide));

    if (old) {
        auto* oldView = old->view();
        if (auto* slideView = qobject_cast<WelcomeSlideView*>(oldView)) {
            auto hide = slideView->hideAnimation(direction);
            hide->didStop([weak = std::weak_ptr(std::static_pointer_cast<WelcomeViewController>(shared_from_this())),
                              leaving = QPointer<QWidget>(oldView)] {
                auto self = weak.lock();
                // Chosen again before it had gone: it stays.
                if (!self || !leaving || (self->m_slide && self->m_slide->view() == leaving.data()))
                    return;
                self->remove(leaving.data());
            });
            hide->start();
        } else {
            remove(oldView);
        }
    }

    if (!m_slide)
        return;
    auto* newView = m_slide->view();
    add(*newView);
    auto* slideView = qobject_cast<WelcomeSlideView*>(newView);
    if (!slideView || !isShownInWindow())
        return;
    if (auto* layout = containerView->layout())
        layout->activate();
    layOutNow(*newView);
    auto show = slideView->showAnimation(direction);
    if (old)
        show->start(showDelay);
    else
        show->start();
}

void WelcomeViewController::add(QWidget& view)
{
    auto& container = containerView.need();
    // Every slide fills the one cell, so an arriving slide stands over a leaving one.
    auto* grid = qobject_cast<QGridLayout*>(container.layout());
    if (!grid) {
        grid = new QGridLayout(&container);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
    }
    grid->addWidget(&view, 0, 0);
    view.show();
    // The slides' buttons name these actions; they come here whichever window is key.
    for (auto* button : view.findChildren<platform::ui::Button*>()) {
        auto action = button->action();
        if (!button->target() && (action == "showNextSlide:" || action == "showPreviousSlide:"))
            button->setTarget(this);
    }
}

void WelcomeViewController::remove(QWidget* view)
{
    auto& container = containerView.need();
    if (!view || view->parentWidget() != &container)
        return;
    if (auto* layout = container.layout())
        layout->removeWidget(view);
    view->hide();
    view->setParent(nullptr);
}

namespace {

std::shared_ptr<QObject> makeWelcomeContent()
{
    auto content = platform::ui::ViewController::make<WelcomeViewController>();
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    auto* container = new QWidget(view);
    column->addWidget(container);
    content->containerView.connect(container);
    content->setView(view);
    return content;
}

std::shared_ptr<QObject> makeWelcomeWindow(platform::ui::Storyboard& storyboard)
{
    using namespace platform::ui::styleMask;
    auto content = storyboard.instantiateControllerAs<WelcomeViewController>(QStringLiteral("WelcomeViewController"));
    auto controller = platform::ui::WindowController::make<WelcomeWindowController>();
    auto window = platform::ui::Window::make<Window>(QRect(0, 0, 720, 460), titled | closable);
    window->setTitle(QStringLiteral("Welcome to Tavro 2"));
    auto delegate = std::make_shared<WelcomeWindowDelegate>();
    window->setDelegate(delegate);
    controller->setDelegate(delegate);
    window->setContentViewController(content);
    controller->setWindow(std::move(window));
    return controller;
}

}

void addWelcomeScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene(QStringLiteral("WelcomeWindowController"), makeWelcomeWindow);
    storyboard.addScene(QStringLiteral("WelcomeViewController"), [](platform::ui::Storyboard&) { return makeWelcomeContent(); });
    addFirstWelcomeSlideScenes(storyboard);
}

}
