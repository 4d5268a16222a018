// The remote folder browser as a sheet on a real X server (Xvfb with openbox), listing
// over the real browse operations from the loopback Dropbox and Google Drive fakes.
#include "IntegrationSceneFixture.hpp"

#include "Bindle/Controls.hpp"
#include "Integration/Operation/AsynchronousOperation.hpp"
#include "Integration/Operation/Browse/BrowseOperation.hpp"
#include "Integration/Operation/Browse/GoogleDriveBrowseOperation.hpp"
#include "Persist/Model/Integration.hpp"
#include "Platform/Foundation/GlobalQueue.hpp"
#include "Platform/Network/JSON.hpp"
#include "Platform/UI/Alert.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/EventLoop.hpp"
#include "Support/MainQueueDrain.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Tavro/UI/View/Preference/Integration/View.Preference.Integration.Browser.hpp"

#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using integration::Folder;
using platform::network::JSON;

// Dropbox lists a folder by its id, "id:<name>" here.
std::string dropboxFolder(const std::string& parent, const std::string& name)
{
    return JSON { { ".tag", "folder" }, { "name", name }, { "path_display", parent + "/" + name }, { "id", "id:" + name } }.dump();
}

std::string driveFolder(const std::string& id, const std::string& name)
{
    return JSON { { "id", id }, { "name", name } }.dump();
}

