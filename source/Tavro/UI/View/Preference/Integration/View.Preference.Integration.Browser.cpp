#include "Tavro/UI/View/Preference/Integration/View.Preference.Integration.Browser.hpp"

#include "Tavro/UI/View/Preference/Integration/View.Preference.Integration.Instruction.hpp"

#include "Bindle/Controls.hpp"
#include "Integration/Operation/Browse/BrowseOperation.hpp"
#include "Internal/Log/Logger.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/UI/Alert.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tavro {

IntegrationBrowserViewController::IntegrationBrowserViewController()
{
    addAction(QStringLiteral("handleBrowserAction:"), [this](QObject* sender) { handleBrowserAction(sender); });
    // The select button's own action: the sheet closes on the next turn, once the
    // button's action sends (and didBrowse with them) are over.
    addAction(QStringLiteral("selectFolder:"), [this](QObject*) {
        std::weak_ptr<platform::ui::ViewController> weak = weak_from_this();
        platform::foundation::MainQueue::async([weak] {
            if (auto self = weak.lock())
                self->dismissController(self.get());
        });
    });
    addAction(QStringLiteral("cancelBrowsing:"), [this](QObject*) { dismissController(this); });
}

std::shared_ptr<IntegrationBrowserViewController> IntegrationBrowserViewController::construct(std::shared_ptr<persist::Integration> integration)
{
    auto controller = tavro::construct<IntegrationBrowserViewController>();
    controller->setIntegration(std::move(integration));
    return controller;
}

const integration::Folder::Handle& IntegrationBrowserViewController::folder()
{
    if (!m_folder)
        m_folder = integration::Folder::make();
    return m_folder;
}

void IntegrationBrowserViewController::setOperations(Operations operations)
{
    m_operations = std::move(operations);
    update();
}

IntegrationBrowserViewController::FolderSignal IntegrationBrowserViewController::didBrowse()
{
    std::weak_ptr<platform::ui::ViewController> weak = weak_from_this();
    return bindle::didSendAction(selectButton.need()).filterMap([weak](const platform::reactive::Unit&) -> std::optional<integration::Folder::Handle> {
        auto self = std::static_pointer_cast<IntegrationBrowserViewController>(weak.lock());
        if (!self)
            return std::nullopt;
        if (auto selected = self->selectedFolder())
            return selected;
        return self->folder();
    });
}

integration::Folder::Handle IntegrationBrowserViewController::selectedFolder()
{
    auto paths = browser->selectionIndexPaths();
    return folderIn(browser->item(paths.empty() ? platform::ui::IndexPath {} : paths.front()));
}

void IntegrationBrowserViewController::prepareBrowserItem(const platform::ui::IndexPath& path)
{
    if (auto folder = folderIn(browser->item(path)))
        prepareBrowserItem(folder);
}

void IntegrationBrowserViewController::prepareBrowserItem(const integration::Folder::Handle& folder)
{
    if (folder->isLoading())
        return;
    auto children = folder->children();
    if (folder->isLoaded() && std::all_of(children.begin(), children.end(), [](const auto& child) { return child->isLoaded(); }))
        return;
    auto service = m_integration ? m_integration->service() : std::nullopt;
    if (!service) {
        internal::Logger::defaultInstance()->logWarning([] { return std::string("Cannot list the folders of an account without a service."); });
        return;
    }
    std::weak_ptr<platform::ui::ViewController> weak = weak_from_this();
    // The node itself, weakly: a handle's own count ends with the handle, the node
    // lives as long as its tree.
    std::weak_ptr<integration::Folder> listed = folder->shared_from_this();
    auto operation = folder->load(0, m_integration->credential(), *service, [weak, listed](const std::shared_ptr<const sturdel::Error>& error) {
        auto self = std::static_pointer_cast<IntegrationBrowserViewController>(weak.lock());
        auto folder = listed.lock();
        if (self && folder)
            self->listingEnded(folder->handle(), error);
    });
    auto operations = m_operations;
    operations.push_back(operation);
    setOperations(std::move(operations));
}

void IntegrationBrowserViewController::listingEnded(const integration::Folder::Handle& folder, const std::shared_ptr<const sturdel::Error>& error)
{
    auto operation = folder->operation();
    auto* window = qobject_cast<platform::ui::Window*>(browser->window());
    bool running = std::find(m_operations.begin(), m_operations.end(), operation) != m_operations.end();
    if (!running || !window || !window->isVisible()) {
        // The sheet has gone: nothing to reload, no window for an alert.
        internal::Logger::defaultInstance()->logWarning([&] {
            return "The listing of " + folder->path() + " ended after its browser closed; its result is dropped.";
        });
        return;
    }
    if (!error) {
        int last = browser->lastColumn();
        int selected = browser->selectedColumn();
        if (selected >= 0 && selected <= last)
            browser->reloadColumn(selected);
        if (browser->selectedColumn() != browser->lastColumn())
            browser->reloadColumn(browser->lastColumn());
    } else {
        auto alert = platform::ui::Alert::make();
        alert->setAlertStyle(platform::ui::Alert::Style::warning);
        alert->setMessageText(QString::fromStdString("Failed to list " + folder->name()));
        auto service = m_integration ? m_integration->service() : std::nullopt;
        std::string text;
        text += "Something went wrong while listing " + (folder->isRoot() ? std::string("the root") : "\"" + folder->path() + "\"") + " folder in "
            + (service ? service->name() : std::string("unknown service")) + " / " + (m_integration ? m_integration->account() : std::string())
            + " account with the following message: \n\n";
        text += error->description() + "\n\n";
        text += "That's all we know. If this keeps happening try re-authorising associated integration of file a bug report.";
        alert->setInformativeText(QString::fromStdString(text));
        std::weak_ptr<platform::ui::ViewController> weak = weak_from_this();
        bool isRoot = folder->isRoot();
        alert->beginSheetModal(window->shared(), [weak, isRoot](platform::ui::ModalResponse) {
            auto self = weak.lock();
            if (self && isRoot)
                self->dismissController(self.get());
        });
    }
    removeOperation(operation);
}

