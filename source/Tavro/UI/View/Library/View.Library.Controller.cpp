#include "Tavro/UI/View/Library/View.Library.Controller.hpp"

#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Command/Command.ScreenRecordingSession.hpp"
#include "Tavro/Media/Media.Center.hpp"
#include "Tavro/Tavro/Tavro.Cast.hpp"
#include "Tavro/UI/StatusBar.Menu.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.hpp"
#include "Tavro/UI/View/Library/View.Library.Announcement.hpp"
#include "Tavro/UI/View/Library/View.Library.Import.hpp"
#include "Tavro/UI/View/Library/View.Library.Instruction.hpp"
#include "Tavro/UI/View/Tooltip/View.Tooltip.Tips.hpp"

#include "Bindle/Observe.hpp"
#include "Bindle/ReactiveBridge.hpp"
#include "Internal/Extension/Thread.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Sturdel/Fatal.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/UI/WindowCollectionBehavior.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QStyle>
#include <QStyleOptionButton>

namespace tavro {

// ---- LibraryViewModel ----

std::shared_ptr<LibraryViewModel> LibraryViewModel::make(std::shared_ptr<sturdel::Mutable<State>> state)
{
    return std::shared_ptr<LibraryViewModel>(new LibraryViewModel(std::move(state)));
}

std::shared_ptr<LibraryViewModel::StateProperty> LibraryViewModel::reactiveState()
{
    std::call_once(m_stateSignalOnce, [&] { m_stateSignal = bindle::wrapped<sturdel::Mutable<State>, State>(m_state)->signal(); });
    return bindle::property(shared_from_this(),
        bindle::PropertyAccessor<LibraryViewModel, State>([](const LibraryViewModel& base) { return base.state(); }, std::string("state")),
        *m_stateSignal);
}

std::shared_ptr<BoundLibraryViewModel> BoundLibraryViewModel::make(std::shared_ptr<MediaCenter> center, CommandRunner runner, std::shared_ptr<ShortcutTipRun> run,
    std::shared_ptr<const RecordingEnvironment> recording)
{
    internal::assertMainThread();
    if (!center)
        center = MediaCenter::defaultInstance();
    if (!runner)
        runner = [](const std::shared_ptr<Command>& command) { command->async(); };
    if (!run)
        run = ShortcutTipRun::application();
    if (!recording)
        recording = RecordingEnvironment::standard();
    // Read from the center's list; its changes (from any thread) reported on the main
    // thread. Writes change nothing that is read.
    auto state = sturdel::Mutable<State>::make([center] { return LibraryViewModel::state(center->items().empty()); }, [](const State&) { },
        [center](sturdel::Observer<State> observer) -> std::shared_ptr<sturdel::Disposable> {
            return bindle::toSturdel(bindle::observe(center->itemsSignal(), bindle::ObservationMode::ui,
                [observer = std::move(observer)](const MediaCenter::Items& items) { observer(LibraryViewModel::state(items.empty())); }));
        });
    return std::shared_ptr<BoundLibraryViewModel>(new BoundLibraryViewModel(std::move(state), std::move(runner), std::move(run), std::move(recording)));
}

BoundLibraryViewModel::BoundLibraryViewModel(std::shared_ptr<sturdel::Mutable<State>> state, CommandRunner runner, std::shared_ptr<ShortcutTipRun> run,
    std::shared_ptr<const RecordingEnvironment> recording)
    : LibraryViewModel(std::move(state))
    , m_runner(std::move(runner))
    , m_run(std::move(run))
    , m_recording(std::move(recording))
{
}

bool BoundLibraryViewModel::needsSelectionShortcutTooltip() const
{
    if (m_run->selectionTipDidShow)
        return false;
    return !Preferences::ui().disableSelectionShortcutTip->get();
}

void BoundLibraryViewModel::makeSelection(vistrel::ScreenSelection::Mode mode)
{
    m_runner(std::make_shared<StartScreenRecordingSessionCommand>(mode, m_recording));
}

// ---- LibraryViewController ----

LibraryViewController::~LibraryViewController() = default;

void LibraryViewController::initialize()
{
    addAction(QStringLiteral("makeSelection:"), [this](QObject* sender) { makeSelection(sender); });
    addAction(QStringLiteral("toggleImport:"), [this](QObject* sender) { toggleImport(sender); });
    addAction(QStringLiteral("showMenu:"), [this](QObject* sender) { showMenu(sender); });
}

namespace {

platform::ui::Button* headerButton(const QString& title, const QString& action, platform::ui::Responder* target, QHBoxLayout* row)
{
    auto* button = new platform::ui::Button;
    button->setTitle(title);
    button->setAction(action);
    button->setTarget(target);
    button->setFocusPolicy(Qt::NoFocus);
    // As wide as its title: the room left goes to the gap between the two groups. The
    // style's own hint widens every short title to a minimum push-button width, which
    // left the header too narrow for "Record Window".
    QStyleOptionButton option;
    option.initFrom(button);
    const int margins = 2 * (button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button)
                                + button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button));
    button->setFixedWidth(button->fontMetrics().size(Qt::TextShowMnemonic, title).width() + margins);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(button);
    return button;
}

}

