#pragma once

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/Component/Component.PresenterView.hpp"
#include "Tavro/UI/View.hpp"

#include "Bindle/ObjectLifetime.hpp"
#include "Integration/Integration/Folder.hpp"
#include "Persist/Model/Integration.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/Outlet.hpp"
#include "Platform/UI/TextField.hpp"

#include <QLabel>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace platform::ui {
class Storyboard;
}

namespace tavro {

class IntegrationInstructionViewController;

// What the two account pages share: five fields filled from the account they
// represent, refilled on every assignment of it. Main thread only.
class AbstractIntegrationDetailViewController : public ViewController, public PreferenceStoryboardController {
    Q_OBJECT

public:
    using CastObject = persist::Integration;
    using IntegrationSignal = platform::reactive::Signal<std::shared_ptr<persist::Integration>, platform::reactive::NoError>;

    platform::ui::Outlet<platform::ui::TextField> nameTextField { this, "nameTextField" };
    platform::ui::Outlet<platform::ui::TextField> accountTextField { this, "accountTextField" };
    platform::ui::Outlet<platform::ui::TextField> dateTextField { this, "dateTextField" };
    platform::ui::Outlet<platform::ui::TextField> folderTextField { this, "folderTextField" };
    platform::ui::Outlet<QLabel> serviceImageView { this, "serviceImageView" };

    // Every assignment refills the page, also of the same account.
    void setRepresentedObject(std::any object) override;

    // The fields from the account: account text, date (long date, short time, in the
    // user's locale), folder path, the service's name as placeholder, the name (or, in
    // a field the user cannot edit, the service's name when there is none) and the
    // service's colour icon; all empty without an account.
    virtual void update();

protected:
    AbstractIntegrationDetailViewController() = default;
};

// The page of the selected account. Its edit button asks for the form (`wasViewed`);
// its browse button, enabled only for a service with remote folders, lets the user
// choose the upload folder in the folder browser, stored once chosen. Main thread only.
class IntegrationDetailViewController : public AbstractIntegrationDetailViewController {
    Q_OBJECT

public:
    platform::ui::Outlet<platform::ui::Button> editButton { this, "editButton" };
    platform::ui::Outlet<platform::ui::Button> browseButton { this, "browseButton" };

    // The fields, then the browse button enabled exactly for a browsable service.
    void update() override;
    // Opens the folder browser for the page's account as a sheet; each folder it
    // reports is stored.
    virtual void browse();
    virtual void handleChangeFolderButtonAction(QObject* sender);

    // The page's account at each press of the edit button; nothing while the page
    // has none or is gone.
    IntegrationSignal wasViewed();

protected:
    friend class platform::ui::ViewController;
    IntegrationDetailViewController();

private:
    // Stores `folder` as the account's upload folder; the field shows it once the
    // store has committed it.
    void update(const integration::Folder::Handle& folder);
};

// The form that renames the account: the name field is editable; save stores the
// typed name (an empty one as none). Cancel and save both send the form's account on
// `wasEdited`. Main thread only.
class IntegrationDetailFormController : public AbstractIntegrationDetailViewController {
    Q_OBJECT

public:
    platform::ui::Outlet<platform::ui::Button> cancelButton { this, "cancelButton" };
    platform::ui::Outlet<platform::ui::Button> saveButton { this, "saveButton" };

    virtual void handleSaveButtonAction(QObject* sender);

    // The form's account at each press of cancel or save; nothing while the form has
    // none or is gone.
    IntegrationSignal wasEdited();
    // The account after each store write of its name has ended, committed or not, so
    // that the page showing it can show what the store holds.
    IntegrationSignal didSave() const { return m_didSave.output; }

protected:
    friend class platform::ui::ViewController;
    IntegrationDetailFormController();

private:
    IntegrationSignal::Pipe m_didSave = IntegrationSignal::pipe();
};

// Decides which page the sharing pane shows beside its list: the instruction page
// without an account, else the account's detail page or its form; hands the account
// to the page shown and empties the other. Builds its pages once. Main thread only.
class IntegrationDetailController : public bindle::LifetimeOwner, public std::enable_shared_from_this<IntegrationDetailController> {
public:
    enum class State { instruct, edit, view };
    static QString rawValue(State state);

    // Builds the three pages and follows the detail page's edit and the form's
    // cancel and save; presents nothing yet.
    static std::shared_ptr<IntegrationDetailController> make(PresenterView* presenter);

    // The view tree owns the presenter.
    const QPointer<PresenterView> presenter;
    const std::shared_ptr<IntegrationInstructionViewController> instructionController;
    const std::shared_ptr<IntegrationDetailFormController> formController;
    const std::shared_ptr<IntegrationDetailViewController> viewController;

    const std::shared_ptr<persist::Integration>& representedObject() const { return m_representedObject; }
    void setRepresentedObject(std::shared_ptr<persist::Integration> integration) { m_representedObject = std::move(integration); }
    State state() const { return m_state; }
    void setState(State state) { m_state = state; }

    void instruct();
    void reset();
    // The detail page with `integration`; the instruction page without one.
    void view(std::shared_ptr<persist::Integration> integration);
    // The form with `integration`; the instruction page without one.
    void edit(std::shared_ptr<persist::Integration> integration);
    // The detail page with `integration`, then its folder browser.
    void browse(std::shared_ptr<persist::Integration> integration);

private:
    explicit IntegrationDetailController(PresenterView* presenter);
    void subscribe();
    // Refills both account pages (the one not shown emptied) and presents the page
    // of the state.
    void update();

    std::shared_ptr<persist::Integration> m_representedObject;
    State m_state = State::instruct;
};

// The detail page's and the form's scenes in the "preference" storyboard.
void addIntegrationDetailScenes(platform::ui::Storyboard& storyboard);

}
