#include "Platform/UI/SplitViewController.hpp"

#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/SplitView.hpp"

namespace platform::ui {

std::shared_ptr<SplitViewItem> SplitViewItem::make(std::shared_ptr<ViewController> viewController)
{
    std::shared_ptr<SplitViewItem> item(new SplitViewItem);
    item->m_viewController = std::move(viewController);
    return item;
}

void SplitViewController::addSplitViewItem(const std::shared_ptr<SplitViewItem>& item)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_items.push_back(item);
    if (auto controller = item->viewController())
        addChild(controller);
    if (m_placesItems)
        place(item);
}

SplitView* SplitViewController::splitView()
{
    return qobject_cast<SplitView*>(view());
}

void SplitViewController::loadView()
{
    setView(new SplitView);
}

void SplitViewController::viewDidLoad()
{
    // Not before: a scene sets the view first and its items after, and a subclass's
    // load step may need them all.
    m_placesItems = true;
    for (const auto& item : m_items)
        place(item);
}

void SplitViewController::place(const std::shared_ptr<SplitViewItem>& item)
{
    auto* split = qobject_cast<SplitView*>(view());
    auto controller = item->viewController();
    if (!split || !controller)
        return;
    auto* pane = controller->view();
    if (split->indexOf(pane) < 0)
        split->addWidget(pane);
}

}
