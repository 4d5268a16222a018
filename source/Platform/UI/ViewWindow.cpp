#include "Platform/UI/ViewWindow.hpp"

#include "Platform/UI/Popover.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"

#include <QCursor>

namespace platform::ui {

ViewWindow ViewWindow::of(const QWidget* view)
{
    ViewWindow found;
    if (view)
        found.m_widget = view->window();
    return found;
}

Window* ViewWindow::platformWindow() const
{
    return qobject_cast<Window*>(m_widget.data());
}

Popover* ViewWindow::popover() const
{
    return qobject_cast<Popover*>(m_widget.data());
}

bool ViewWindow::isVisible() const
{
    if (auto* window = platformWindow())
        return window->isVisible();
    return m_widget && m_widget->isVisible() && !m_widget->isMinimized();
}

bool ViewWindow::isKeyWindow() const
{
    if (auto* window = platformWindow())
        return window->isKeyWindow();
    return m_widget && m_widget->isVisible() && m_widget->isActiveWindow();
}

QPoint ViewWindow::mouseLocationOutsideOfEventStream() const
{
    if (auto* window = platformWindow())
        return window->mouseLocationOutsideOfEventStream();
    return m_widget ? m_widget->mapFromGlobal(QCursor::pos()) : QPoint();
}

QWidget* ViewWindow::contentView() const
{
    if (auto* window = platformWindow())
        return window->contentView();
    if (auto* bubble = popover()) {
        auto content = bubble->contentViewController();
        return content && content->isViewLoaded() ? content->view() : nullptr;
    }
    return m_widget.data();
}

QWidget* ViewWindow::firstResponder() const
{
    if (!m_widget)
        return nullptr;
    auto* focused = m_widget->focusWidget();
    return focused ? focused : m_widget.data();
}

bool ViewWindow::makeFirstResponder(QWidget* responder) const
{
    if (!m_widget)
        return false;
    if (!responder || responder == m_widget) {
        if (auto* focused = m_widget->focusWidget())
            focused->clearFocus();
        return true;
    }
    if (responder->window() != m_widget || responder->focusPolicy() == Qt::NoFocus)
        return false;
    responder->setFocus(Qt::OtherFocusReason);
    return true;
}

}
