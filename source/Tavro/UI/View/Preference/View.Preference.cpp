#include "Tavro/UI/View/Preference/View.Preference.hpp"

#include "Bindle/Controls.hpp"
#include "Bindle/KeyValueObserving.hpp"
#include "Bindle/Notifications.hpp"
#include "Bindle/Observe.hpp"
#include "Motari/Extension/View.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Reactive/BindingTarget.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/Reactive/UIScheduler.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/SharedHandle.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/ViewFrameNotification.hpp"
#include "Sturdel/Fatal.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Extension/Extension.Animation.hpp"
#include "Tavro/UI/View/Preference/View.Preference.Capture.hpp"
#include "Tavro/UI/View/Preference/View.Preference.Export.hpp"
#include "Tavro/UI/View/Preference/View.Preference.General.hpp"
#include "Tavro/UI/View/Preference/View.Preference.Integration.hpp"
#include "Tavro/UI/View/Preference/View.Preference.Pane.hpp"
#include "Tavro/UI/View/Preference/View.Preference.Shortcut.hpp"
#include "Tavro/UI/View/View.Help.hpp"

#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tavro {

const std::vector<PreferenceTabViewItem::Identifier>& PreferenceTabViewItem::allCases()
{
    static const std::vector<Identifier> cases { Identifier::general, Identifier::capture, Identifier::exportTab, Identifier::sharing, Identifier::shortcut };
    return cases;
}

QString PreferenceTabViewItem::rawValue(Identifier identifier)
{
    switch (identifier) {
    case Identifier::general:
        return QStringLiteral("general");
    case Identifier::capture:
        return QStringLiteral("capture");
    case Identifier::exportTab:
        return QStringLiteral("export");
    case Identifier::sharing:
        return QStringLiteral("sharing");
    case Identifier::shortcut:
        return QStringLiteral("shortcut");
    }
    return {};
}

std::optional<PreferenceTabViewItem::Identifier> PreferenceTabViewItem::fromRawValue(const QString& rawValue)
{
    for (auto identifier : allCases()) {
        if (PreferenceTabViewItem::rawValue(identifier) == rawValue)
            return identifier;
    }
    return std::nullopt;
}

// MARK: - Wrapping

WrapperView::WrapperView(QWidget* wrapped)
{
    setGeometry(wrapped->geometry());
    wrapped->setParent(this);
    // Reparenting hides a widget; the pane shows whenever its wrapper does.
    wrapped->show();
    wrapped->installEventFilter(this);
    pin();
}

