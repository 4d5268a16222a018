#include "Tavro/UI/View/Preference/View.Preference.Integration.hpp"

#include "Tavro/Accessory/Factory/IntegrationImageFactory.hpp"
#include "Tavro/UI/View/Preference/Integration/View.Preference.Integration.Detail.hpp"
#include "Tavro/UI/View/Preference/Integration/View.Preference.Integration.Instruction.hpp"
#include "Tavro/UI/View/Preference/Integration/View.Preference.Integration.Service.hpp"
#include "Tavro/UI/View/Preference/View.Preference.hpp"

#include "Bindle/Controls.hpp"
#include "Bindle/Observe.hpp"
#include "Integration/Integration/OAuthIntegration.hpp"
#include "Internal/Log/Logger.hpp"
#include "Media/ErrorText.hpp"
#include "Persist/Model/DataStack.hpp"
#include "Platform/Store/DataStack.hpp"
#include "Platform/Store/Fetch.hpp"
#include "Platform/Store/StoreError.hpp"
#include "Platform/Store/Transaction.hpp"
#include "Platform/UI/Alert.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/PopoverPresentation.hpp"
#include "Platform/UI/Storyboard.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace tavro {

namespace {

using Integration = persist::Integration;

std::shared_ptr<Integration> integrationIn(const std::any& value)
{
    if (auto* held = std::any_cast<std::shared_ptr<Integration>>(&value))
        return *held;
    return nullptr;
}

// The list observer as the table's data source: one row per account, the account as
// the row's object value.
class IntegrationTableDataSource final : public platform::ui::TableViewDataSource {
public:
    explicit IntegrationTableDataSource(std::weak_ptr<IntegrationPreferenceViewController::DataSource> list) : m_list(std::move(list)) { }

    std::optional<int> numberOfRows(platform::ui::TableView&) override
    {
        auto list = m_list.lock();
        return list ? static_cast<int>(list->numberOfRows()) : 0;
    }

    std::optional<platform::ui::ObjectValue> objectValue(platform::ui::TableView&, const platform::ui::TableColumn*, int row) override
    {
        auto list = m_list.lock();
        if (!list || row < 0 || static_cast<std::size_t>(row) >= list->numberOfRows())
            return std::nullopt;
        return platform::ui::ObjectValue::make(list->objectValue(static_cast<std::size_t>(row)));
    }

private:
    std::weak_ptr<IntegrationPreferenceViewController::DataSource> m_list;
};

}

IntegrationPreferenceTableCellView::IntegrationPreferenceTableCellView(QWidget* parent) : platform::ui::TableCellView(parent) { }

void IntegrationPreferenceTableCellView::setObjectValue(std::any value)
{
    platform::ui::TableCellView::setObjectValue(value);
    auto integration = integrationIn(value);
    auto service = integration ? integration->service() : std::nullopt;
    if (accountTextField)
        accountTextField->setText(integration ? QString::fromStdString(integration->account()) : QString());
    if (nameTextField) {
        auto name = integration ? integration->name() : std::nullopt;
        if (name && !name->empty())
            nameTextField->setText(QString::fromStdString(*name));
        else
            nameTextField->setText(service ? QString::fromStdString(service->name()) : QString());
    }
    if (serviceImageView) {
        auto image = IntegrationImageFactory::make(service, IntegrationImageFactory::Style::color).construct();
        serviceImageView->setPixmap(image ? image->icon().pixmap(image->size().toSize()) : QPixmap());
    }
}

void IntegrationPreferenceTableCellView::setBackgroundStyle(platform::ui::BackgroundStyle style)
{
    platform::ui::TableCellView::setBackgroundStyle(style);
    update();
}

bool IntegrationPreferenceTableCellView::isHighlighted() const
{
    auto* window = this->window();
    bool isKey = window != this && window->isVisible() && window->isActiveWindow();
    return backgroundStyle() == platform::ui::BackgroundStyle::emphasized && isKey;
}

void IntegrationPreferenceTableCellView::update()
{
    using platform::ui::SystemColor;
    auto appearance = platform::ui::effectiveAppearance(this);
    bool highlighted = isHighlighted();
    if (nameTextField)
        nameTextField->setTextColor(platform::ui::systemColor(highlighted ? SystemColor::alternateSelectedControlText : SystemColor::label, appearance));
    if (accountTextField)
        accountTextField->setTextColor(
            platform::ui::systemColor(highlighted ? SystemColor::alternateSelectedControlText : SystemColor::secondaryLabel, appearance));
}

