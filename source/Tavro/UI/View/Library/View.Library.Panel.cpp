#include "Tavro/UI/View/Library/View.Library.Panel.hpp"

#include "Tavro/Extension/Extension.Reactive.hpp"

#include "Bindle/Observe.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Sturdel/Fatal.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tavro {

bool isAnimatable(const QWidget* view)
{
    if (!view || view->window() == view || !view->window()->isVisible())
        return false;
    for (auto* at = view; at && at != view->window(); at = at->parentWidget()) {
        if (at->isHidden())
            return false;
    }
    return true;
}

void stopNotSetUp(const QWidget& view)
{
    QString description = QStringLiteral("<%1: 0x%2>").arg(QString::fromLatin1(view.metaObject()->className()),
        QString::number(reinterpret_cast<quintptr>(&view), 16));
    sturdel::fatal((description + QStringLiteral(" is not set up…")).toStdString());
}

LibraryPanelView::LibraryPanelView(QWidget* parent)
    : QWidget(parent)
{
    initialize();
}

void LibraryPanelView::initialize()
{
    auto* stack = new platform::ui::StackView(this);
    stack->setSpacing(0);
    stack->setDistribution(platform::ui::StackDistribution::fill);
    stack->setOrientation(platform::ui::StackOrientation::vertical);
    stack->setAlignment(platform::ui::StackAlignment::fill);
    stack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(stack);
    m_stackView = stack;
}

std::vector<LibraryPanelView::Controller> LibraryPanelView::controllers() const
{
    std::vector<Controller> found;
    if (!m_stackView)
        return found;
    for (auto* arranged : m_stackView->arrangedSubviews()) {
        auto entry = std::find_if(m_viewControllers.begin(), m_viewControllers.end(), [&](const auto& each) { return each.first == arranged; });
        if (entry != m_viewControllers.end())
            found.push_back(entry->second);
    }
    return found;
}

QWidget* LibraryPanelView::view(const Controller& controller) const
{
    auto entry = std::find_if(m_viewControllers.begin(), m_viewControllers.end(), [&](const auto& each) { return each.second == controller; });
    if (entry != m_viewControllers.end())
        return entry->first;
    return controller ? controller->view() : nullptr;
}

bool LibraryPanelView::contains(const Controller& controller) const
{
    auto* panel = view(controller);
    return std::any_of(m_viewControllers.begin(), m_viewControllers.end(), [&](const auto& each) { return each.first == panel; });
}

void LibraryPanelView::add(const Controller& controller)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto* panel = view(controller);
    if (!panel || contains(controller))
        return;
    m_viewControllers.emplace_back(panel, controller);
    QPointer<LibraryPanelView> weakSelf = this;
    auto dismissals = bindle::observe(didDismiss(controller), bindle::ObservationMode::ui, [weakSelf, controller](const platform::reactive::Unit&) {
        // The removal ends this subscription, and with it this closure: the controller
        // is held on the stack for the call.
        auto held = controller;
        if (weakSelf)
            weakSelf->remove(held);
    });
    m_controllerObservers[controller.get()] = dismissals ? bindle::autodispose(dismissals) : nullptr;
    show(panel, [weakSelf](QWidget* shown) {
        if (!weakSelf || !weakSelf->m_stackView)
            return;
        auto arranged = weakSelf->m_stackView->arrangedSubviews();
        if (std::find(arranged.begin(), arranged.end(), shown) == arranged.end())
            weakSelf->m_stackView->addArrangedSubview(shown);
    }, nullptr);
}

void LibraryPanelView::remove(const Controller& controller)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto* panel = view(controller);
    auto entry = std::find_if(m_viewControllers.begin(), m_viewControllers.end(), [&](const auto& each) { return each.first == panel; });
    if (entry == m_viewControllers.end())
        return;
    // The entries go before the hide: the controller may be released with them.
    auto held = entry->second;
    m_viewControllers.erase(entry);
    m_controllerObservers.erase(held.get());
    QPointer<LibraryPanelView> weakSelf = this;
    hide(panel, nullptr, [weakSelf](QWidget* hidden) {
        if (!weakSelf || !weakSelf->m_stackView)
            return;
        // A show that began meanwhile keeps the panel.
        if (hidden->isHidden() || hidden->height() == 0)
            weakSelf->m_stackView->removeArrangedSubview(hidden);
    });
}

void LibraryPanelView::show(QWidget* view, Callback willStart, Callback didFinish)
{
    if (auto* animating = dynamic_cast<LibraryPanelSubview*>(view)) {
        animating->show(std::move(willStart), std::move(didFinish));
        return;
    }
    if (willStart)
        willStart(view);
    view->setHidden(false);
    if (didFinish)
        didFinish(view);
}

void LibraryPanelView::hide(QWidget* view, Callback willStart, Callback didFinish)
{
    if (auto* animating = dynamic_cast<LibraryPanelSubview*>(view)) {
        animating->hide(std::move(willStart), std::move(didFinish));
        return;
    }
    if (willStart)
        willStart(view);
    view->setHidden(true);
    if (didFinish)
        didFinish(view);
}

void LibraryAnnouncementPanelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    auto color = platform::ui::systemColor(platform::ui::SystemColor::text, platform::ui::effectiveAppearance(this));
    color.setAlphaF(0.1f);
    painter.fillRect(QRect(0, 0, width(), 1), color);
}

}
