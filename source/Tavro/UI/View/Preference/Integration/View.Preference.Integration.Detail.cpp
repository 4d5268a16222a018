#include "Tavro/UI/View/Preference/Integration/View.Preference.Integration.Detail.hpp"

#include "Tavro/Accessory/Factory/IntegrationImageFactory.hpp"
#include "Tavro/Tavro/Tavro.Cast.hpp"
#include "Tavro/UI/View/Preference/Integration/View.Preference.Integration.Browser.hpp"
#include "Tavro/UI/View/Preference/Integration/View.Preference.Integration.Instruction.hpp"

#include "Bindle/Controls.hpp"
#include "Bindle/Observe.hpp"
#include "Internal/Log/Logger.hpp"
#include "Media/ErrorText.hpp"
#include "Persist/Model/ModelError.hpp"
#include "Platform/Foundation/DateFormatter.hpp"
#include "Platform/Store/DataStack.hpp"
#include "Platform/Store/Transaction.hpp"
#include "Platform/UI/Storyboard.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tavro {

namespace {

using Integration = persist::Integration;

// Shows `text` whole: the field is at least as wide as its text, so the page (and the
// pane around it) widens for a long address or date, and the text is its tooltip as
// well. An editable field grows to what it was given and scrolls what is typed.
void show(platform::ui::TextField& field, const QString& text)
{
    field.setText(text);
    field.setCursorPosition(0);
    field.setToolTip(text);
    // The line edit's frame and margins as its size hint counts them around its
    // seventeen characters of room, then the text's own width and a caret's.
    auto const metrics = field.fontMetrics();
    int const chrome = std::max(field.sizeHint().width() - metrics.horizontalAdvance(QLatin1Char('x')) * 17, 4);
    field.setMinimumWidth(text.isEmpty() ? 0 : metrics.horizontalAdvance(text) + chrome + 2);
}

void logUpdateFailure(const std::exception_ptr& error)
{
    internal::Logger::defaultInstance()->logError("Failed to update integration with error: " + media::describeError(error));
}

// Runs `change` on the transaction's copy of `integration`; without a copy (the
// account is gone) the transaction fails with cannotEdit.
void editIntegration(const std::shared_ptr<Integration>& integration, std::function<void(Integration&)> change,
    std::function<void(std::exception_ptr)> completion)
{
    auto stack = platform::store::DataStack::defaultStack();
    if (!stack) {
        completion(std::make_exception_ptr(persist::ModelError(persist::ModelError::Kind::cannotEdit)));
        return;
    }
    stack->performAsynchronous(
        [integration, change = std::move(change)](platform::store::Transaction& transaction) {
            auto copy = transaction.edit(integration);
            if (!copy)
                throw persist::ModelError(persist::ModelError::Kind::cannotEdit);
            change(*copy);
        },
        std::move(completion));
}

// The page's account at each action of `button`, the page held weakly.
template<class Page>
AbstractIntegrationDetailViewController::IntegrationSignal accountAtEachSend(Page& page, platform::ui::Button& button)
{
    std::weak_ptr<platform::ui::ViewController> weak = page.weak_from_this();
    return bindle::didSendAction(button).filterMap([weak](const platform::reactive::Unit&) -> std::optional<std::shared_ptr<Integration>> {
        auto self = std::static_pointer_cast<Page>(weak.lock());
        auto account = self ? cast(*self).object() : nullptr;
        if (!account)
            return std::nullopt;
        return account;
    });
}

}

void AbstractIntegrationDetailViewController::setRepresentedObject(std::any object)
{
    ViewController::setRepresentedObject(std::move(object));
    update();
}

void AbstractIntegrationDetailViewController::update()
{
    auto integration = cast(*this).object();
    auto service = integration ? integration->service() : std::nullopt;
    auto serviceName = service ? QString::fromStdString(service->name()) : QString();
    show(accountTextField.need(), integration ? QString::fromStdString(integration->account()) : QString());
    QString date;
    if (integration) {
        auto formatter = platform::foundation::DateFormatter::make(platform::foundation::DateFormatter::Style::longStyle,
            platform::foundation::DateFormatter::Style::shortStyle);
        date = QString::fromStdString(formatter->string(integration->date()));
    }
    show(dateTextField.need(), date);
    show(folderTextField.need(), integration ? QString::fromStdString(integration->folder()->path()) : QString());
    auto& name = nameTextField.need();
    name.setPlaceholderString(serviceName);
    auto stored = integration ? integration->name() : std::nullopt;
    if ((stored && !stored->empty()) || name.isEditable())
        show(name, stored ? QString::fromStdString(*stored) : QString());
    else
        show(name, serviceName);
    auto image = IntegrationImageFactory::make(service, IntegrationImageFactory::Style::color).construct();
    serviceImageView.need().setPixmap(image ? image->icon().pixmap(image->size().toSize()) : QPixmap());
}

IntegrationDetailViewController::IntegrationDetailViewController()
{
    addAction(QStringLiteral("handleChangeFolderButtonAction:"), [this](QObject* sender) { handleChangeFolderButtonAction(sender); });
}

