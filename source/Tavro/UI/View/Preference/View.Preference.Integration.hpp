#pragma once

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/Component/Component.PresenterView.hpp"
#include "Tavro/UI/Component/Component.TableView.hpp"
#include "Tavro/UI/View.hpp"

#include "Integration/Auth/Credential.hpp"
#include "Integration/Auth/OAuth.hpp"
#include "Integration/Integration/Service.hpp"
#include "Persist/Model/Integration.hpp"
#include "Persist/Observer/ReactiveListObserver.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/Outlet.hpp"
#include "Platform/UI/TableCellView.hpp"
#include "Platform/UI/TextField.hpp"

#include <QLabel>

#include <memory>
#include <string>

namespace platform::ui {
class Storyboard;
}

namespace tavro {

class IntegrationDetailController;
class IntegrationServiceSelectionViewController;

// One row of the account list: the account's name (the service's name when it has
// none) above its account text, and the service's colour icon. Both texts in the
// alternate selected-control text colour while the row is emphasized in the key
// window; else the name in the label colour, the account in the secondary label
// colour, refreshed when the background style changes and when the row reaches a
// window. Main thread only.
class IntegrationPreferenceTableCellView : public platform::ui::TableCellView {
    Q_OBJECT

public:
    explicit IntegrationPreferenceTableCellView(QWidget* parent = nullptr);

    platform::ui::Outlet<platform::ui::TextField> accountTextField { this, "accountTextField" };
    platform::ui::Outlet<platform::ui::TextField> nameTextField { this, "nameTextField" };
    platform::ui::Outlet<QLabel> serviceImageView { this, "serviceImageView" };

    void setObjectValue(std::any value) override;
    void setBackgroundStyle(platform::ui::BackgroundStyle style) override;
    // Emphasized and in the key window.
    bool isHighlighted() const;

protected:
    bool event(QEvent* event) override;

private:
    // The texts' colours.
    void update();
};

// The "sharing" pane: the connected accounts newest first, an add button that opens
// the service picker, a remove button that deletes the selected account at once, and
// beside the list the page the detail coordinator shows for the selection. A service
// chosen in the picker or on the instruction page is authorised in the browser; its
// account is stored, selected and, for a service with remote folders, given its
// upload folder in the folder browser at once. Main thread only.
class IntegrationPreferenceViewController : public ViewController, public PreferenceStoryboardController {
    Q_OBJECT

public:
    using DataSource = persist::ReactiveListObserver<persist::Integration>;

    platform::ui::Outlet<PresenterView> presenterView { this, "presenterView" };
    platform::ui::Outlet<TableView> integrationTableView { this, "integrationTableView" };
    platform::ui::Outlet<platform::ui::Button> addIntegrationButton { this, "addIntegrationButton" };
    platform::ui::Outlet<platform::ui::Button> removeIntegrationButton { this, "removeIntegrationButton" };

    // The client of the latest authorisation.
    std::shared_ptr<integration::OAuth> oauth;
    // Opens each authorisation's page: the desktop's browser unless replaced.
    platform::network::BrowserOpener browserOpener = platform::network::systemBrowserOpener();

    // Every account of the default store, newest first; made on first use (none
    // without a default store).
    const std::shared_ptr<DataSource>& integrationTableDataSource();
    const std::shared_ptr<IntegrationServiceSelectionViewController>& integrationServiceSelectionController();
    const std::shared_ptr<IntegrationDetailController>& integrationController();

    // Opens the service picker below the button, or closes it when it is open.
    virtual void add(QObject* sender);
    // Deletes the selected account.
    virtual void remove(QObject* sender);

    // The scene's object the table holds weakly.
    std::shared_ptr<platform::ui::TableViewDelegate> cellMaker;

protected:
    friend class platform::ui::ViewController;
    IntegrationPreferenceViewController();
    void viewDidLoad() override;

private:
    void update();
    void authorise(integration::Service service);
    void add(integration::Service service, const integration::Credential& credential, const std::string& email);
    // An account signed in but not stored: an alert on the window names the cause and
    // offers to store it again.
    void tellAddingFailed(integration::Service service, const integration::Credential& credential, const std::string& email, std::exception_ptr error);
    void browse(const std::shared_ptr<persist::Integration>& integration);
    // Selects the account's row and sends the table's action; false while the list
    // does not hold it.
    bool select(const std::shared_ptr<persist::Integration>& integration);

    std::shared_ptr<DataSource> m_integrationTableDataSource;
    std::shared_ptr<platform::ui::TableViewDataSource> m_tableDataSource;
    std::shared_ptr<IntegrationServiceSelectionViewController> m_integrationServiceSelectionController;
    std::shared_ptr<IntegrationDetailController> m_integrationController;
    platform::reactive::DisposablePtr m_authorisation;
    // A new account the list did not hold yet when it was stored.
    std::shared_ptr<persist::Integration> m_pendingSelection;
};

// The pane's scene in the "preference" storyboard, in place of its placeholder.
void addIntegrationPreferenceScene(platform::ui::Storyboard& storyboard);

}
