#include "Platform/UI/Toolbar.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QPainter>

namespace platform::ui {

std::shared_ptr<Toolbar> Toolbar::make(QString identifier)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    return std::shared_ptr<Toolbar>(new Toolbar(std::move(identifier)));
}

void Toolbar::setShowsBaselineSeparator(bool shows)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (shows == m_showsBaselineSeparator)
        return;
    m_showsBaselineSeparator = shows;
    if (m_strip)
        m_strip->update();
}

std::vector<QAction*> Toolbar::items() const
{
    if (!m_strip)
        return {};
    auto actions = m_strip->actions();
    return { actions.begin(), actions.end() };
}

ToolbarStrip::ToolbarStrip(std::weak_ptr<Toolbar> toolbar, QWidget* parent)
    : QToolBar(parent)
    , m_toolbar(std::move(toolbar))
{
    setMovable(false);
    setFloatable(false);
    // An empty toolbar still shows as a strip of its own.
    setMinimumHeight(28);
    if (auto model = m_toolbar.lock())
        setObjectName(model->identifier());
}

void ToolbarStrip::paintEvent(QPaintEvent* event)
{
    QToolBar::paintEvent(event);
    auto model = m_toolbar.lock();
    if (!model || !model->showsBaselineSeparator())
        return;
    QPainter painter(this);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), palette().color(QPalette::Mid));
}

}