void IntegrationDetailViewController::update()
{
    AbstractIntegrationDetailViewController::update();
    auto integration = cast(*this).object();
    auto service = integration ? integration->service() : std::nullopt;
    browseButton.need().setEnabled(service && service->isBrowsable());
}

void IntegrationDetailViewController::browse()
{
    auto integration = cast(*this).object();
    if (!integration)
        return;
    auto browser = IntegrationBrowserViewController::construct(integration);
    auto self = std::static_pointer_cast<IntegrationDetailViewController>(shared_from_this());
    bindle::observe(browser->didBrowse(), bindle::ObservationMode::ui, self,
        [](IntegrationDetailViewController& page, const integration::Folder::Handle& folder) { page.update(folder); });
    present(browser, platform::ui::PresentationStyle::sheet);
}

void IntegrationDetailViewController::handleChangeFolderButtonAction(QObject*)
{
    browse();
}

void IntegrationDetailViewController::update(const integration::Folder::Handle& folder)
{
    auto integration = cast(*this).object();
    if (!integration)
        return;
    std::weak_ptr<platform::ui::ViewController> weak = weak_from_this();
    editIntegration(
        integration, [folder](Integration& copy) { copy.setFolder(folder); },
        [weak](std::exception_ptr error) {
            if (error) {
                logUpdateFailure(error);
                return;
            }
            if (auto self = std::static_pointer_cast<IntegrationDetailViewController>(weak.lock()))
                self->update();
        });
}

IntegrationDetailViewController::IntegrationSignal IntegrationDetailViewController::wasViewed()
{
    return accountAtEachSend(*this, editButton.need());
}

IntegrationDetailFormController::IntegrationDetailFormController()
{
    addAction(QStringLiteral("handleSaveButtonAction:"), [this](QObject* sender) { handleSaveButtonAction(sender); });
}

void IntegrationDetailFormController::handleSaveButtonAction(QObject*)
{
    auto text = nameTextField.need().text();
    std::optional<std::string> name;
    if (!text.isEmpty())
        name = text.toStdString();
    auto integration = cast(*this).object();
    if (!integration)
        return;
    // The account shown belongs to the main context, which only the store changes:
    // the pages show the new name once the store has committed it, and never a name
    // the store does not hold.
    std::weak_ptr<platform::ui::ViewController> weak = weak_from_this();
    auto saved = m_didSave.input;
    editIntegration(
        integration, [name](Integration& copy) { copy.setName(name); },
        [weak, saved, integration](std::exception_ptr error) {
            if (error)
                logUpdateFailure(error);
            if (auto self = std::static_pointer_cast<IntegrationDetailFormController>(weak.lock()))
                self->AbstractIntegrationDetailViewController::update();
            saved.send(integration);
        });
}

IntegrationDetailFormController::IntegrationSignal IntegrationDetailFormController::wasEdited()
{
    return IntegrationSignal::merge(accountAtEachSend(*this, cancelButton.need()), accountAtEachSend(*this, saveButton.need()));
}

QString IntegrationDetailController::rawValue(State state)
{
    switch (state) {
    case State::instruct:
        return QStringLiteral("instruct");
    case State::edit:
        return QStringLiteral("edit");
    case State::view:
        return QStringLiteral("view");
    }
    return {};
}

IntegrationDetailController::IntegrationDetailController(PresenterView* presenter)
    : presenter(presenter), instructionController(construct<IntegrationInstructionViewController>()),
      formController(construct<IntegrationDetailFormController>()), viewController(construct<IntegrationDetailViewController>())
{
}

std::shared_ptr<IntegrationDetailController> IntegrationDetailController::make(PresenterView* presenter)
{
    std::shared_ptr<IntegrationDetailController> controller(new IntegrationDetailController(presenter));
    controller->subscribe();
    return controller;
}

void IntegrationDetailController::subscribe()
{
    auto self = shared_from_this();
    bindle::observe(formController->wasEdited(), bindle::ObservationMode::ui, self,
        [](IntegrationDetailController& coordinator, const std::shared_ptr<persist::Integration>& integration) { coordinator.view(integration); });
    bindle::observe(viewController->wasViewed(), bindle::ObservationMode::ui, self,
        [](IntegrationDetailController& coordinator, const std::shared_ptr<persist::Integration>& integration) { coordinator.edit(integration); });
    // A name write that ended shows on the page that shows its account.
    bindle::observe(formController->didSave(), bindle::ObservationMode::ui, self,
        [](IntegrationDetailController& coordinator, const std::shared_ptr<persist::Integration>& integration) {
            if (coordinator.m_representedObject == integration && coordinator.m_state != State::instruct)
                coordinator.update();
        });
}

void IntegrationDetailController::instruct()
{
    m_representedObject = nullptr;
    m_state = State::instruct;
    update();
}

void IntegrationDetailController::reset()
{
    instruct();
}