// A stored Dropbox (or Google Drive) account whose token "tok" lies in the secret
// store's file backend; the fakes named by the deployment; a host window to put the
// sheet on; every folder didBrowse sends.
class IntegrationBrowserTest : public IntegrationSceneTest {
protected:
    void SetUp() override
    {
        IntegrationSceneTest::SetUp();
        if (IsSkipped())
            return;
        stack = sharingtest::openLibraryStore(home);
        dropbox.setFolder("", { dropboxFolder("", "b"), dropboxFolder("", "C"), dropboxFolder("", "a"), dropboxFolder("", "Photos") });
        dropbox.setFolder("id:Photos", { dropboxFolder("/Photos", "2020") });
        dropbox.setFolder("id:2020", {});
        dropbox.setFolder("id:a", {});
        google.setChildren("root", { driveFolder("g-b", "b"), driveFolder("g-C", "C"), driveFolder("g-a", "a"), driveFolder("g-photos", "Photos") });
        google.setChildren("g-photos", { driveFolder("g-2020", "2020") });
        host = platform::ui::ViewController::make<SceneHost>(QSize(700, 460));
        window = platform::ui::Window::make(QRect(120, 100, 700, 460), platform::ui::styleMask::titled);
        window->setContentViewController(host);
        window->orderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 60s));
    }

    void TearDown() override
    {
        if (controller && controller->presentingViewController())
            controller->dismissController(nullptr);
        browsed.reset();
        controller.reset();
        IntegrationSceneTest::TearDown();
        window.reset();
        host.reset();
        support::pumpUntil([] { return integration::integrationQueue()->operationCount() == 0; }, 60s);
        support::EventLoop::processPending();
        platform::store::DataStack::setDefaultStack(nullptr);
        platform::store::SecretStore::setSharedBackend(nullptr);
    }

    std::shared_ptr<persist::Integration> account(const std::string& serviceID)
    {
        return persist::DataStack::create<persist::Integration>(*stack, [&](platform::store::Transaction& transaction) {
            auto made = transaction.create<persist::Integration>();
            made->setString("serviceID", serviceID);
            made->setAccount("user@example.com");
            made->setDate(std::chrono::system_clock::now());
            made->setCredential(integration::Credential("tok", std::nullopt, std::nullopt, std::nullopt));
            return made;
        });
    }

    // Built for the account and observed; not shown yet.
    void build(const std::string& serviceID)
    {
        controller = IntegrationBrowserViewController::construct(account(serviceID));
        browsed = controller->didBrowse().observeValues([this](const Folder::Handle& folder) { sent.push_back(folder); });
    }

    void show()
    {
        host->present(controller, platform::ui::PresentationStyle::sheet);
        auto* sheet = controller->hostWindow();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return sheet->windowHandle() && sheet->windowHandle()->isExposed(); }, 60s));
    }

    bool idle() const { return controller->operations().empty(); }
    void waitIdle() { ASSERT_TRUE(support::pumpUntil([&] { return idle(); }, 60s)); }

    std::vector<std::string> listings() const
    {
        std::vector<std::string> paths;
        for (const auto& request : dropbox.requests()) {
            if (request.path == "/2/files/list_folder")
                paths.push_back(JSON::parse(request.body).value("path", "?"));
        }
        return paths;
    }

    std::vector<QString> column(int index) const
    {
        std::vector<QString> texts;
        for (int row = 0; row < controller->browser->numberOfRows(index); ++row)
            texts.push_back(controller->browser->text(row, index));
        return texts;
    }

    // One XTest click at the middle of a row of the browser.
    void clickRow(int row, int columnIndex)
    {
        auto frame = controller->browser->frameOfRow(row, columnIndex);
        ASSERT_FALSE(frame.isEmpty());
        click(*controller->browser.get(), frame.center());
    }

    // Clicks a row and waits until the click has reached the browser.
    void select(int row, int columnIndex)
    {
        int actions = 0;
        auto counted = bindle::didSendAction(*controller->browser.get()).observeValues([&](const platform::reactive::Unit&) { ++actions; });
        clickRow(row, columnIndex);
        auto global = controller->browser->mapToGlobal(controller->browser->frameOfRow(row, columnIndex).center());
        EXPECT_TRUE(support::pumpUntil([&] { return actions == 1; }, 60s))
            << "row " << row << " of column " << columnIndex << " at " << global.x() << "," << global.y() << " under "
            << (QApplication::widgetAt(global) ? QApplication::widgetAt(global)->metaObject()->className() : "nothing");
        counted->dispose();
    }

    void pressSelect()
    {
        click(*controller->selectButton.get(), controller->selectButton->rect().center());
    }

    std::shared_ptr<platform::ui::Alert> alert() const
    {
        auto* sheet = controller->hostWindow();
        return sheet ? std::dynamic_pointer_cast<platform::ui::Alert>(sheet->attachedSheet()) : nullptr;
    }

    bool sheetClosed() const { return host->presentedViewControllers().empty(); }

    support::TemporaryDirectory home;
    std::shared_ptr<platform::store::DataStack> stack;
    std::shared_ptr<platform::ui::ViewController> host;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<IntegrationBrowserViewController> controller;
    platform::reactive::DisposablePtr browsed;
    std::vector<Folder::Handle> sent;
};

