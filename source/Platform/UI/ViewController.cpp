#include "Platform/UI/ViewController.hpp"

#include "Platform/UI/Application.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/SharedHandle.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/UI/WindowController.hpp"
#include "Sturdel/Fatal.hpp"

#include <QAbstractButton>
#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace platform::ui {

namespace {

const char* const controllerProperty = "platform.ui.viewController";

using Controllers = std::vector<std::shared_ptr<ViewController>>;

}

ViewController::ViewController()
{
    addAction("dismissController:", [this](QObject* sender) { dismissController(sender); });
}

ViewController::~ViewController()
{
    for (auto& child : m_children)
        child->m_parent.reset();
    // A view still placed in a window or another view belongs to that parent now.
    if (m_view) {
        m_view->removeEventFilter(this);
        m_view->setProperty(controllerProperty, QVariant());
        if (!m_view->parent())
            delete m_view.data();
    }
}

std::shared_ptr<ViewController> ViewController::of(const QWidget* view)
{
    if (!view)
        return nullptr;
    auto* controller = view->property(controllerProperty).value<QObject*>();
    if (auto* typed = qobject_cast<ViewController*>(controller))
        return typed->weak_from_this().lock();
    return nullptr;
}

QWidget* ViewController::view()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (!m_view)
        loadView();
    if (!m_view)
        setView(new QWidget);
    if (!m_viewDidLoadRan) {
        m_viewDidLoadRan = true;
        viewDidLoad();
    }
    return m_view;
}

void ViewController::loadView()
{
    setView(new QWidget);
}

void ViewController::setView(QWidget* view)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (m_view == view)
        return;
    if (m_view) {
        m_view->removeEventFilter(this);
        m_view->setProperty(controllerProperty, QVariant());
    }
    m_view = view;
    if (view) {
        view->setProperty(controllerProperty, QVariant::fromValue<QObject*>(this));
        view->installEventFilter(this);
    }
}

void ViewController::setRepresentedObject(std::any object)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_representedObject = std::move(object);
}

void ViewController::addChild(const std::shared_ptr<ViewController>& child)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    child->removeFromParent();
    child->m_parent = weak_from_this();
    m_children.push_back(child);
}

void ViewController::removeFromParent()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto parent = m_parent.lock();
    m_parent.reset();
    if (!parent)
        return;
    auto self = shared_from_this();
    std::erase(parent->m_children, self);
}

void ViewController::embed(const std::shared_ptr<ViewController>& child, QWidget* container)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    addChild(child);
    auto* childView = child->view();
    childView->hide();
    if (!container->layout()) {
        auto* layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    container->layout()->addWidget(childView);
    if (container->isVisible())
        AppearanceHooks::appear(child.get(), [childView] { childView->show(); });
    else
        childView->show();
}

bool ViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view) {
        // Shown or hidden by plain Qt (a stacked page), not by one of our paths.
        if (event->type() == QEvent::Show && m_phase == Phase::disappeared) {
            m_phase = Phase::appearing;
            viewWillAppear();
            m_phase = Phase::appeared;
            viewDidAppear();
        } else if (event->type() == QEvent::Hide && m_phase == Phase::appeared) {
            m_phase = Phase::disappearing;
            viewWillDisappear();
            m_phase = Phase::disappeared;
            viewDidDisappear();
        }
    }
    return QObject::eventFilter(watched, event);
}

namespace {

// Controllers whose views will be shown with `root`'s: the root, and children whose
// views are not hidden on their own, in tree order.
void collectShown(ViewController* controller, Controllers& into, bool isRoot)
{
    if (!controller->isViewLoaded())
        return;
    if (!isRoot && controller->view()->isHidden())
        return;
    into.push_back(controller->shared_from_this());
    for (const auto& child : controller->children())
        collectShown(child.get(), into, false);
}

}