bool IntegrationPreferenceTableCellView::event(QEvent* event)
{
    bool handled = platform::ui::TableCellView::event(event);
    // The cell reaches its window by a new parent, or by its window being made.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        update();
    return handled;
}

IntegrationPreferenceViewController::IntegrationPreferenceViewController()
{
    addAction(QStringLiteral("add:"), [this](QObject* sender) { add(sender); });
    addAction(QStringLiteral("remove:"), [this](QObject* sender) { remove(sender); });
}

const std::shared_ptr<IntegrationPreferenceViewController::DataSource>& IntegrationPreferenceViewController::integrationTableDataSource()
{
    // Without a library store (a preference window shown on its own) there is no
    // list, and the pane lists nothing rather than stopping the program.
    if (!m_integrationTableDataSource && platform::store::DataStack::defaultStack())
        m_integrationTableDataSource = DataSource::make(platform::store::From<Integration>().orderBy(platform::store::OrderBy::descending("date")));
    return m_integrationTableDataSource;
}

const std::shared_ptr<IntegrationServiceSelectionViewController>& IntegrationPreferenceViewController::integrationServiceSelectionController()
{
    if (!m_integrationServiceSelectionController)
        m_integrationServiceSelectionController = construct<IntegrationServiceSelectionViewController>();
    return m_integrationServiceSelectionController;
}

const std::shared_ptr<IntegrationDetailController>& IntegrationPreferenceViewController::integrationController()
{
    if (!m_integrationController)
        m_integrationController = IntegrationDetailController::make(&presenterView.need());
    return m_integrationController;
}

void IntegrationPreferenceViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    if (isWrapped(*this))
        return;
    auto& table = integrationTableView.need();
    m_tableDataSource = std::make_shared<IntegrationTableDataSource>(integrationTableDataSource());
    table.setDataSource(m_tableDataSource);
    auto self = std::static_pointer_cast<IntegrationPreferenceViewController>(shared_from_this());
    using Pane = IntegrationPreferenceViewController;
    using bindle::ObservationMode;
    if (const auto& list = integrationTableDataSource()) {
        bindle::observe(list->didChange(), ObservationMode::ui, self, [](Pane& pane) {
            if (auto* shown = pane.integrationTableView.get())
                shown->reloadData();
        });
    }
    bindle::observe(bindle::didSendAction(table), ObservationMode::ui, self, [](Pane& pane) { pane.update(); });
    bindle::observe(didReloadData(table), ObservationMode::ui, self, [](Pane& pane) {
        // A new account the list did not hold at its store's success is selected now.
        if (auto pending = pane.m_pendingSelection; pending && pane.select(pending))
            pane.m_pendingSelection = nullptr;
        pane.update();
    });
    bindle::observe(selectedCellViewProperty(table)->signal(), ObservationMode::ui, self, [](Pane& pane, platform::ui::TableCellView* cell) {
        pane.integrationController()->view(cell ? integrationIn(cell->objectValue()) : nullptr);
    });
    bindle::observe(integrationServiceSelectionController()->didSelect(), ObservationMode::ui, self,
        [](Pane& pane, const integration::Service& service) { pane.authorise(service); });
    bindle::observe(integrationController()->instructionController->didSelect(), ObservationMode::ui, self,
        [](Pane& pane, const integration::Service& service) { pane.authorise(service); });
    update();
}

void IntegrationPreferenceViewController::update()
{
    bool selected = integrationTableView.need().selectedCellView() != nullptr;
    if (!selected)
        integrationController()->instruct();
    removeIntegrationButton.need().setEnabled(selected);
    // With no service configured the picker would be empty: nothing to add.
    addIntegrationButton.need().setEnabled(!IntegrationInstructionViewController::offeredServices().empty());
}

void IntegrationPreferenceViewController::add(QObject* sender)
{
    const auto& picker = integrationServiceSelectionController();
    auto presented = presentedViewControllers();
    if (std::find(presented.begin(), presented.end(), picker) != presented.end()) {
        dismiss(picker);
        return;
    }
    auto* anchor = qobject_cast<QWidget*>(sender);
    if (!anchor)
        anchor = addIntegrationButton.get();
    present(picker, platform::ui::PopoverPresentation {
        .rect = QRect(), .view = anchor, .edge = platform::ui::RectEdge::minY, .behavior = platform::ui::PopoverBehavior::semitransient });
}