TEST_F(IntegrationBrowserTest, DropboxListsEachFolderOnlyWhenItIsNeeded)
{
    build("Dropbox");
    support::EventLoop::processPending();
    EXPECT_TRUE(listings().empty()) << "nothing is listed before the sheet shows";
    EXPECT_TRUE(idle());
    EXPECT_FALSE(controller->folder()->isLoaded());

    // The root's listing held back, so its progress can be seen.
    dropbox.script("list_folder:", support::reply(200, JSON { { "entries", JSON::array({ JSON::parse(dropboxFolder("", "late")) }) }, { "has_more", false } }.dump()));
    dropbox.hold();
    show();
    ASSERT_TRUE(support::pumpUntil([&] { return dropbox.server.arrivedCount() >= 1; }, 60s));
    EXPECT_EQ(controller->operations().size(), 1u);
    EXPECT_FALSE(controller->progressLabel->isHidden());
    EXPECT_FALSE(controller->progressIndicator->isHidden());
    EXPECT_TRUE(controller->progressIndicator->isAnimating());
    EXPECT_TRUE(controller->selectionLabel->isHidden());
    support::writeScreenshot(*window, *controller->hostWindow(), QStringLiteral("browser-loading"));
    dropbox.releaseHeld();
    waitIdle();
    EXPECT_EQ(listings(), std::vector<std::string> { "" }) << "one root listing as the sheet shows";
    EXPECT_EQ(column(0), (std::vector<QString> { "late" }));
    dropbox.clearScripts();

    // Proposed again: a listed root whose child is unlisted lists again, answering the real tree.
    controller->prepareBrowserItem(controller->folder());
    waitIdle();
    EXPECT_EQ(listings(), (std::vector<std::string> { "", "" }));
    EXPECT_EQ(column(0), (std::vector<QString> { "a", "b", "C", "Photos" }));
    for (int row = 0; row < 4; ++row)
        EXPECT_FALSE(controller->isLeaf(*controller->browser.get(), controller->browser->item({ row }))) << row;
    EXPECT_TRUE(controller->progressLabel->isHidden());
    EXPECT_FALSE(controller->progressIndicator->isAnimating());
    EXPECT_FALSE(controller->selectionLabel->isHidden());
    EXPECT_EQ(controller->selectionLabel->text(), "/");

    // Photos: listed before the selection applies, then the columns follow.
    select(3, 0);
    EXPECT_TRUE(support::pumpUntil([&] { return listings().size() == 3; }, 60s));
    EXPECT_EQ(listings().back(), "id:Photos");
    waitIdle();
    EXPECT_EQ(controller->browser->selectedColumn(), 0);
    EXPECT_EQ(column(1), (std::vector<QString> { "2020" }));
    EXPECT_EQ(controller->selectionLabel->text(), "/Photos");
    support::writeScreenshot(*window, *controller->hostWindow(), QStringLiteral("browser-photos"));

    // 2020 is listed empty and becomes a leaf; selecting it again lists nothing.
    select(0, 1);
    waitIdle();
    EXPECT_EQ(listings().back(), "id:2020");
    EXPECT_EQ(controller->browser->lastColumn(), 1);
    EXPECT_EQ(controller->selectionLabel->text(), "/Photos/2020");
    auto before = listings().size();
    select(0, 1);
    waitIdle();
    EXPECT_EQ(listings().size(), before);

    // Photos again: its listed child is a leaf now, so nothing; the deeper column stays right.
    select(3, 0);
    waitIdle();
    EXPECT_EQ(listings().size(), before);
    EXPECT_EQ(column(1), (std::vector<QString> { "2020" }));
    EXPECT_EQ(controller->selectionLabel->text(), "/Photos");
}

TEST_F(IntegrationBrowserTest, ReselectingAFolderWithAnUnlistedChildListsItAgain)
{
    build("Dropbox");
    show();
    waitIdle();
    select(3, 0);
    waitIdle();
    auto before = listings().size();
    select(0, 0);
    waitIdle();
    select(3, 0);
    waitIdle();
    EXPECT_EQ(listings().size(), before + 2) << "a, then Photos again";
    EXPECT_EQ(listings().back(), "id:Photos");
    EXPECT_EQ(column(1), (std::vector<QString> { "2020" }));
    EXPECT_EQ(controller->selectionLabel->text(), "/Photos");
    pressSelect();
    ASSERT_TRUE(support::pumpUntil([&] { return sent.size() == 1 && sheetClosed(); }, 60s));
    EXPECT_EQ(sent[0]->path(), "/Photos");
    EXPECT_EQ(sent[0]->id(), std::optional<std::string>("id:Photos"));
}

TEST_F(IntegrationBrowserTest, TheSelectButtonSendsTheRootWithoutASelectionAndClosesTheSheet)
{
    build("Dropbox");
    show();
    waitIdle();
    pressSelect();
    ASSERT_TRUE(support::pumpUntil([&] { return !sent.empty(); }, 60s));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0]->isRoot());
    EXPECT_EQ(sent[0]->id(), std::nullopt);
    EXPECT_EQ(sent[0]->path(), "/");
    EXPECT_TRUE(support::pumpUntil([&] { return sheetClosed(); }, 60s));
    EXPECT_TRUE(idle());
}