void AppearanceHooks::appear(ViewController* root, const std::function<void()>& show)
{
    Controllers controllers;
    if (root) {
        root->view();
        collectShown(root, controllers, true);
    }
    std::erase_if(controllers, [](const auto& controller) { return controller->m_phase != ViewController::Phase::disappeared; });
    for (auto& controller : controllers) {
        controller->m_phase = ViewController::Phase::appearing;
        controller->viewWillAppear();
    }
    show();
    for (auto& controller : controllers) {
        if (controller->m_phase != ViewController::Phase::appearing)
            continue;
        controller->m_phase = ViewController::Phase::appeared;
        controller->viewDidAppear();
    }
}

void AppearanceHooks::disappear(ViewController* root, const std::function<void()>& hide)
{
    Controllers controllers;
    if (root && root->isViewLoaded())
        collectShown(root, controllers, true);
    std::erase_if(controllers, [](const auto& controller) { return controller->m_phase != ViewController::Phase::appeared; });
    for (auto& controller : controllers) {
        controller->m_phase = ViewController::Phase::disappearing;
        controller->viewWillDisappear();
    }
    hide();
    for (auto& controller : controllers) {
        if (controller->m_phase != ViewController::Phase::disappearing)
            continue;
        controller->m_phase = ViewController::Phase::disappeared;
        controller->viewDidDisappear();
    }
}

Window* ViewController::hostWindow()
{
    return m_view ? qobject_cast<Window*>(m_view->window()) : nullptr;
}

void ViewController::present(const std::shared_ptr<ViewController>& child, PresentationStyle style)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto* childView = child->view();
    auto size = childView->sizeHint().expandedTo(childView->minimumSize()).expandedTo(QSize(1, 1));
    auto window = Window::make(QRect(QPoint(0, 0), size), styleMask::titled | styleMask::closable);
    window->setTitle(child->title());
    window->setContentViewController(child);
    child->m_presenting = weak_from_this();
    m_presented.push_back({ child, style, window, nullptr });

    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    std::weak_ptr<ViewController> weakChild = child;
    // However the window goes, the presenter hears of it once through dismiss.
    auto ended = [weakSelf, weakChild] {
        if (auto self = weakSelf.lock())
            self->presentationEnded(weakChild);
    };
    if (style == PresentationStyle::sheet) {
        auto* host = hostWindow();
        if (!host)
            sturdel::fatal(std::string("A sheet needs the view of ") + metaObject()->className() + " in a window.");
        host->beginSheet(window, [ended](int) { ended(); });
        return;
    }
    QObject::connect(window.get(), &Window::closeCalls, this, ended);
    if (style == PresentationStyle::modalWindow)
        window->setWindowModality(Qt::ApplicationModal);
    window->centerOver(hostWindow());
    window->makeKeyAndOrderFront(this);
}

void ViewController::presentationEnded(const std::weak_ptr<ViewController>& weakChild)
{
    auto presented = weakChild.lock();
    if (!presented)
        return;
    auto live = std::any_of(m_presented.begin(), m_presented.end(), [&](const Presentation& entry) { return entry.child == presented; });
    if (live)
        dismiss(presented);
}

void ViewController::present(const std::shared_ptr<ViewController>& child, const PopoverPresentation& anchor)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto* view = anchor.view ? anchor.view.data() : this->view();
    // The control that opened a popover closes it again: a second press toggles.
    auto open = std::find_if(m_presented.begin(), m_presented.end(), [&](const Presentation& entry) {
        return entry.popover && entry.popover->isShown() && entry.popover->positioningView() == view;
    });
    if (open != m_presented.end() && qobject_cast<QAbstractButton*>(view)) {
        dismiss(open->child);
        return;
    }
    auto popover = Popover::make();
    popover->setBehavior(anchor.behavior);
    popover->setContentViewController(child);
    if (auto delegate = std::dynamic_pointer_cast<PopoverDelegate>(child))
        popover->setDelegate(delegate);
    child->m_presenting = weak_from_this();
    m_presented.push_back({ child, PresentationStyle::window, nullptr, popover });
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    std::weak_ptr<ViewController> weakChild = child;
    QObject::connect(popover.get(), &Popover::closed, this, [weakSelf, weakChild] {
        if (auto self = weakSelf.lock())
            self->presentationEnded(weakChild);
    });
    popover->show(anchor.rect.isNull() ? view->rect() : anchor.rect, view, anchor.edge);
}

