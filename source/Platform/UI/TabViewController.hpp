#pragma once

#include "Platform/UI/ViewController.hpp"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace platform::ui {

// One pane of a tab view controller: an identifier, a label and the controller whose
// view it shows. Main thread only.
class TabViewItem {
public:
    template<class T = TabViewItem>
    static std::shared_ptr<T> make(QString identifier, std::shared_ptr<ViewController> viewController)
    {
        std::shared_ptr<T> item(new T);
        item->m_identifier = std::move(identifier);
        item->m_viewController = std::move(viewController);
        return item;
    }
    virtual ~TabViewItem() = default;

    QString identifier() const { return m_identifier; }
    QString label() const { return m_label; }
    void setLabel(QString label) { m_label = std::move(label); }
    std::shared_ptr<ViewController> viewController() const { return m_viewController; }
    // The controller's view (loading it); null without a controller.
    QWidget* view() const { return m_viewController ? m_viewController->view() : nullptr; }

protected:
    TabViewItem() = default;

private:
    QString m_identifier;
    QString m_label;
    std::shared_ptr<ViewController> m_viewController;
};

// Holds the selected item's view, filling it; both the old and the new view while a
// transition between them runs.
class TabView : public QWidget {
    Q_OBJECT

public:
    explicit TabView(QWidget* parent = nullptr) : QWidget(parent) { }
    // Puts `view` in the tab view at the tab view's size.
    void place(QWidget* view);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;
};

// Shows one of its items' views at a time in a TabView. The items' controllers are its
// children, so their views get the appearance hooks as they come and go. The first
// item added is selected. Main thread only.
class TabViewController : public ViewController {
    Q_OBJECT
    Q_PROPERTY(int selectedTabViewItemIndex READ selectedTabViewItemIndex WRITE setSelectedTabViewItemIndex NOTIFY selectedTabViewItemIndexChanged)

public:
    using Completion = std::function<void()>;

    const std::vector<std::shared_ptr<TabViewItem>>& tabViewItems() const { return m_items; }
    void addTabViewItem(const std::shared_ptr<TabViewItem>& item);
    // −1 when no item has that identifier.
    int indexOfTabViewItem(const QString& identifier) const;
    // An identifier no item has changes nothing.
    void selectTabViewItem(const QString& identifier);
    std::shared_ptr<TabViewItem> selectedTabViewItem() const;
    // −1 when none is selected.
    int selectedTabViewItemIndex() const { return m_selected; }
    // An index out of range changes nothing.
    void setSelectedTabViewItemIndex(int index);
    // The view holding the panes (loading this controller's view).
    TabView* tabView();

Q_SIGNALS:
    void selectedTabViewItemIndexChanged();

protected:
    TabViewController() = default;
    void loadView() override;
    void viewDidLoad() override;
    // After `item` became the selected one, once the view is loaded; swaps the panes
    // through transition().
    virtual void tabViewDidSelect(TabView& tabView, const std::shared_ptr<TabViewItem>& item);
    // Replaces `from` by `to` in the tab view, then calls `completion`: at once here.
    // `options` are kept for subclasses.
    virtual void transition(QWidget* from, QWidget* to, unsigned options, Completion completion);

private:
    std::vector<std::shared_ptr<TabViewItem>> m_items;
    int m_selected = -1;
    QWidget* m_shown = nullptr;
};

}
