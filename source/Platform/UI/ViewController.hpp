#pragma once

#include "Platform/UI/Forward.hpp"
#include "Platform/UI/NibAwaking.hpp"
#include "Platform/UI/Responder.hpp"
#include "Platform/UI/StoryboardSegue.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAbstractButton;

namespace platform::ui {

enum class PresentationStyle { sheet, modalWindow, window };

// Owns a view and runs the appearance hooks in AppKit's order: will-appear before the
// view is shown, did-appear after; will-disappear before it hides, did-disappear after.
// Our own paths (a window ordered in or out, a presentation, `embed`) run them for the
// controllers whose views take part; a view shown or hidden by plain Qt (a stacked
// page) gets both hooks at its show or hide event. Main thread only.
class ViewController : public QObject, public NibAwaking, public Responder, public std::enable_shared_from_this<ViewController> {
    Q_OBJECT

public:
    template<class T = ViewController, class... Arguments>
    static std::shared_ptr<T> make(Arguments&&... arguments)
    {
        std::shared_ptr<T> controller(new T(std::forward<Arguments>(arguments)...));
        controller->initialize();
        return controller;
    }
    ~ViewController() override;

    // The controller whose view this is, if any.
    static std::shared_ptr<ViewController> of(const QWidget* view);

    QWidget* view();
    void setView(QWidget* view);
    bool isViewLoaded() const { return m_view != nullptr; }

    // Virtual both ways, so that a subclass may keep the value elsewhere (a model).
    virtual std::any representedObject() const { return m_representedObject; }
    virtual void setRepresentedObject(std::any object);
    template<class T>
    std::shared_ptr<T> representedObjectAs() const
    {
        auto object = representedObject();
        if (auto held = std::any_cast<std::shared_ptr<T>>(&object))
            return *held;
        return nullptr;
    }

    QString title() const { return m_title; }
    void setTitle(QString title) { m_title = std::move(title); }

    void addChild(const std::shared_ptr<ViewController>& child);
    void removeFromParent();
    const std::vector<std::shared_ptr<ViewController>>& children() const { return m_children; }
    std::shared_ptr<ViewController> parent() const { return m_parent.lock(); }
    // Adds `child`, places its view in `container` (filling it) and shows it with the hooks.
    void embed(const std::shared_ptr<ViewController>& child, QWidget* container);

    // Presentations: the presented child lives until its presentation ends, whichever
    // way it ends (the child's dismissController, `dismiss`, its window closed), and
    // the presenter's `dismiss(child)` is called exactly once for it.
    void present(const std::shared_ptr<ViewController>& child, PresentationStyle style);
    // As a popover at the given anchor; a child that is a PopoverDelegate becomes the
    // popover's delegate. Presented again at the button (a control) whose popover of this
    // presenter is shown, it dismisses that one instead: the button toggles its popover.
    void present(const std::shared_ptr<ViewController>& child, const PopoverPresentation& popover);
    virtual void dismiss(const std::shared_ptr<ViewController>& child);
    void dismissController(QObject* sender);
    std::vector<std::shared_ptr<ViewController>> presentedViewControllers() const;
    std::shared_ptr<ViewController> presentingViewController() const { return m_presenting.lock(); }

    // Segues of the scene this controller came from.
    void performSegue(const QString& identifier, QObject* sender);
    virtual bool shouldPerformSegue(const QString& identifier, QObject* sender);
    virtual void prepare(const StoryboardSegue& segue, QObject* sender);
    // A click on `control` performs the segue `identifier`, with the control as sender.
    void connectSegue(QAbstractButton* control, const QString& identifier);
    std::shared_ptr<Storyboard> storyboard() const { return m_storyboard; }
    // The window this controller's view sits in, if it is one of ours.
    Window* hostWindow();

Q_SIGNALS:
    // Sent after every dismissController call.
    void dismissControllerCalls();

protected:
    ViewController();
    // Runs once right after construction, where overrides may be called.
    virtual void initialize() { }
    virtual void loadView();
    virtual void viewDidLoad() { }
    virtual void viewWillAppear() { }
    virtual void viewDidAppear() { }
    virtual void viewWillDisappear() { }
    virtual void viewDidDisappear() { }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class Storyboard;
    friend class AppearanceHooks;
    enum class Phase { disappeared, appearing, appeared, disappearing };
    struct Presentation {
        std::shared_ptr<ViewController> child;
        PresentationStyle style;
        std::shared_ptr<Window> window;
        std::shared_ptr<Popover> popover;
    };
    void presentationEnded(const std::weak_ptr<ViewController>& child);

    Phase m_phase = Phase::disappeared;
    QPointer<QWidget> m_view;
    bool m_viewDidLoadRan = false;
    std::any m_representedObject;
    QString m_title;
    std::vector<std::shared_ptr<ViewController>> m_children;
    std::weak_ptr<ViewController> m_parent;
    std::vector<Presentation> m_presented;
    std::weak_ptr<ViewController> m_presenting;
    // Held, so a controller keeps its scenes and segues when its storyboard is registered anew.
    std::shared_ptr<Storyboard> m_storyboard;
    std::map<QString, SegueDefinition> m_segues;
    std::vector<std::shared_ptr<WindowController>> m_shownWindowControllers;
};

// Runs the hooks around showing or hiding: the controllers of `root`'s subtree whose
// views take part get will-*, then `change` runs, then did-*, each in tree order.
class AppearanceHooks {
public:
    static void appear(ViewController* root, const std::function<void()>& show);
    static void disappear(ViewController* root, const std::function<void()>& hide);
};

}