void ViewController::dismiss(const std::shared_ptr<ViewController>& child)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto found = std::find_if(m_presented.begin(), m_presented.end(), [&](const Presentation& entry) { return entry.child == child; });
    if (found == m_presented.end())
        return;
    auto presentation = std::move(*found);
    m_presented.erase(found);
    presentation.child->m_presenting.reset();
    if (presentation.popover) {
        presentation.popover->disconnect(this);
        presentation.popover->close();
        return;
    }
    if (auto parent = presentation.window->sheetParent())
        parent->endSheet(presentation.window, modalResponse::cancel);
    presentation.window->orderOut(this);
    presentation.window->disconnect(this);
    // The child goes with its presentation unless someone else holds it.
    presentation.window->setContentViewController(nullptr);
}

void ViewController::dismissController(QObject*)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto self = shared_from_this();
    if (auto presenter = m_presenting.lock()) {
        presenter->dismiss(self);
    } else if (auto* host = hostWindow()) {
        // Only the window's own controllers close it: a controller whose view was merely
        // placed in the window (a panel) ends just its own part.
        auto content = host->contentViewController();
        bool owned = m_view == host->contentView();
        for (auto at = self; content && at && !owned; at = at->parent())
            owned = at == content;
        if (owned)
            host->close();
    }
    Q_EMIT dismissControllerCalls();
}

std::vector<std::shared_ptr<ViewController>> ViewController::presentedViewControllers() const
{
    Controllers children;
    for (const auto& entry : m_presented)
        children.push_back(entry.child);
    return children;
}

bool ViewController::shouldPerformSegue(const QString&, QObject*)
{
    return true;
}

void ViewController::prepare(const StoryboardSegue&, QObject*)
{
}

void ViewController::performSegue(const QString& identifier, QObject* sender)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto definition = m_segues.find(identifier);
    auto storyboard = m_storyboard;
    if (definition == m_segues.end() || !storyboard)
        sturdel::fatal(std::string(metaObject()->className()) + " has no segue '" + identifier.toStdString() + "'.");
    if (!shouldPerformSegue(identifier, sender))
        return;
    auto destination = storyboard->instantiateController(definition->second.destination);
    prepare(StoryboardSegue { identifier, shared_from_this(), destination }, sender);
    if (auto windowController = std::dynamic_pointer_cast<WindowController>(destination)) {
        // Nothing else holds a controller a segue shows: it lives until its window closes.
        auto window = windowController->window();
        m_shownWindowControllers.push_back(windowController);
        std::weak_ptr<WindowController> weakShown = windowController;
        QObject::connect(window.get(), &Window::closeCalls, this, [this, weakShown] {
            if (auto shown = weakShown.lock())
                std::erase(m_shownWindowControllers, shown);
        });
        windowController->showWindow(this);
        return;
    }
    auto controller = std::dynamic_pointer_cast<ViewController>(destination);
    switch (definition->second.kind) {
    case SegueKind::sheet:
        present(controller, PresentationStyle::sheet);
        break;
    case SegueKind::modal:
        present(controller, PresentationStyle::modalWindow);
        break;
    case SegueKind::show:
        present(controller, PresentationStyle::window);
        break;
    case SegueKind::popover: {
        auto* anchor = qobject_cast<QWidget*>(sender);
        present(controller, PopoverPresentation { {}, anchor ? anchor : view(), definition->second.popoverEdge, definition->second.popoverBehavior });
        break;
    }
    }
}

void ViewController::connectSegue(QAbstractButton* control, const QString& identifier)
{
    QPointer<QAbstractButton> guarded = control;
    QObject::connect(control, &QAbstractButton::clicked, this, [this, guarded, identifier] { performSegue(identifier, guarded); });
}

}
