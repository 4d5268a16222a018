#include "Platform/UI/Toolbar.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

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

void Toolbar::insertItem(std::shared_ptr<ToolbarItem> item, int index)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    index = std::clamp(index, 0, static_cast<int>(m_items.size()));
    m_items.insert(m_items.begin() + index, item);
    if (auto* strip = static_cast<ToolbarStrip*>(m_strip.data()))
        strip->showItem(item, index);
}

std::shared_ptr<ToolbarItem> ToolbarItem::make(QString identifier)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    return std::shared_ptr<ToolbarItem>(new ToolbarItem(std::move(identifier)));
}

ToolbarItem::~ToolbarItem()
{
    delete m_cell.data();
    delete m_view.data();
}

void ToolbarItem::setView(QWidget* view)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (view == m_view)
        return;
    delete m_view.data();
    m_view = view;
    if (m_cell && view)
        m_cell->layout()->addWidget(view);
    applySizes();
}

void ToolbarItem::setMinSize(QSize size)
{
    m_minSize = size;
    applySizes();
}

void ToolbarItem::setMaxSize(QSize size)
{
    m_maxSize = size;
    applySizes();
}

void ToolbarItem::applySizes()
{
    if (!m_cell)
        return;
    m_cell->setMinimumSize(m_minSize.isValid() ? m_minSize : QSize(0, 0));
    m_cell->setMaximumSize(m_maxSize.isValid() ? m_maxSize : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    m_cell->updateGeometry();
}

ToolbarStrip::ToolbarStrip(std::weak_ptr<Toolbar> toolbar, QWidget* parent)
    : QToolBar(parent)
    , m_toolbar(std::move(toolbar))
{
    setMovable(false);
    setFloatable(false);
    // An empty toolbar still shows as a strip of its own.
    setMinimumHeight(28);
    if (auto model = m_toolbar.lock()) {
        setObjectName(model->identifier());
        for (size_t index = 0; index < model->m_items.size(); ++index)
            showItem(model->m_items[index], static_cast<int>(index));
    }
}

ToolbarStrip::~ToolbarStrip()
{
    // The items keep their views for a later strip.
    auto model = m_toolbar.lock();
    for (auto& item : model ? model->m_items : std::vector<std::shared_ptr<ToolbarItem>>()) {
        if (item->m_view)
            item->m_view->setParent(nullptr);
    }
}

void ToolbarStrip::showItem(const std::shared_ptr<ToolbarItem>& item, int index)
{
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    if (item->m_view)
        layout->addWidget(item->m_view);
    item->m_cell = cell;
    item->applySizes();
    auto actions = this->actions();
    if (index < actions.size())
        insertWidget(actions[index], cell);
    else
        addWidget(cell);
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