TEST_F(IntegrationBrowserTest, TheSelectButtonSendsTheSelectedFolderWhileItsListingRuns)
{
    build("Dropbox");
    show();
    waitIdle();
    // The folder's listing is held until the sheet has closed.
    dropbox.script("list_folder:id:Photos", support::reply(200, JSON { { "entries", JSON::array() }, { "has_more", false } }.dump()));
    dropbox.hold();
    select(3, 0);
    ASSERT_FALSE(idle());
    pressSelect();
    ASSERT_TRUE(support::pumpUntil([&] { return !sent.empty(); }, 60s));
    EXPECT_EQ(sent[0]->path(), "/Photos");
    EXPECT_EQ(sent[0]->id(), std::optional<std::string>("id:Photos"));
    // Closing the sheet cancelled the listing: no reload and no alert follow.
    ASSERT_TRUE(support::pumpUntil([&] { return sheetClosed(); }, 60s));
    EXPECT_TRUE(idle());
    dropbox.releaseHeld();
}

TEST_F(IntegrationBrowserTest, GoogleDriveListsByFolderID)
{
    build("GoogleDrive");
    show();
    waitIdle();
    EXPECT_EQ(column(0), (std::vector<QString> { "a", "b", "C", "Photos" }));
    select(3, 0);
    waitIdle();
    EXPECT_EQ(column(1), (std::vector<QString> { "2020" }));
    auto requests = google.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().queryValue("q"), integration::GoogleDriveBrowseOperation::query(std::string("g-photos")));
    pressSelect();
    ASSERT_TRUE(support::pumpUntil([&] { return sent.size() == 1 && sheetClosed(); }, 60s));
    EXPECT_EQ(sent[0]->id(), std::optional<std::string>("g-photos"));
    EXPECT_EQ(sent[0]->path(), "/Photos");
}

TEST_F(IntegrationBrowserTest, AFailedListingOfAFolderPutsUpAnAlertAndKeepsTheSheet)
{
    dropbox.setFolder("", { dropboxFolder("", "Photos"), dropboxFolder("", "<b>x</b>") });
    build("Dropbox");
    show();
    waitIdle();
    EXPECT_EQ(column(0), (std::vector<QString> { "<b>x</b>", "Photos" })) << "a name's tags are text";
    dropbox.script("list_folder:id:Photos", support::reply(500, R"({"error_summary":"internal","error":{".tag":"other"}})"));
    select(1, 0);
    ASSERT_TRUE(support::pumpUntil([&] { return alert() != nullptr && idle(); }, 60s));
    auto shown = alert();
    EXPECT_EQ(shown->alertStyle(), platform::ui::Alert::Style::warning);
    EXPECT_EQ(shown->messageText(), "Failed to list Photos");
    auto text = shown->informativeText().toStdString();
    const std::string opening = "Something went wrong while listing \"/Photos\" folder in Dropbox / user@example.com account with the following message: \n\n";
    const std::string closing = "\n\nThat's all we know. If this keeps happening try re-authorising associated integration of file a bug report.";
    ASSERT_GT(text.size(), opening.size() + closing.size());
    EXPECT_EQ(text.substr(0, opening.size()), opening);
    EXPECT_EQ(text.substr(text.size() - closing.size()), closing);
    auto description = text.substr(opening.size(), text.size() - opening.size() - closing.size());
    EXPECT_FALSE(description.empty());
    EXPECT_NE(description.find("internal"), std::string::npos) << description;
    ASSERT_TRUE(support::pumpUntil([&] { return shown->windowHandle() && shown->windowHandle()->isExposed(); }, 60s));
    support::writeScreenshot(*controller->hostWindow(), *shown, QStringLiteral("browser-alert"));

    // The failed folder stays unlisted: no reload, still a branch with nothing to show.
    EXPECT_TRUE(column(1).empty());
    // One button only: the alert's own "OK", no second one of the box.
    auto buttons = shown->buttons();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(shown->messageBox()->findChildren<QPushButton*>().size(), 1u);
    EXPECT_EQ(buttons.front()->text(), "OK");
    buttons.front()->click();
    ASSERT_TRUE(support::pumpUntil([&] { return alert() == nullptr && !shown->isVisible(); }, 60s));
    support::EventLoop::processPending();
    EXPECT_FALSE(sheetClosed());
    EXPECT_TRUE(sent.empty());

    // A name with tags fails as text in the alert too.
    dropbox.script("list_folder:id:<b>x</b>", support::reply(500, R"({"error_summary":"internal","error":{".tag":"other"}})"));
    select(0, 0);
    ASSERT_TRUE(support::pumpUntil([&] { return alert() != nullptr && idle(); }, 60s));
    EXPECT_EQ(alert()->messageText(), "Failed to list <b>x</b>");
    EXPECT_EQ(alert()->messageBox()->textFormat(), Qt::PlainText);
}