QWidget* WrapperView::wrappee() const
{
    return findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

double WrapperView::alphaValue() const
{
    return motari::alphaValue(*this);
}

void WrapperView::setAlphaValue(double alpha)
{
    motari::setAlphaValue(*this, alpha);
}

QSize WrapperView::fittingSize(const QWidget& view)
{
    return view.sizeHint().expandedTo(view.minimumSizeHint()).expandedTo(view.minimumSize()).boundedTo(view.maximumSize()).expandedTo(QSize(0, 0));
}

bool WrapperView::eventFilter(QObject* watched, QEvent* event)
{
    // The pane's layout asks for another size: the pane takes it at once.
    if (watched == wrappee() && event->type() == QEvent::LayoutRequest)
        pin();
    return QWidget::eventFilter(watched, event);
}

void WrapperView::pin()
{
    if (auto* pane = wrappee())
        pane->setGeometry(QRect(QPoint(0, 0), fittingSize(*pane)));
}

bool isWrapped(platform::ui::ViewController& controller)
{
    return controller.isViewLoaded() && qobject_cast<WrapperView*>(controller.view()) != nullptr;
}

namespace {

// Makes a WrapperView around the controller's view (loading it) the controller's view.
// The responder chain finds a controller through any ancestor of the focused widget, so
// there is no next responder to keep.
void wrapView(platform::ui::ViewController& controller)
{
    if (isWrapped(controller))
        return;
    auto* view = controller.view();
    auto* wrapper = new WrapperView(view);
    controller.setView(wrapper);
}

// The pane inside an item's view when that view is a wrapper.
QWidget* wrappedView(const std::shared_ptr<platform::ui::TabViewItem>& item)
{
    auto controller = item ? item->viewController() : nullptr;
    auto* wrapper = controller && controller->isViewLoaded() ? qobject_cast<WrapperView*>(controller->view()) : nullptr;
    return wrapper ? wrapper->wrappee() : nullptr;
}

bool isInVisibleWindow(const QWidget* view)
{
    auto* window = view ? view->window() : nullptr;
    return window && window != view && window->isVisible();
}

}

// MARK: - Tabs

std::vector<QString> PreferenceTabViewController::tabViewItemIdentifiers() const
{
    std::vector<QString> identifiers;
    for (const auto& item : tabViewItems())
        identifiers.push_back(item->identifier());
    return identifiers;
}

std::optional<PreferenceTabViewItem::Identifier> PreferenceTabViewController::selectedTabViewItemIdentifier() const
{
    auto item = selectedTabViewItem();
    return item ? PreferenceTabViewItem::fromRawValue(item->identifier()) : std::nullopt;
}

void PreferenceTabViewController::prepareTabViewItems()
{
    for (const auto& item : tabViewItems()) {
        if (auto controller = item->viewController())
            wrapView(*controller);
    }
}

void PreferenceTabViewController::viewDidLoad()
{
    prepareTabViewItems();
    TabViewController::viewDidLoad();
    // The item selected from the start is followed like any later one.
    followSelection(selectedTabViewItem());
    for (auto identifier : PreferenceTabViewItem::allCases()) {
        auto raw = PreferenceTabViewItem::rawValue(identifier);
        if (indexOfTabViewItem(raw) < 0) {
            QString description;
            QDebug(&description).nospace() << tabView();
            sturdel::fatal(description.toStdString() + " is missing a tab with " + raw.toStdString() + " identifier.");
        }
    }
}

void PreferenceTabViewController::viewWillAppear()
{
    TabViewController::viewWillAppear();
    if (auto stored = Preferences::ui().lastPreferenceTab->get()) {
        if (auto identifier = PreferenceTabViewItem::fromRawValue(QString::fromStdString(*stored)))
            selectTabViewItem(PreferenceTabViewItem::rawValue(*identifier));
    }
    updateWindowFrame();
    if (auto* window = hostWindow()) {
        if (!window->setFrameUsingName(QString::fromLatin1(PreferenceWindowController::frameAutosaveName)))
            window->center();
    }
}

void PreferenceTabViewController::tabViewDidSelect(platform::ui::TabView& tabView, const std::shared_ptr<platform::ui::TabViewItem>& item)
{
    TabViewController::tabViewDidSelect(tabView, item);
    followSelection(item);
}

void PreferenceTabViewController::followSelection(const std::shared_ptr<platform::ui::TabViewItem>& item)
{
    updateWindowFrame();

    if (auto* pane = wrappedView(item)) {
        platform::ui::setPostsFrameChangedNotifications(pane, true);
        auto sizes = bindle::notifications(platform::ui::sharedHandle(pane), platform::ui::viewFrameDidChangeNotification)
                         .filterMap([](const platform::foundation::Notification& notification) -> std::optional<QSize> {
                             auto* view = qobject_cast<QWidget*>(static_cast<QObject*>(notification.object.get()));
                             return view ? std::optional(view->size()) : std::nullopt;
                         })
                         .skipRepeats();
        std::weak_ptr<PreferenceTabViewController> weakSelf = std::static_pointer_cast<PreferenceTabViewController>(shared_from_this());
        harkline.tabViewItem = bindle::autodispose(bindle::observe(sizes, bindle::ObservationMode::main, [weakSelf](const QSize&) {
            if (auto self = weakSelf.lock())
                self->updateWindowFrame();
        }));
    } else {
        harkline.tabViewItem = nullptr;
    }

    if (item && isInVisibleWindow(view())) {
        auto identifier = PreferenceTabViewItem::fromRawValue(item->identifier());
        Preferences::ui().lastPreferenceTab->set(identifier ? std::optional(PreferenceTabViewItem::rawValue(*identifier).toStdString()) : std::nullopt);
    }
}

void PreferenceTabViewController::updateWindowFrame()
{
    auto item = selectedTabViewItem();
    auto* pane = wrappedView(item);
    auto* window = hostWindow();
    if (!pane || !window)
        return;
    QSize fitting = WrapperView::fittingSize(*pane);
    item->viewController()->setProperty("preferredContentSize", fitting);

    // A hidden window lays out its bars and content only when it shows: done now, so
    // the tab view has the height the window's frame gives it.
    if (auto* layout = window->layout()) {
        layout->activate();
        layout->setGeometry(window->rect());
    }
    auto old = window->frame();
    int chrome = old.height() - tabView()->height();
    QRect frame(old.x() + (old.width() - fitting.width()) / 2, old.y(), fitting.width(), fitting.height() + chrome);
    // A pane too tall for the room below the window's top moves the window up only as
    // far as needed, so its controls stay on the screen.
    auto* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect area = screen->availableGeometry();
        frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
        frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    }
    window->setTitle(item ? item->label() : QStringLiteral("Preferences"));
    bool visible = window->isVisible();
    window->setFrame(frame, visible, visible);
}

