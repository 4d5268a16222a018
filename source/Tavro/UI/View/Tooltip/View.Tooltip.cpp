#include "Tavro/UI/View/Tooltip/View.Tooltip.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/SharedHandle.hpp"
#include "Platform/UI/Window.hpp"

#include <QEvent>
#include <QPalette>

namespace tavro {

NonVibrantTextField::NonVibrantTextField(QWidget* parent)
    : QLabel(parent)
{
}

void NonVibrantTextField::setTextColor(QColor color)
{
    m_textColor = std::move(color);
    applyTextColor();
}

void NonVibrantTextField::applyTextColor()
{
    if (!m_textColor.isValid() || palette().color(QPalette::WindowText) == m_textColor)
        return;
    auto colors = palette();
    colors.setColor(QPalette::WindowText, m_textColor);
    colors.setColor(QPalette::Text, m_textColor);
    setPalette(colors);
}

void NonVibrantTextField::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // An appearance applied to the popover's subtree brings a palette of its own.
    if (event->type() == QEvent::PaletteChange)
        applyTextColor();
}

TooltipViewController::TooltipViewController()
    : m_didClose(CloseSignal::pipe())
{
    addAction(QStringLiteral("close:"), [this](QObject* sender) { close(sender); });
}

TooltipViewController::~TooltipViewController()
{
    m_didClose.input.sendCompleted();
}

void TooltipViewController::viewWillAppear()
{
    ViewController::viewWillAppear();
    if (!isViewLoaded())
        return;
    auto* focus = firstResponder.get();
    if (auto* window = hostWindow()) {
        window->makeFirstResponder(focus);
        return;
    }
    // A popover is a window of its own that is not one of our Window objects.
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
    else if (auto* top = view()->window())
        top->setFocus(Qt::OtherFocusReason);
}

void TooltipViewController::close(QObject*)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (auto shown = m_popover.lock())
        shown->close();
}

void TooltipViewController::record(const platform::foundation::Notification& notification)
{
    // The notification's object is the popover's shared handle; the popover showing
    // this controller is the window of its view.
    std::shared_ptr<platform::ui::Popover> found;
    if (notification.object && isViewLoaded()) {
        auto* candidate = qobject_cast<platform::ui::Popover*>(view()->window());
        if (candidate && static_cast<void*>(platform::ui::sharedHandle(candidate).get()) == notification.object.get())
            found = candidate->weak_from_this().lock();
    }
    m_popover = found;
}

void TooltipViewController::popoverWillShow(const platform::foundation::Notification& notification)
{
    record(notification);
}

void TooltipViewController::popoverDidShow(const platform::foundation::Notification& notification)
{
    record(notification);
}

void TooltipViewController::popoverWillClose(const platform::foundation::Notification& notification)
{
    record(notification);
}

void TooltipViewController::popoverDidClose(const platform::foundation::Notification& notification)
{
    record(notification);
    m_didClose.input.send(platform::reactive::Unit {});
}

}
