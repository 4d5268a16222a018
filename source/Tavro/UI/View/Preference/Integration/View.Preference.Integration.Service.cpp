#include "Tavro/UI/View/Preference/Integration/View.Preference.Integration.Service.hpp"

#include "Tavro/Accessory/Factory/IntegrationImageFactory.hpp"
#include "Tavro/UI/Component/Component.ScrollView.hpp"
#include "Tavro/UI/View/Preference/Integration/View.Preference.Integration.Instruction.hpp"

#include "Petrin/AppKit/EdgeInsets.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Storyboard.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tavro {

void IntegrationServiceSelectionTableCellView::setService(std::optional<integration::Service> service)
{
    if (service == m_service)
        return;
    m_service = service;
    if (nameTextField)
        nameTextField->setText(service ? QString::fromStdString(service->name()) : QString());
    if (serviceImageView) {
        auto image = IntegrationImageFactory::make(service, IntegrationImageFactory::Style::color).construct();
        serviceImageView->setPixmap(image ? image->icon().pixmap(image->size().toSize()) : QPixmap());
    }
}

void IntegrationServiceSelectionTableCellView::setObjectValue(std::any value)
{
    TableCellView::setObjectValue(value);
    std::optional<integration::Service> service;
    if (auto* text = std::any_cast<QString>(&value))
        service = integration::Service::make(text->toStdString());
    else if (auto* text = std::any_cast<std::string>(&value))
        service = integration::Service::make(*text);
    setService(service);
}

void IntegrationServiceSelectionTableCellView::setBackgroundStyle(platform::ui::BackgroundStyle style)
{
    TableCellView::setBackgroundStyle(style);
    update();
}

bool IntegrationServiceSelectionTableCellView::isHighlighted() const
{
    // The top-level widget is the cell's window (a popover's included); a cell alone has none.
    auto* window = this->window();
    bool isKey = window != this && window->isVisible() && window->isActiveWindow();
    return backgroundStyle() == platform::ui::BackgroundStyle::emphasized && isKey;
}

void IntegrationServiceSelectionTableCellView::update()
{
    if (!nameTextField)
        return;
    auto appearance = platform::ui::effectiveAppearance(this);
    auto color = isHighlighted() ? platform::ui::SystemColor::alternateSelectedControlText : platform::ui::SystemColor::label;
    nameTextField->setTextColor(platform::ui::systemColor(color, appearance));
}

bool IntegrationServiceSelectionTableCellView::event(QEvent* event)
{
    bool handled = TableCellView::event(event);
    // The cell reaches its window by a new parent, or by its window being made.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        update();
    return handled;
}

IntegrationTypeSelectionTableDataSource::IntegrationTypeSelectionTableDataSource()
{
    for (auto service : IntegrationInstructionViewController::offeredServices())
        services.push_back(QString::fromStdString(service.id()));
}

std::optional<int> IntegrationTypeSelectionTableDataSource::numberOfRows(platform::ui::TableView&)
{
    return static_cast<int>(services.size());
}

std::optional<platform::ui::ObjectValue> IntegrationTypeSelectionTableDataSource::objectValue(platform::ui::TableView&,
    const platform::ui::TableColumn*, int row)
{
    if (row < 0 || row >= static_cast<int>(services.size()))
        return std::nullopt;
    return platform::ui::ObjectValue::make(services[row]);
}

IntegrationServiceSelectionViewController::ServiceSignal IntegrationServiceSelectionViewController::didSelect()
{
    view();
    return selectedCellViewProperty(tableView.need())->signal().filterMap([](platform::ui::TableCellView* cell) -> std::optional<integration::Service> {
        if (auto* row = qobject_cast<IntegrationServiceSelectionTableCellView*>(cell))
            return row->service();
        return std::nullopt;
    });
}

void IntegrationServiceSelectionViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    wrapDocumentView(scrollView.need(), petrin::EdgeInsets { .top = 7, .left = 7, .bottom = 6, .right = 7 });
}

void IntegrationServiceSelectionViewController::viewWillAppear()
{
    ViewController::viewWillAppear();
    tableView->deselectAll(this);
}

namespace {

// Makes the rows' cells: the service's icon and name side by side.
class ServiceCellMaker final : public platform::ui::TableViewDelegate {
public:
    QWidget* viewFor(platform::ui::TableView&, const platform::ui::TableColumn&, int) override
    {
        auto* cell = TableCellView::make<IntegrationServiceSelectionTableCellView>();
        auto* layout = new QHBoxLayout(cell);
        layout->setContentsMargins(4, 0, 4, 0);
        layout->setSpacing(6);
        auto* image = new QLabel;
        image->setFixedSize(18, 18);
        image->setScaledContents(true);
        auto* name = makeIntegrationLabel();
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(image);
        layout->addWidget(name, 1);
        // Only the row's own outlets: the base's text field would have its palette
        // (and its transparent background) reset on every change of background style.
        cell->serviceImageView.connect(image);
        cell->nameTextField.connect(name);
        return cell;
    }
};

std::shared_ptr<QObject> makePicker()
{
    auto controller = platform::ui::ViewController::make<IntegrationServiceSelectionViewController>();
    auto* view = new QWidget;
    view->resize(200, 110);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    auto* table = new TableView;
    table->addTableColumn({ QStringLiteral("service"), 180, 40 });
    table->setRowHeight(28);
    table->setAllowsEmptySelection(true);
    scroll->setWidget(table);
    layout->addWidget(scroll);
    controller->dataSource = std::make_shared<IntegrationTypeSelectionTableDataSource>();
    controller->cellMaker = std::make_shared<ServiceCellMaker>();
    table->setDelegate(controller->cellMaker);
    table->setDataSource(controller->dataSource);
    controller->scrollView.connect(scroll);
    controller->tableView.connect(table);
    controller->setView(view);
    return controller;
}

}

void addIntegrationServiceSelectionScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene(QStringLiteral("IntegrationServiceSelectionViewController"), [](platform::ui::Storyboard&) { return makePicker(); });
}

}