void IntegrationBrowserViewController::removeOperation(const std::shared_ptr<integration::BrowseOperation>& operation)
{
    auto operations = m_operations;
    std::erase(operations, operation);
    setOperations(std::move(operations));
}

void IntegrationBrowserViewController::update()
{
    bool loading = !m_operations.empty();
    selectionLabel->setHidden(loading);
    progressLabel->setHidden(!loading);
    progressIndicator->setHidden(!loading);
    if (progressIndicator->isHidden())
        progressIndicator->stopAnimation(this);
    else
        progressIndicator->startAnimation(this);
    auto selected = selectedFolder();
    selectionLabel->setText(selected ? QString::fromStdString(selected->path()) : QStringLiteral("/"));
}

void IntegrationBrowserViewController::handleBrowserAction(QObject*)
{
    update();
}

std::any IntegrationBrowserViewController::rootItem(platform::ui::Browser&)
{
    return folder();
}

int IntegrationBrowserViewController::numberOfChildren(platform::ui::Browser&, const std::any& item)
{
    auto folder = folderIn(item);
    return folder ? static_cast<int>(folder->children().size()) : 0;
}

std::any IntegrationBrowserViewController::child(platform::ui::Browser&, int index, const std::any& item)
{
    auto folder = folderIn(item);
    if (!folder)
        return {};
    auto children = folder->children();
    if (index < 0 || index >= static_cast<int>(children.size()))
        return {};
    return children[index];
}

bool IntegrationBrowserViewController::isLeaf(platform::ui::Browser&, const std::any& item)
{
    auto folder = folderIn(item);
    return folder && folder->isLoaded() && folder->children().empty();
}

std::any IntegrationBrowserViewController::objectValue(platform::ui::Browser&, const std::any& item)
{
    auto folder = folderIn(item);
    return folder ? QString::fromStdString(folder->name()) : QString();
}

std::set<int> IntegrationBrowserViewController::selectionIndexes(platform::ui::Browser&, const std::set<int>& proposed, int column)
{
    auto path = browser->indexPath(column);
    if (!proposed.empty())
        path.push_back(*proposed.begin());
    prepareBrowserItem(path);
    return proposed;
}

integration::Folder::Handle IntegrationBrowserViewController::folderIn(const std::any& item)
{
    if (auto* folder = std::any_cast<integration::Folder::Handle>(&item))
        return *folder;
    return nullptr;
}

void IntegrationBrowserViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    browser->setTarget(this);
    browser->setAction(QStringLiteral("handleBrowserAction:"));
    browser->setDelegate(std::shared_ptr<platform::ui::BrowserDelegate>(shared_from_this(), this));
    update();
}

void IntegrationBrowserViewController::viewDidAppear()
{
    ViewController::viewDidAppear();
    prepareBrowserItem(folder());
}

void IntegrationBrowserViewController::viewWillDisappear()
{
    ViewController::viewWillDisappear();
    for (const auto& operation : m_operations)
        operation->cancel();
    setOperations({});
}

namespace {

std::shared_ptr<QObject> makeBrowserSheet()
{
    auto controller = platform::ui::ViewController::make<IntegrationBrowserViewController>();
    // The sheet's window is named after what it asks.
    controller->setTitle(QStringLiteral("Choose Upload Folder"));
    auto* view = new QWidget;
    // A sheet takes its content's size: room for three columns and a dozen rows.
    view->setMinimumSize(600, 340);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto* browser = new platform::ui::Browser;
    layout->addWidget(browser, 1);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    auto* indicator = new ProgressIndicator;
    indicator->setIndicatorStyle(ProgressIndicator::Style::spinning);
    auto* progress = makeIntegrationLabel(QStringLiteral("Loading folders…"));
    auto* selection = makeIntegrationLabel(QStringLiteral("/"));
    auto* cancel = new platform::ui::Button;
    cancel->setTitle(QStringLiteral("Cancel"));
    cancel->setTarget(controller.get());
    cancel->setAction(QStringLiteral("cancelBrowsing:"));
    auto* select = new platform::ui::Button;
    select->setTitle(QStringLiteral("Select"));
    select->setDefault(true);
    select->setTarget(controller.get());
    select->setAction(QStringLiteral("selectFolder:"));
    bar->addWidget(indicator);
    bar->addWidget(progress, 1);
    bar->addWidget(selection, 1);
    bar->addWidget(cancel);
    bar->addWidget(select);
    layout->addLayout(bar);
    controller->browser.connect(browser);
    controller->progressIndicator.connect(indicator);
    controller->progressLabel.connect(progress);
    controller->selectButton.connect(select);
    controller->selectionLabel.connect(selection);
    controller->setView(view);
    return controller;
}

}

void addIntegrationBrowserScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene(QStringLiteral("IntegrationBrowserViewController"), [](platform::ui::Storyboard&) { return makeBrowserSheet(); });
}

}