TEST_F(IntegrationBrowserTest, AFailedRootListingClosesTheSheetWithTheAlert)
{
    dropbox.script("list_folder:", support::reply(500, R"({"error_summary":"internal","error":{".tag":"other"}})"));
    build("Dropbox");
    show();
    ASSERT_TRUE(support::pumpUntil([&] { return alert() != nullptr && idle(); }, 60s));
    auto shown = alert();
    EXPECT_EQ(shown->messageText(), "Failed to list ");
    const std::string opening = "Something went wrong while listing the root folder in Dropbox / user@example.com account";
    EXPECT_EQ(shown->informativeText().toStdString().substr(0, opening.size()), opening);
    EXPECT_FALSE(sheetClosed());
    ASSERT_EQ(shown->buttons().size(), 1u);
    shown->buttons().front()->click();
    ASSERT_TRUE(support::pumpUntil([&] { return sheetClosed(); }, 60s));
    support::EventLoop::processPending();
    EXPECT_TRUE(sent.empty());
}

TEST_F(IntegrationBrowserTest, ClosingTheSheetCancelsTheListingsThatRun)
{
    dropbox.script("list_folder:", support::reply(200, JSON { { "entries", JSON::array({ JSON::parse(dropboxFolder("", "late")) }) }, { "has_more", false } }.dump()));
    dropbox.hold();
    build("Dropbox");
    show();
    ASSERT_TRUE(support::pumpUntil([&] { return dropbox.server.arrivedCount() >= 1; }, 60s));
    ASSERT_EQ(controller->operations().size(), 1u);
    auto operation = controller->operations().front();
    controller->dismissController(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return sheetClosed(); }, 60s));
    EXPECT_TRUE(idle());
    EXPECT_TRUE(operation->isCancelled());
    // The listing answers only now, late: nothing is reloaded and no alert comes once
    // its request has ended (cut, or answered) and what its end queued has run.
    dropbox.releaseHeld();
    ASSERT_TRUE(support::pumpUntil([&] { return integration::integrationQueue()->operationCount() == 0; }, 60s));
    ASSERT_TRUE(support::pumpUntil([&] {
        auto const requests = operation->requests();
        return std::all_of(requests.begin(), requests.end(), [](const auto& request) { return request->isFinished(); });
    }, 60s));
    // A JSON reply is decoded on its own serial queue on the way to the main one.
    platform::foundation::globalQueue(platform::foundation::QualityOfService::userInitiated)->sync([] { });
    ASSERT_TRUE(support::drainMainQueue());
    EXPECT_TRUE(column(0).empty());
    EXPECT_EQ(alert(), nullptr);
    EXPECT_FALSE(controller->folder()->isLoaded());
}

}}
}