void IntegrationPreferenceViewController::remove(QObject*)
{
    auto* cell = integrationTableView.need().selectedCellView();
    auto integration = cell ? integrationIn(cell->objectValue()) : nullptr;
    auto stack = platform::store::DataStack::defaultStack();
    if (!stack)
        return;
    std::weak_ptr<platform::ui::ViewController> weak = weak_from_this();
    stack->performAsynchronous(
        [integration](platform::store::Transaction& transaction) {
            if (!integration)
                return;
            if (auto copy = transaction.edit(integration))
                transaction.deleteObject(copy);
        },
        [weak](std::exception_ptr error) {
            if (error) {
                internal::Logger::defaultInstance()->logError("Failed to delete integration with error: " + media::describeError(error));
                return;
            }
            if (auto self = std::static_pointer_cast<IntegrationPreferenceViewController>(weak.lock()))
                self->integrationController()->reset();
        });
}

void IntegrationPreferenceViewController::authorise(integration::Service service)
{
    // An earlier sign-in left open in the browser must not add an account later: its
    // listener closes and its outcome is no longer heard.
    if (m_authorisation)
        m_authorisation->dispose();
    if (oauth)
        oauth->cancel();
    auto client = integration::OAuth::make(service.integration().configure(), integration::Clock::now, browserOpener);
    auto self = std::static_pointer_cast<IntegrationPreferenceViewController>(shared_from_this());
    std::weak_ptr<platform::ui::ViewController> weak = self;
    // Only credentials: a failed or cancelled sign-in ends quietly.
    m_authorisation = bindle::observe(client->authorised(), bindle::ObservationMode::ui, self,
        [service, weak](IntegrationPreferenceViewController&, const integration::Credential& credential) {
            service.integration().detail(credential, [service, credential, weak](const integration::OAuthIntegration::DetailResult& result) {
                if (auto* failure = result.error()) {
                    internal::Logger::defaultInstance()->logError("Failed to authorise integration with error: " + failure->description());
                    return;
                }
                if (auto self = std::static_pointer_cast<IntegrationPreferenceViewController>(weak.lock()))
                    self->add(service, credential, *result.value());
            });
        });
    client->authorise();
    oauth = std::move(client);
}

void IntegrationPreferenceViewController::add(integration::Service service, const integration::Credential& credential, const std::string& email)
{
    auto stack = platform::store::DataStack::defaultStack();
    std::weak_ptr<platform::ui::ViewController> weak = weak_from_this();
    // The record and its secret are made in one transaction: a secret that cannot be
    // stored rolls the record back, so nothing half-stored remains.
    auto failed = [weak, service, credential, email](std::exception_ptr error) {
        internal::Logger::defaultInstance()->logError("Failed to create integration with error: " + media::describeError(error));
        if (auto self = std::static_pointer_cast<IntegrationPreferenceViewController>(weak.lock()))
            self->tellAddingFailed(service, credential, email, error);
    };
    if (!stack) {
        failed(std::make_exception_ptr(persist::ModelError(persist::ModelError::Kind::cannotCreate)));
        return;
    }
    persist::DataStack::create<Integration>(
        *stack,
        [service, credential, email](platform::store::Transaction& transaction) {
            auto made = transaction.create<Integration>();
            made->setAccount(email);
            made->setCredential(credential);
            made->setService(service);
            made->setDate(std::chrono::system_clock::now());
            made->setFolder(integration::Folder::make());
            return made;
        },
        [weak](std::shared_ptr<Integration> integration) {
            if (auto self = std::static_pointer_cast<IntegrationPreferenceViewController>(weak.lock()))
                self->browse(integration);
        },
        failed);
}

void IntegrationPreferenceViewController::tellAddingFailed(
    integration::Service service, const integration::Credential& credential, const std::string& email, std::exception_ptr error)
{
    auto* window = hostWindow();
    if (!window)
        return;
    std::string cause;
    try {
        std::rethrow_exception(error);
    } catch (const platform::store::StoreError& failure) {
        cause = failure.kind() == platform::store::StoreError::Kind::keyring ? "The keyring did not answer: " + failure.message() + "."
                                                                               : "The account could not be saved: " + failure.description();
    } catch (...) {
        cause = "The account could not be saved: " + media::describeError(error);
    }
    auto alert = platform::ui::Alert::make();
    alert->setAlertStyle(platform::ui::Alert::Style::warning);
    alert->setMessageText(QString::fromStdString("The " + service.name() + " account " + email + " was not added"));
    alert->setInformativeText(QString::fromStdString(cause + "\n\nThe sign-in succeeded; try again once the keyring is unlocked."));
    alert->addButton(QStringLiteral("Try Again"));
    alert->addButton(QStringLiteral("Cancel"));
    std::weak_ptr<platform::ui::ViewController> weak = weak_from_this();
    alert->beginSheetModal(window->shared(), [weak, service, credential, email](platform::ui::ModalResponse response) {
        auto self = std::static_pointer_cast<IntegrationPreferenceViewController>(weak.lock());
        if (self && response == platform::ui::Alert::firstButtonReturn)
            self->add(service, credential, email);
    });
}