void LibraryViewController::loadView()
{
    // The library's interface: the shell, with the four buttons in its side bar.
    auto parts = makeLibraryView();
    auto* row = new QHBoxLayout(parts.headerView);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    selectAreaButton = headerButton(QStringLiteral("Record Area"), QStringLiteral("makeSelection:"), this, row);
    selectWindowButton = headerButton(QStringLiteral("Record Window"), QStringLiteral("makeSelection:"), this, row);
    row->addStretch(1);
    auto* import = headerButton(QStringLiteral("Import"), QStringLiteral("toggleImport:"), this, row);
    import->setButtonType(platform::ui::ButtonType::toggle);
    importButton = import;
    menuButton = headerButton(QStringLiteral("⋯"), QStringLiteral("showMenu:"), this, row);
    importPanelView = parts.importPanelView;
    announcementPanelView = parts.announcementPanelView;
    parts.view->setMinimumSize(360, 420);
    setView(parts.view);

    importPanelViewController = ImportPanelViewController::make(importPanelView.data());
    announcementPanelViewController = AnnouncementPanelViewController::make(announcementPanelView.data());
    listMenu = object<StatusBarMenu>(Nib(Nib::Name::statusBarMenu));
    if (!listMenu)
        sturdel::fatal("The nib status-bar-menu holds no StatusBarMenu.");
    listMenu->setSimplified(true);
}

void LibraryViewController::viewDidLoad()
{
    setModel(BoundLibraryViewModel::make());
}

platform::reactive::DisposablePtr LibraryViewController::bind(const std::shared_ptr<LibraryViewModel>& model)
{
    auto composite = platform::reactive::CompositeDisposable::make();
    std::weak_ptr<platform::ui::ViewController> weakSelf = weak_from_this();
    composite->add(bindle::start(model->reactiveState()->producer(), bindle::ObservationMode::ui, [weakSelf, this](const LibraryViewModel::State&) {
        if (auto self = weakSelf.lock())
            update();
    }));
    return composite;
}

void LibraryViewController::viewWillAppear()
{
    update();
    Cast(*this).view()->layoutSubtreeIfNeeded();
}

void LibraryViewController::viewDidDisappear()
{
    if (!isViewLoaded())
        return;
    auto* window = view()->window();
    if (!window || window == view())
        return;
    if (auto* platformWindow = qobject_cast<platform::ui::Window*>(window)) {
        platformWindow->makeFirstResponder(nullptr);
        return;
    }
    if (auto* focus = window->focusWidget())
        focus->clearFocus();
}

void LibraryViewController::update()
{
    auto held = model();
    std::optional<LibraryViewModel::State> state;
    if (held)
        state = held->state();
    auto* instruction = instructionView(state == LibraryViewModel::State::instruction);
    auto* table = tableView(true);
    if (instruction)
        instruction->setHidden(state != LibraryViewModel::State::instruction);
    if (table)
        table->setHidden(state != LibraryViewModel::State::table);
    if (auto* button = qobject_cast<platform::ui::Button*>(importButton.data()))
        button->setState(importPanelViewController && importPanelViewController->isOpen() ? platform::ui::ControlState::on : platform::ui::ControlState::off);
}

QWidget* LibraryViewController::instructionView(bool create)
{
    if (create && !instructionViewController) {
        auto controller = construct<LibraryInstructionViewController>();
        auto* content = controller->view();
        auto policy = content->sizePolicy();
        // Content hugging of 250, the platform's low priority: free to grow sideways.
        policy.setHorizontalPolicy(QSizePolicy::Expanding);
        content->setSizePolicy(policy);
        Cast(*this).view()->setInstructionView(content);
        instructionViewController = std::move(controller);
    }
    return instructionViewController ? instructionViewController->view() : nullptr;
}