void IntegrationDetailController::view(std::shared_ptr<persist::Integration> integration)
{
    m_state = integration ? State::view : State::instruct;
    m_representedObject = std::move(integration);
    update();
}

void IntegrationDetailController::edit(std::shared_ptr<persist::Integration> integration)
{
    m_state = integration ? State::edit : State::instruct;
    m_representedObject = std::move(integration);
    update();
}

void IntegrationDetailController::browse(std::shared_ptr<persist::Integration> integration)
{
    view(std::move(integration));
    viewController->browse();
}

void IntegrationDetailController::update()
{
    std::shared_ptr<platform::ui::ViewController> page;
    switch (m_state) {
    case State::instruct:
        page = instructionController;
        break;
    case State::edit:
        page = formController;
        break;
    case State::view:
        page = viewController;
        break;
    }
    viewController->setRepresentedObject(page == viewController && m_representedObject ? std::any(m_representedObject) : std::any());
    formController->setRepresentedObject(page == formController && m_representedObject ? std::any(m_representedObject) : std::any());
    if (presenter)
        presenter->setPresent(page);
}

namespace {

// A row of the account pages: a caption at the left, then `field`.
void addRow(QGridLayout& grid, int row, const QString& caption, QWidget* field)
{
    auto* label = makeIntegrationLabel(caption);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid.addWidget(label, row, 0);
    grid.addWidget(field, row, 1);
}

platform::ui::Button* makeButton(const QString& title, QObject* target, const QString& action)
{
    auto* button = new platform::ui::Button;
    button->setTitle(title);
    if (target)
        button->setTarget(dynamic_cast<platform::ui::Responder*>(target));
    button->setAction(action);
    return button;
}

// The layout both account pages share: the icon and the name at the top, then the
// account, the date and the folder; `folderButton` beside the folder, `buttons` at
// the bottom right.
template<class Page>
std::shared_ptr<QObject> makeAccountPage(bool isEditable, const std::function<QWidget*(Page&)>& folderButton,
    const std::function<std::vector<QWidget*>(Page&)>& buttons)
{
    auto controller = platform::ui::ViewController::make<Page>();
    auto* view = new QWidget;
    view->resize(320, 240);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    auto* image = new QLabel;
    image->setFixedSize(32, 32);
    image->setScaledContents(true);
    auto* name = isEditable ? new platform::ui::TextField : makeIntegrationLabel();
    name->setEditable(isEditable);
    if (!isEditable) {
        auto font = name->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.25);
        name->setFont(font);
    }
    top->addWidget(image);
    top->addWidget(name, 1);
    layout->addLayout(top);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    auto* account = makeIntegrationLabel();
    auto* date = makeIntegrationLabel();
    auto* folder = makeIntegrationLabel();
    addRow(*grid, 0, QStringLiteral("Account:"), account);
    addRow(*grid, 1, QStringLiteral("Added:"), date);
    addRow(*grid, 2, QStringLiteral("Upload folder:"), folder);
    if (auto* button = folderButton(*controller))
        grid->addWidget(button, 2, 2);
    layout->addLayout(grid);
    layout->addStretch(1);
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    for (auto* button : buttons(*controller))
        bar->addWidget(button);
    layout->addLayout(bar);
    controller->nameTextField.connect(name);
    controller->accountTextField.connect(account);
    controller->dateTextField.connect(date);
    controller->folderTextField.connect(folder);
    controller->serviceImageView.connect(image);
    controller->setView(view);
    return controller;
}

std::shared_ptr<QObject> makeDetailPage()
{
    return makeAccountPage<IntegrationDetailViewController>(
        false,
        [](IntegrationDetailViewController& page) -> QWidget* {
            auto* browse = makeButton(QStringLiteral("Change…"), &page, QStringLiteral("handleChangeFolderButtonAction:"));
            page.browseButton.connect(browse);
            return browse;
        },
        [](IntegrationDetailViewController& page) {
            // The coordinator follows the edit button's sends; it has no action of its own.
            auto* edit = makeButton(QStringLiteral("Edit"), nullptr, QString());
            page.editButton.connect(edit);
            return std::vector<QWidget*> { edit };
        });
}

std::shared_ptr<QObject> makeFormPage()
{
    return makeAccountPage<IntegrationDetailFormController>(
        true, [](IntegrationDetailFormController&) -> QWidget* { return nullptr; },
        [](IntegrationDetailFormController& page) {
            auto* cancel = makeButton(QStringLiteral("Cancel"), nullptr, QString());
            auto* save = makeButton(QStringLiteral("Save"), &page, QStringLiteral("handleSaveButtonAction:"));
            save->setDefault(true);
            page.cancelButton.connect(cancel);
            page.saveButton.connect(save);
            return std::vector<QWidget*> { cancel, save };
        });
}

}

void addIntegrationDetailScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene(QStringLiteral("IntegrationDetailViewController"), [](platform::ui::Storyboard&) { return makeDetailPage(); });
    storyboard.addScene(QStringLiteral("IntegrationDetailFormController"), [](platform::ui::Storyboard&) { return makeFormPage(); });
}

}