bool IntegrationPreferenceViewController::select(const std::shared_ptr<Integration>& integration)
{
    const auto& list = integrationTableDataSource();
    if (!list)
        return false;
    auto objects = list->objects();
    auto found = std::find(objects.begin(), objects.end(), integration);
    auto& table = integrationTableView.need();
    if (found == objects.end() || std::distance(objects.begin(), found) >= table.numberOfRows())
        return false;
    int row = static_cast<int>(std::distance(objects.begin(), found));
    table.scrollRowToVisible(row);
    table.selectRowIndexes({ row }, false);
    table.sendAction(QString(), nullptr);
    return true;
}

void IntegrationPreferenceViewController::browse(const std::shared_ptr<Integration>& integration)
{
    m_pendingSelection = select(integration) ? nullptr : integration;
    auto service = integration->service();
    if (service && service->isBrowsable())
        integrationController()->browse(integration);
}

namespace {

// Makes the rows' cells: the icon, then the name above the account text.
class IntegrationCellMaker final : public platform::ui::TableViewDelegate {
public:
    QWidget* viewFor(platform::ui::TableView&, const platform::ui::TableColumn&, int) override
    {
        auto* cell = new IntegrationPreferenceTableCellView;
        auto* layout = new QHBoxLayout(cell);
        layout->setContentsMargins(6, 4, 6, 4);
        layout->setSpacing(8);
        auto* image = new QLabel;
        image->setFixedSize(24, 24);
        image->setScaledContents(true);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* name = makeIntegrationLabel();
        auto* account = makeIntegrationLabel();
        auto font = account->font();
        font.setPointSizeF(font.pointSizeF() * 0.9);
        account->setFont(font);
        for (auto* text : { name, account }) {
            text->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(text);
        }
        layout->addWidget(image);
        layout->addLayout(texts, 1);
        cell->serviceImageView.connect(image);
        cell->nameTextField.connect(name);
        cell->accountTextField.connect(account);
        return cell;
    }
};

std::shared_ptr<QObject> makePane()
{
    auto controller = platform::ui::ViewController::make<IntegrationPreferenceViewController>();
    auto* view = new QWidget;
    view->setMinimumSize(600, 360);
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto* side = new QVBoxLayout;
    side->setSpacing(6);
    auto* table = new TableView;
    table->addTableColumn({ QStringLiteral("integration"), 200, 100 });
    table->setRowHeight(44);
    table->setAllowsEmptySelection(true);
    table->setFixedWidth(220);
    side->addWidget(table, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    auto* addButton = new platform::ui::Button;
    addButton->setTitle(QStringLiteral("+"));
    addButton->setTarget(controller.get());
    addButton->setAction(QStringLiteral("add:"));
    auto* removeButton = new platform::ui::Button;
    removeButton->setTitle(QStringLiteral("−"));
    removeButton->setTarget(controller.get());
    removeButton->setAction(QStringLiteral("remove:"));
    buttons->addWidget(addButton);
    buttons->addWidget(removeButton);
    buttons->addStretch(1);
    side->addLayout(buttons);
    layout->addLayout(side);
    auto* presenter = new PresenterView;
    layout->addWidget(presenter, 1);
    controller->cellMaker = std::make_shared<IntegrationCellMaker>();
    table->setDelegate(controller->cellMaker);
    controller->presenterView.connect(presenter);
    controller->integrationTableView.connect(table);
    controller->addIntegrationButton.connect(addButton);
    controller->removeIntegrationButton.connect(removeButton);
    controller->setView(view);
    return controller;
}

}

void addIntegrationPreferenceScene(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene(QStringLiteral("IntegrationPreferenceViewController"), [](platform::ui::Storyboard&) { return makePane(); });
}

}
