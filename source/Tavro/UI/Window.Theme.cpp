#include "Tavro/UI/Window.Theme.hpp"

#include "Bindle/Notifications.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/ThemeManager.hpp"
#include "Platform/UI/ViewWindow.hpp"

#include <QEvent>
#include <QPainter>
#include <QPalette>

#include <any>
#include <string>
#include <vector>

namespace tavro {

using platform::ui::Appearance;

TitlebarBackgroundView::TitlebarBackgroundView(QWidget* parent)
    : QWidget(parent)
{
}

void TitlebarBackgroundView::draw(QPainter& painter, QRect bounds) const
{
    auto host = platform::ui::ViewWindow::of(this);
    auto* window = host.platformWindow();
    bool key = host.isKeyWindow();
    // X11 shows a full-screen window's title bar in the window itself, never in a
    // separate toolbar window, so the style flag alone tells.
    bool fullScreen = window && (window->styleMask() & platform::ui::styleMask::fullScreen);
    auto asset = platform::ui::ThemeManager::shared().themeAsset(
        key || fullScreen ? QStringLiteral("windowTitleBarActiveColor") : QStringLiteral("windowTitleBarInactiveColor"));
    if (auto* color = std::any_cast<QColor>(&asset)) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.fillRect(bounds, *color);
    } else if (auto* gradient = std::any_cast<platform::ui::Gradient>(&asset)) {
        painter.save();
        painter.setClipRect(bounds, Qt::IntersectClip);
        gradient->draw(painter, QPointF(bounds.left(), bounds.top()), QPointF(bounds.left(), bounds.top() + bounds.height()));
        painter.restore();
    }
}

void TitlebarBackgroundView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    draw(painter, rect());
}

ThemeWindow::~ThemeWindow()
{
    if (m_keyObservation)
        m_keyObservation->dispose();
    QObject::disconnect(m_appearanceObservation);
}

bool ThemeWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_container && event->type() == QEvent::Resize && m_background)
        m_background->setGeometry(QRect(QPoint(), m_container->size()));
    return platform::ui::Window::eventFilter(watched, event);
}

void ThemeWindow::initSubviews()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto* container = titlebarContainerView();
    auto* titlebar = titlebarView();
    if (container && titlebar) {
        m_background = new TitlebarBackgroundView(titlebar);
        m_background->setGeometry(QRect(QPoint(), container->size()));
        m_background->lower();
        m_background->show();
        // The strip follows its container's size, as an autoresized subview would.
        m_container = container;
        container->installEventFilter(this);

        QPointer<TitlebarBackgroundView> background = m_background;
        m_keyObservation = bindle::notifications(shared(), std::vector<std::string> { "NSWindowDidBecomeKeyNotification", "NSWindowDidResignKeyNotification" })
                               .observeValues([background](const platform::foundation::Notification&) {
                                   if (background)
                                       background->update();
                               });

        platform::ui::setAppearance(titlebar, Appearance::vibrantDark());
        QPointer<QWidget> guarded = titlebar;
        m_appearanceObservation = QObject::connect(platform::ui::appearanceNotifier(titlebar), &platform::ui::AppearanceNotifier::appearanceChanged, titlebar, [guarded] {
            if (!guarded || platform::ui::appearance(guarded) == Appearance::vibrantDark())
                return;
            // Whatever else changed it finishes first; the title bar then turns dark again.
            platform::foundation::MainQueue::async([guarded] {
                if (guarded)
                    platform::ui::setAppearance(guarded, Appearance::vibrantDark());
            });
        });
    }
    // A clear top-level shows black or stale pixels on X11 without a compositor, so a
    // themed window keeps an opaque background of its palette.
    setBackgroundColor(palette().color(QPalette::Window));
}

}