void PreferenceTabViewController::transition(QWidget* from, QWidget* to, unsigned, Completion completion)
{
    bool animated = isInVisibleWindow(from) || isInVisibleWindow(to);
    QWidget* fromSuperview = from ? from->parentWidget() : nullptr;
    QWidget* toSuperview = to ? to->parentWidget() : nullptr;
    if (to && !from) {
        // Nothing shown yet: the tab view takes the pane.
        tabView()->place(to);
        to->show();
    } else if (to && fromSuperview != toSuperview) {
        if (auto* holder = qobject_cast<platform::ui::TabView*>(fromSuperview))
            holder->place(to);
        else if (fromSuperview)
            to->setParent(fromSuperview);
        // Reparenting hides a widget; an added subview shows.
        to->show();
        if (animated) {
            motari::setAlphaValue(*to, 0);
            if (auto* window = to->window())
                window->repaint();
        }
    }

    QPointer<QWidget> old = from;
    auto finish = [old, completion] {
        // A newer transition fading the old view in again keeps it.
        if (old && !AnimationContext::isAnimating(old, "alphaValue")) {
            old->hide();
            old->setParent(nullptr);
        }
        if (completion)
            completion();
    };
    if (!animated) {
        finish();
        return;
    }
    QPointer<QWidget> fresh = to;
    AnimationContext::group(
        0.25, "default", false,
        [old, fresh](AnimationContext& context) {
            if (old) {
                context.animate(old, "alphaValue", 0.0);
                old->show();
            }
            if (fresh) {
                context.animate(fresh, "alphaValue", 1.0);
                fresh->show();
            }
        },
        finish);
}

// MARK: - Window

double PreferenceWindow::animationResizeTime(QRect newFrame) const
{
    return Window::animationResizeTime(newFrame) * 2 / 3;
}

void PreferenceWindowController::windowDidLoad()
{
    WindowController::windowDidLoad();
    auto const name = QString::fromLatin1(frameAutosaveName);
    // The window is centred on its first showing unless a frame was stored before;
    // taking the name stores the current one, which would count as stored.
    bool stored = platform::foundation::UserDefaults::standard()->string("NSWindow Frame " + name.toStdString()).has_value();
    setWindowFrameAutosaveName(name);
    if (!stored)
        platform::ui::Window::removeFrame(name);
    auto window = this->window();
    window->setTitleVisibility(platform::ui::WindowTitleVisibility::hidden);

    auto tabs = std::dynamic_pointer_cast<PreferenceTabViewController>(window->contentViewController());
    if (!tabs)
        return;
    auto& control = segmentedControl.need();
    if (!segmentedControlItem)
        sturdel::fatal(std::string("Outlet 'segmentedControlItem' of ") + metaObject()->className() + " is not connected.");
    auto const& items = tabs->tabViewItems();
    control.setSegmentCount(static_cast<int>(items.size()));
    control.setSelectedSegment(tabs->selectedTabViewItemIndex());
    for (size_t index = 0; index < items.size(); ++index)
        control.setLabel(items[index]->label(), static_cast<int>(index));
    auto size = control.intrinsicContentSize() + QSize(4, 4);
    segmentedControlItem->setMinSize(size);
    segmentedControlItem->setMaxSize(size);

    namespace reactive = platform::reactive;
    using reactive::BindingTarget;
    auto composite = reactive::CompositeDisposable::make();
    std::weak_ptr<PreferenceTabViewController> weakTabs = tabs;
    QPointer<platform::ui::SegmentedControl> guarded = &control;
    auto controlHandle = platform::ui::sharedHandle(&control);

    // The tabs follow the segment the user clicks.
    auto clicks = bindle::didSendAction(controlHandle).filterMap([guarded](const reactive::Unit&) {
        return guarded ? std::optional(guarded->selectedSegment()) : std::nullopt;
    });
    BindingTarget<int> tabSide(bindle::lifetimeOf(tabs), [weakTabs](const int& index) {
        if (auto tabs = weakTabs.lock())
            tabs->setSelectedTabViewItemIndex(index);
    }, reactive::UIScheduler::make());
    *composite += reactive::bind(tabSide, clicks);

    // The control follows every change of the selected tab, however it came.
    bindle::PropertyAccessor<PreferenceTabViewController, int> selection(
        [](const PreferenceTabViewController& controller) { return controller.selectedTabViewItemIndex(); }, "selectedTabViewItemIndex");
    BindingTarget<int> controlSide(bindle::lifetimeOf(controlHandle), [guarded](const int& index) {
        if (guarded)
            guarded->setSelectedSegment(index);
    }, reactive::UIScheduler::make());
    *composite += reactive::bind(controlSide, bindle::signalForKeyPath(tabs, selection));

    disposable = bindle::autodispose(composite);
}

