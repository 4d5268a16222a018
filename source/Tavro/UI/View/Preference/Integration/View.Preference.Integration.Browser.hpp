#pragma once

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/Component/Component.ProgressIndicator.hpp"
#include "Tavro/UI/View.hpp"

#include "Integration/Integration/Folder.hpp"
#include "Persist/Model/Integration.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/UI/Browser.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/Outlet.hpp"
#include "Platform/UI/TextField.hpp"

#include <any>
#include <memory>
#include <set>
#include <vector>

namespace integration {
class BrowseOperation;
}

namespace platform::ui {
class Storyboard;
}

namespace tavro {

// The sheet in which the user picks an account's upload folder among its remote
// folders: the browser's items are the folders' shared handles, starting at a root of
// its own; a folder is listed (one level) only when it is needed and not yet listed
// with every child listed. While listings run, progress shows in place of the
// selected folder's path. A failed listing puts up an alert on the sheet; a failed
// root listing closes the sheet once the alert closes. Each press of the select
// button sends the chosen folder on `didBrowse`. Nothing is stored. Main thread only.
class IntegrationBrowserViewController : public ViewController, public PreferenceStoryboardController, public platform::ui::BrowserDelegate {
    Q_OBJECT

public:
    using FolderSignal = platform::reactive::Signal<integration::Folder::Handle, platform::reactive::NoError>;
    using Operations = std::vector<std::shared_ptr<integration::BrowseOperation>>;

    platform::ui::Outlet<platform::ui::Browser> browser { this, "browser" };
    platform::ui::Outlet<ProgressIndicator> progressIndicator { this, "progressIndicator" };
    platform::ui::Outlet<platform::ui::TextField> progressLabel { this, "progressLabel" };
    platform::ui::Outlet<platform::ui::Button> selectButton { this, "selectButton" };
    platform::ui::Outlet<platform::ui::TextField> selectionLabel { this, "selectionLabel" };

    // A new controller for `integration`, its view loaded; nothing is listed yet.
    static std::shared_ptr<IntegrationBrowserViewController> construct(std::shared_ptr<persist::Integration> integration);

    // The root of the tree, made on first use.
    const integration::Folder::Handle& folder();
    const std::shared_ptr<persist::Integration>& integration() const { return m_integration; }
    void setIntegration(std::shared_ptr<persist::Integration> integration) { m_integration = std::move(integration); }
    const Operations& operations() const { return m_operations; }
    // Every change runs update().
    void setOperations(Operations operations);

    // The folder at the browser's first selected path (the root without one), each
    // time the select button sends its action; nothing once the controller is gone.
    FolderSignal didBrowse();

    // Lists the folder at `path` when the preparing rule asks for it.
    virtual void prepareBrowserItem(const platform::ui::IndexPath& path);
    virtual void prepareBrowserItem(const integration::Folder::Handle& folder);
    // The labels and the indicator: progress while listings run, else the path of
    // the first selected folder ("/" without one).
    virtual void update();
    // The browser's action.
    virtual void handleBrowserAction(QObject* sender);

    std::any rootItem(platform::ui::Browser&) override;
    int numberOfChildren(platform::ui::Browser&, const std::any& item) override;
    std::any child(platform::ui::Browser&, int index, const std::any& item) override;
    // Only a listed folder without children.
    bool isLeaf(platform::ui::Browser&, const std::any& item) override;
    std::any objectValue(platform::ui::Browser&, const std::any& item) override;
    // Prepares the proposed folder and keeps the proposal.
    std::set<int> selectionIndexes(platform::ui::Browser&, const std::set<int>& proposed, int column) override;

    // The folder an item holds; null for any other value.
    static integration::Folder::Handle folderIn(const std::any& item);

protected:
    friend class platform::ui::ViewController;
    IntegrationBrowserViewController();
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

private:
    void listingEnded(const integration::Folder::Handle& folder, const std::shared_ptr<const sturdel::Error>& error);
    void removeOperation(const std::shared_ptr<integration::BrowseOperation>& operation);
    integration::Folder::Handle selectedFolder();

    integration::Folder::Handle m_folder;
    std::shared_ptr<persist::Integration> m_integration;
    Operations m_operations;
};

// The browser's scene in the "preference" storyboard.
void addIntegrationBrowserScenes(platform::ui::Storyboard& storyboard);

}
