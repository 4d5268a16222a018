#include "Tavro/UI/Window.hpp"

#include "Platform/UI/MainThread.hpp"

namespace tavro {

bool WindowController::isVisible()
{
    return isWindowLoaded() && window()->isVisible();
}

void WindowController::setVisible(bool visible)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (visible == isVisible())
        return;
    if (visible) {
        showWindow(nullptr);
        return;
    }
    close();
    if (isWindowLoaded())
        window()->orderOut(this);
}

std::optional<platform::ui::ModalResponse> WindowController::showModalWindow(const std::shared_ptr<platform::ui::Window>& parent)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (!isWindowLoaded())
        return std::nullopt;
    auto shown = window();
    bool wasVisible = shown->isVisible();
    if (parent && shown->parentWindow() != parent)
        parent->addChildWindow(shown, platform::ui::ChildOrdering::above);
    // A window that closed itself during the run (a dialog done with its choice) stays
    // closed: only a run that merely ordered it out gives it back as it was.
    bool closedDuringRun = false;
    auto closing = QObject::connect(shown.get(), &platform::ui::Window::closeCalls, this, [&closedDuringRun] { closedDuringRun = true; });
    auto response = platform::ui::Application::shared().runModal(shown);
    QObject::disconnect(closing);
    bool visibleNow = shown->isVisible();
    if (wasVisible && !visibleNow && !closedDuringRun)
        shown->orderFront(this);
    else if (!wasVisible && visibleNow)
        shown->close();
    return response;
}

void Window::addChildWindow(const std::shared_ptr<platform::ui::Window>& child, platform::ui::ChildOrdering ordering)
{
    if (auto previous = child->parentWindow(); previous && previous.get() != this)
        previous->removeChildWindow(child);
    platform::ui::Window::addChildWindow(child, ordering);
}

DialogWindow::DialogWindow()
{
    setMovableByWindowBackground(true);
    setTitleVisibility(platform::ui::WindowTitleVisibility::hidden);
}

void DialogWindow::setDelegatee(std::shared_ptr<platform::ui::WindowDelegate> delegate)
{
    m_delegatee = std::move(delegate);
    setDelegate(m_delegatee);
}

QRect DialogWindowDelegate::willPositionSheet(platform::ui::Window&, platform::ui::Window&, QRect proposed)
{
    auto titleBar = platform::ui::Window::frameRect(QRect(0, 0, 0, 0), platform::ui::styleMask::titled).height();
    return proposed.translated(0, titleBar);
}

bool isDockable(const platform::ui::Window& window)
{
    return (window.isVisible() || window.isMiniaturized()) && (window.styleMask() & platform::ui::styleMask::titled);
}

}
