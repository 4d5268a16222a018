#include "Platform/UI/TabViewController.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QChildEvent>
#include <QResizeEvent>

namespace platform::ui {

void TabView::place(QWidget* view)
{
    if (view->parentWidget() != this)
        view->setParent(this);
    view->setGeometry(rect());
}

void TabView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (auto* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setGeometry(rect());
}

void TabView::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    if (event->added() && event->child()->isWidgetType())
        static_cast<QWidget*>(event->child())->setGeometry(rect());
}

void TabViewController::addTabViewItem(const std::shared_ptr<TabViewItem>& item)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_items.push_back(item);
    if (auto controller = item->viewController())
        addChild(controller);
    if (m_selected < 0)
        setSelectedTabViewItemIndex(0);
}

int TabViewController::indexOfTabViewItem(const QString& identifier) const
{
    for (size_t index = 0; index < m_items.size(); ++index) {
        if (m_items[index]->identifier() == identifier)
            return static_cast<int>(index);
    }
    return -1;
}

void TabViewController::selectTabViewItem(const QString& identifier)
{
    if (int index = indexOfTabViewItem(identifier); index >= 0)
        setSelectedTabViewItemIndex(index);
}

std::shared_ptr<TabViewItem> TabViewController::selectedTabViewItem() const
{
    return m_selected >= 0 ? m_items[static_cast<size_t>(m_selected)] : nullptr;
}

void TabViewController::setSelectedTabViewItemIndex(int index)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (index < 0 || index >= static_cast<int>(m_items.size()) || index == m_selected)
        return;
    m_selected = index;
    Q_EMIT selectedTabViewItemIndexChanged();
    if (isViewLoaded())
        tabViewDidSelect(*tabView(), m_items[static_cast<size_t>(index)]);
}

TabView* TabViewController::tabView()
{
    return static_cast<TabView*>(view());
}

void TabViewController::loadView()
{
    setView(new TabView);
}

void TabViewController::viewDidLoad()
{
    // Shown without a transition: there is nothing to go from yet.
    if (auto item = selectedTabViewItem(); item && item->view()) {
        m_shown = item->view();
        static_cast<TabView*>(view())->place(m_shown);
        m_shown->show();
    }
}

void TabViewController::tabViewDidSelect(TabView&, const std::shared_ptr<TabViewItem>& item)
{
    QWidget* from = m_shown;
    QWidget* to = item->view();
    if (from == to)
        return;
    m_shown = to;
    transition(from, to, 0, nullptr);
}

void TabViewController::transition(QWidget* from, QWidget* to, unsigned, Completion completion)
{
    if (to) {
        tabView()->place(to);
        to->show();
    }
    if (from) {
        from->hide();
        from->setParent(nullptr);
    }
    if (completion)
        completion();
}

}