// MARK: - Scenes

namespace {

// A pane until its own lands: an empty view of a fixed size on the pane base.
class PlaceholderPreferenceModel final : public PreferenceViewModel {
public:
    void restore() override { }
};

class PlaceholderPreferenceViewController final : public PreferenceViewController<PlaceholderPreferenceModel> {
public:
    explicit PlaceholderPreferenceViewController(QSize size) : m_size(size) { }

protected:
    void loadView() override
    {
        auto* view = new QWidget;
        auto* layout = new QVBoxLayout(view);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addSpacerItem(new QSpacerItem(m_size.width(), m_size.height(), QSizePolicy::Fixed, QSizePolicy::Fixed));
        setView(view);
    }

    void viewDidLoad() override
    {
        if (isWrapped(*this))
            return;
        setModel(std::make_shared<PlaceholderPreferenceModel>());
    }

private:
    QSize m_size;
};

struct PaneScene {
    PreferenceTabViewItem::Identifier identifier;
    const char* label;
    const char* scene;
    QSize size;
};

const std::vector<PaneScene>& paneScenes()
{
    using Identifier = PreferenceTabViewItem::Identifier;
    static const std::vector<PaneScene> scenes {
        { Identifier::general, "General", "GeneralPreferenceViewController", QSize(480, 300) },
        { Identifier::capture, "Capture", "CapturePreferenceViewController", QSize(520, 380) },
        { Identifier::exportTab, "Export", "ExportPreferenceViewController", QSize(500, 420) },
        { Identifier::sharing, "Sharing", "IntegrationPreferenceViewController", QSize(560, 360) },
        { Identifier::shortcut, "Shortcuts", "ShortcutPreferenceViewController", QSize(460, 240) },
    };
    return scenes;
}

std::shared_ptr<QObject> makeTabs(platform::ui::Storyboard& storyboard)
{
    auto tabs = platform::ui::ViewController::make<PreferenceTabViewController>();
    for (const auto& pane : paneScenes()) {
        auto controller = std::dynamic_pointer_cast<platform::ui::ViewController>(storyboard.instantiateController(QString::fromLatin1(pane.scene)));
        auto item = platform::ui::TabViewItem::make<PreferenceTabViewItem>(PreferenceTabViewItem::rawValue(pane.identifier), controller);
        item->setLabel(QString::fromLatin1(pane.label));
        tabs->addTabViewItem(item);
    }
    return tabs;
}

std::shared_ptr<QObject> makePreferenceWindow(platform::ui::Storyboard& storyboard)
{
    using namespace platform::ui::styleMask;
    auto tabs = std::dynamic_pointer_cast<platform::ui::ViewController>(storyboard.instantiateController(QStringLiteral("PreferenceTabViewController")));
    auto controller = platform::ui::WindowController::make<PreferenceWindowController>();
    auto window = platform::ui::Window::make<PreferenceWindow>(QRect(0, 0, 480, 300), titled | closable | miniaturizable);
    window->setTitle(QStringLiteral("Preferences"));

    auto toolbar = platform::ui::Toolbar::make(QStringLiteral("PreferenceToolbar"));
    auto item = platform::ui::ToolbarItem::make(QStringLiteral("PreferenceSegments"));
    auto* control = new platform::ui::SegmentedControl;
    item->setView(control);
    toolbar->insertItem(item, 0);
    window->setToolbar(toolbar);
    window->setContentViewController(tabs);

    controller->segmentedControl.connect(control);
    controller->segmentedControlItem = item;
    controller->setWindow(std::move(window));
    return controller;
}

}

void addPreferenceScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("PreferenceWindowController", makePreferenceWindow);
    storyboard.addScene("PreferenceTabViewController", makeTabs);
    for (const auto& pane : paneScenes()) {
        QSize size = pane.size;
        storyboard.addScene(QString::fromLatin1(pane.scene),
            [size](platform::ui::Storyboard&) -> std::shared_ptr<QObject> { return platform::ui::ViewController::make<PlaceholderPreferenceViewController>(size); });
    }
    // The panes that have their own scenes replace their placeholders.
    addGeneralPreferenceScene(storyboard);
    addCapturePreferenceScene(storyboard);
    addExportPreferenceScene(storyboard);
    addIntegrationPreferenceScene(storyboard);
    addShortcutPreferenceScene(storyboard);
    storyboard.addScene("HelpViewController", [](platform::ui::Storyboard&) -> std::shared_ptr<QObject> { return construct<HelpViewController>(); });
}

}
