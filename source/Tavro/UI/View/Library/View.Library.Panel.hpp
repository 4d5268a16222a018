#pragma once

#include "Bindle/Autodisposable.hpp"
#include "Platform/UI/StackView.hpp"
#include "Platform/UI/ViewController.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tavro {

// Whether `view` would show an animation now: it lies in a shown window and neither it
// nor an ancestor is hidden. Panel views animate only then, else change at once.
bool isAnimatable(const QWidget* view);

// Stops the program for a panel view whose scene left out what its slide needs: the
// view's description followed by " is not set up…".
[[noreturn]] void stopNotSetUp(const QWidget& view);

// A panel view that animates its own appearance and disappearance. Each callback gets
// the view: `willStart` before it becomes visible, `didFinish` when the animation ended.
// When a hide ends, the view is hidden or of zero height unless a show began meanwhile.
class LibraryPanelSubview {
public:
    using Callback = std::function<void(QWidget*)>;
    virtual ~LibraryPanelSubview() = default;
    virtual void show(Callback willStart, Callback didFinish) = 0;
    virtual void hide(Callback willStart, Callback didFinish) = 0;
};

// Hosts the library's sliding panels: each panel is the view of a controller, stacked
// top to bottom in the order added, shown when its controller is added and hidden when
// it is removed or dismisses itself. While registered, a controller is kept alive by the
// host. A removed panel stays in the stack until its hide has ended. Main thread only.
class LibraryPanelView : public QWidget {
    Q_OBJECT

public:
    using Controller = std::shared_ptr<platform::ui::ViewController>;
    using Callback = LibraryPanelSubview::Callback;

    explicit LibraryPanelView(QWidget* parent = nullptr);
    using QWidget::hide;
    using QWidget::show;

    platform::ui::StackView* stackView() const { return m_stackView.data(); }

    // The controllers of the panels arranged now, top to bottom; panels still hiding after
    // their removal are left out.
    std::vector<Controller> controllers() const;
    bool isOpen() const { return !controllers().empty(); }
    bool contains(const Controller& controller) const;
    virtual void add(const Controller& controller);
    virtual void remove(const Controller& controller);
    // Hands the view to its own animation, or shows or hides it at once.
    virtual void show(QWidget* view, Callback willStart, Callback didFinish);
    virtual void hide(QWidget* view, Callback willStart, Callback didFinish);

protected:
    // The view a controller was added with, else its view.
    QWidget* view(const Controller& controller) const;

private:
    void initialize();

    QPointer<platform::ui::StackView> m_stackView;
    // Panel view to its controller, from `add` until `remove`, in the order added.
    std::vector<std::pair<QWidget*, Controller>> m_viewControllers;
    std::map<const platform::ui::ViewController*, bindle::AutodisposablePtr> m_controllerObservers;
};

// The host of the library's announcements: a hairline along its top edge.
class LibraryAnnouncementPanelView : public LibraryPanelView {
    Q_OBJECT

public:
    explicit LibraryAnnouncementPanelView(QWidget* parent = nullptr) : LibraryPanelView(parent) { }

    void remove(const Controller& controller) override { LibraryPanelView::remove(controller); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}
