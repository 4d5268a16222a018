#pragma once

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/Component/Component.TableView.hpp"
#include "Tavro/UI/View.hpp"

#include "Integration/Integration/Service.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/UI/Outlet.hpp"
#include "Platform/UI/TextField.hpp"

#include <QLabel>
#include <QScrollArea>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace platform::ui {
class Storyboard;
}

namespace tavro {

// One row of the service picker: the service named by its text object value (none for
// any other value), its name and colour icon refreshed when the service changes; the
// name in the alternate selected-control text colour while the row is emphasized in
// the key window, in the label colour otherwise. Main thread only.
class IntegrationServiceSelectionTableCellView : public TableCellView {
    Q_OBJECT

public:
    platform::ui::Outlet<platform::ui::TextField> nameTextField { this, "nameTextField" };
    platform::ui::Outlet<QLabel> serviceImageView { this, "serviceImageView" };

    const std::optional<integration::Service>& service() const { return m_service; }
    void setService(std::optional<integration::Service> service);

    void setObjectValue(std::any value) override;
    void setBackgroundStyle(platform::ui::BackgroundStyle style) override;
    // Whether the row is drawn highlighted now: emphasized and in the key window.
    bool isHighlighted() const;
    // Refreshes the name's colour.
    virtual void update();

protected:
    friend class TableCellView;
    explicit IntegrationServiceSelectionTableCellView(QWidget* parent = nullptr) : TableCellView(parent) { }
    // Moving to a window refreshes the colour.
    bool event(QEvent* event) override;

private:
    std::optional<integration::Service> m_service;
};

// The picker's rows: the ids of the offered services, in the services' order.
class IntegrationTypeSelectionTableDataSource : public platform::ui::TableViewDataSource {
public:
    IntegrationTypeSelectionTableDataSource();

    std::optional<int> numberOfRows(platform::ui::TableView&) override;
    std::optional<platform::ui::ObjectValue> objectValue(platform::ui::TableView&, const platform::ui::TableColumn*, int row) override;

private:
    std::vector<QString> services;
};

// The list the user picks the service of a new account from: each click on a row sends
// its service on `didSelect`, also the same one again; no row is selected each time the
// picker is about to show. Main thread only.
class IntegrationServiceSelectionViewController : public ViewController, public PreferenceStoryboardController {
    Q_OBJECT

public:
    using ServiceSignal = platform::reactive::Signal<integration::Service, platform::reactive::NoError>;

    platform::ui::Outlet<QScrollArea> scrollView { this, "scrollView" };
    platform::ui::Outlet<TableView> tableView { this, "tableView" };

    // The scene's objects the table holds weakly.
    std::shared_ptr<platform::ui::TableViewDataSource> dataSource;
    std::shared_ptr<platform::ui::TableViewDelegate> cellMaker;

    // The service of each clicked row; clicks on no row send nothing.
    ServiceSignal didSelect();

protected:
    friend class platform::ui::ViewController;
    IntegrationServiceSelectionViewController() = default;
    void viewDidLoad() override;
    void viewWillAppear() override;
};

// The picker's scene in the "preference" storyboard.
void addIntegrationServiceSelectionScenes(platform::ui::Storyboard& storyboard);

}
