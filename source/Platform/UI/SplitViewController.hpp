#pragma once

#include "Platform/UI/ViewController.hpp"

#include <memory>
#include <vector>

namespace platform::ui {

class SplitView;

// One pane of a split view controller: the controller whose view it shows. Main
// thread only.
class SplitViewItem {
public:
    static std::shared_ptr<SplitViewItem> make(std::shared_ptr<ViewController> viewController);
    virtual ~SplitViewItem() = default;

    std::shared_ptr<ViewController> viewController() const { return m_viewController; }

protected:
    SplitViewItem() = default;

private:
    std::shared_ptr<ViewController> m_viewController;
};

// A view controller whose view is a SplitView (a scene may give a subclass) holding its
// items' views in order. Each item's controller becomes its child, so the panes get
// the appearance hooks with the split view. Main thread only.
class SplitViewController : public ViewController {
    Q_OBJECT

public:
    const std::vector<std::shared_ptr<SplitViewItem>>& splitViewItems() const { return m_items; }
    // Appends the item: its controller becomes a child and, once the view has loaded
    // (viewDidLoad), its view the last pane.
    void addSplitViewItem(const std::shared_ptr<SplitViewItem>& item);
    // The split view (loading this controller's view); null when the view set is no
    // split view.
    SplitView* splitView();

protected:
    friend class ViewController;
    SplitViewController() = default;
    // A plain SplitView unless the scene set one.
    void loadView() override;
    void viewDidLoad() override;

private:
    void place(const std::shared_ptr<SplitViewItem>& item);

    std::vector<std::shared_ptr<SplitViewItem>> m_items;
    bool m_placesItems = false;
};

}