QWidget* LibraryViewController::tableView(bool create)
{
    if (create && !tableViewController) {
        auto controller = platform::ui::Storyboard::named(LibraryStoryboardController::storyboardName())
                              ->instantiateControllerAs<LibraryTableViewController>(QStringLiteral("LibraryTableViewController"));
        if (!controller)
            sturdel::fatal("The library storyboard holds no LibraryTableViewController.");
        auto* content = controller->view();
        auto policy = content->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Expanding);
        content->setSizePolicy(policy);
        if (auto* scroll = qobject_cast<platform::ui::TableView*>(content))
            Cast(*this).view()->setScrollView(scroll);
        tableViewController = std::move(controller);
    }
    return tableViewController ? tableViewController->view() : nullptr;
}

void LibraryViewController::closeContainer()
{
    if (!isViewLoaded())
        return;
    auto* window = view()->window();
    if (!window || window == view())
        return;
    // The popover's own close, so its close notifications go out.
    if (auto* popover = qobject_cast<platform::ui::Popover*>(window))
        popover->close();
    else if (auto* platformWindow = qobject_cast<platform::ui::Window*>(window))
        platformWindow->close();
    else
        window->close();
}

void LibraryViewController::makeSelection(QObject* sender)
{
    auto held = model();
    if (!held || !sender)
        return;
    vistrel::ScreenSelection::Mode mode;
    if (sender == selectAreaButton.data()) {
        internal::PressableCase("selectArea", "Button").log(this);
        mode = vistrel::ScreenSelection::Mode::area;
    } else if (sender == selectWindowButton.data()) {
        internal::PressableCase("selectWindow", "Button").log(this);
        mode = vistrel::ScreenSelection::Mode::window;
    } else {
        return;
    }
    std::weak_ptr<platform::ui::ViewController> weakSelf = weak_from_this();
    auto start = [weakSelf, held, mode, this] {
        if (auto self = weakSelf.lock())
            closeContainer();
        held->makeSelection(mode);
    };
    if (!held->needsSelectionShortcutTooltip()) {
        start();
        return;
    }
    // The selection starts only once the tip has gone.
    auto tip = construct<SelectionShortcutTooltipViewController>();
    m_tipHarkline = bindle::autodispose(bindle::observe(tip->popoverDidCloseSignal(), bindle::ObservationMode::ui, [start](const platform::reactive::Unit&) { start(); }));
    auto* anchor = qobject_cast<QWidget*>(sender);
    present(tip, platform::ui::PopoverPresentation { anchor->rect(), anchor, platform::ui::RectEdge::minY, platform::ui::PopoverBehavior::transient });
}

void LibraryViewController::toggleImport(QObject*)
{
    if (importPanelViewController)
        importPanelViewController->toggle();
}

void LibraryViewController::showMenu(QObject* sender)
{
    internal::PressableCase("menu", "Button").log(this);
    auto* button = qobject_cast<QWidget*>(sender);
    if (!button || !listMenu)
        return;
    // The corner opposite the frame's origin, in the superview: the bottom-right in our
    // flipped views.
    auto frame = button->geometry();
    listMenu->popUp(frame.topLeft() + QPoint(frame.width(), frame.height()), button->parentWidget());
}

// ---- LibraryWindowController ----

void LibraryWindowController::windowDidLoad()
{
    setWindowFrameAutosaveName(QStringLiteral("LibraryWindow"));
    auto held = window();
    if (!held)
        return;
    held->setLevel(platform::ui::WindowLevel::floating);
    held->setCollectionBehavior(platform::ui::collectionBehavior::canJoinAllSpaces | platform::ui::collectionBehavior::fullScreenAuxiliary);
}

namespace {

std::shared_ptr<QObject> makeLibraryWindow(platform::ui::Storyboard& storyboard)
{
    using namespace platform::ui::styleMask;
    auto content = storyboard.instantiateControllerAs<LibraryViewController>(QStringLiteral("LibraryViewController"));
    auto controller = platform::ui::WindowController::make<LibraryWindowController>();
    auto window = platform::ui::Window::make<LibraryWindow>(QRect(0, 0, 380, 520), titled | closable | miniaturizable | resizable);
    window->setTitle(QStringLiteral("Library"));
    window->setContentViewController(content);
    controller->setWindow(std::move(window));
    return controller;
}

}

void addLibraryControllerScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene(QStringLiteral("LibraryViewController"), [](platform::ui::Storyboard&) { return platform::ui::ViewController::make<LibraryViewController>(); });
    storyboard.addScene(QStringLiteral("LibraryWindowController"), makeLibraryWindow);
    addLibraryInstructionScenes(storyboard);
}

}
