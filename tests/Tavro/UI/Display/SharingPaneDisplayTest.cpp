// The sharing pane and the account pages on a real X server (Xvfb with openbox): the
// account list over the real library store, sign-ins played against the loopback
// Dropbox, Google Drive and Imgur fakes, the detail page, its form and the folder
// browser, and where the tokens end up.
#include "IntegrationSceneFixture.hpp"

#include "Integration/Integration/Deployment.hpp"
#include "Integration/Operation/AsynchronousOperation.hpp"
#include "Integration/Operation/Browse/BrowseOperation.hpp"
#include "Persist/Model/Integration.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Network/HttpClient.hpp"
#include "Platform/Network/JSON.hpp"
#include "Platform/Store/SecretStore.hpp"
#include "Platform/Store/StoreError.hpp"
#include "Platform/Store/Transaction.hpp"
#include "Platform/UI/Alert.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/EventLoop.hpp"
#include "Support/LogCollector.hpp"
#include "Support/OutputCapture.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Tavro/UI/View/Preference/Integration/View.Preference.Integration.Browser.hpp"
#include "Tavro/UI/View/Preference/Integration/View.Preference.Integration.Detail.hpp"
#include "Tavro/UI/View/Preference/Integration/View.Preference.Integration.Instruction.hpp"
#include "Tavro/UI/View/Preference/Integration/View.Preference.Integration.Service.hpp"
#include "Tavro/UI/View/Preference/View.Preference.Integration.hpp"

#include <QAbstractButton>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>
#include <QWindow>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using persist::Integration;
using platform::network::JSON;

std::string queryValue(const std::string& url, const std::string& name)
{
    return QUrlQuery(QUrl(QString::fromStdString(url))).queryItemValue(QString::fromStdString(name), QUrl::FullyDecoded).toStdString();
}

// Whether something on 127.0.0.1 accepts a connection at `port`.
bool acceptsConnections(int port)
{
    int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(descriptor);
    return connected;
}

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string dropboxFolder(const std::string& parent, const std::string& name)
{
    return JSON { { ".tag", "folder" }, { "name", name }, { "path_display", parent + "/" + name }, { "id", "id:" + name } }.dump();
}

struct Row {
    QString name;
    QString account;
    bool hasIcon = false;
    friend bool operator==(const Row&, const Row&) = default;
};

std::ostream& operator<<(std::ostream& stream, const Row& row)
{
    return stream << row.name.toStdString() << " / " << row.account.toStdString() << (row.hasIcon ? " (icon)" : "");
}

// The pane in a window of its own over the library store in a temporary folder (its
// secrets in that folder's config/Secrets.json); every log line collected; the
// browser played by the test: each authorise address the pane opens is recorded.
class SharingPaneTest : public IntegrationSceneTest {
protected:
    void SetUp() override
    {
        IntegrationSceneTest::SetUp();
        if (IsSkipped())
            return;
        stack = sharingtest::openLibraryStore(home);
        logs.emplace();
        dropbox.setFolder("", { dropboxFolder("", "Documents"), dropboxFolder("", "Photos") });
        dropbox.setFolder("id:Photos", {});
        pane = construct<IntegrationPreferenceViewController>();
        pane->browserOpener = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        window = platform::ui::Window::make(QRect(100, 80, 640, 400), platform::ui::styleMask::titled);
        window->setContentViewController(pane);
        window->orderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 60s));
    }

    void TearDown() override
    {
        if (pane) {
            for (const auto& presented : pane->integrationController()->viewController->presentedViewControllers())
                pane->integrationController()->viewController->dismiss(presented);
            for (const auto& presented : pane->presentedViewControllers())
                pane->dismiss(presented);
            if (pane->oauth)
                pane->oauth->cancel();
        }
        IntegrationSceneTest::TearDown();
        pane.reset();
        window.reset();
        support::pumpUntil([] { return integration::integrationQueue()->operationCount() == 0; }, 60s);
        support::EventLoop::processPending();
        logs.reset();
        platform::store::DataStack::setDefaultStack(nullptr);
        platform::store::SecretStore::setSharedBackend(nullptr);
    }

    TableView& table() { return *pane->integrationTableView.get(); }
    std::shared_ptr<IntegrationDetailController> coordinator() { return pane->integrationController(); }
    IntegrationDetailViewController& detail() { return *coordinator()->viewController; }

    std::vector<Row> rows()
    {
        std::vector<Row> texts;
        for (int row = 0; row < table().numberOfRows(); ++row) {
            auto* cell = qobject_cast<IntegrationPreferenceTableCellView*>(table().view(0, row, true));
            if (!cell) {
                texts.push_back({ QStringLiteral("?"), {}, false });
                continue;
            }
            texts.push_back({ cell->nameTextField->text(), cell->accountTextField->text(), !cell->serviceImageView->pixmap().isNull() });
        }
        return texts;
    }

    std::vector<std::shared_ptr<Integration>> stored()
    {
        return stack->mainContext().fetchAll(platform::store::From<Integration>().orderBy(platform::store::OrderBy::descending("date")));
    }

    // Plays the browser: a GET of `url`, returning its status (0 when it could not connect).
    int visit(const std::string& url)
    {
        std::optional<platform::network::HttpResponse> result;
        platform::network::HttpClient::shared().request(platform::network::Method::get, url)->response(
            [&](const platform::network::HttpResponse& response) { result = response; });
        EXPECT_TRUE(support::pumpUntil([&] { return result.has_value(); }, 60s));
        if (!result || result->error)
            return 0;
        return result->status;
    }

    // The sign-in page answered with a code (or, for the token flow, the relay
    // carrying `token`), at the callback of the `index`-th opened address.
    int answer(std::size_t index, const std::string& query)
    {
        EXPECT_LT(index, opened.size());
        if (index >= opened.size())
            return 0;
        const auto& url = opened[index];
        return visit(queryValue(url, "redirect_uri") + "?" + query + "&state=" + queryValue(url, "state"));
    }
    int signIn(std::size_t index) { return answer(index, "code=the-code"); }

    std::size_t requestsTo(const fakes::FakeService& fake, const std::string& path)
    {
        auto all = fake.requests();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const auto& request) { return request.path == path; }));
    }

    // One XTest click on the middle of `widget`.
    void press(QWidget& widget) { click(widget, widget.rect().center()); }

    void clickRow(platform::ui::TableView& list, int row)
    {
        list.scrollRowToVisible(row);
        auto* rowView = list.rowView(row, true);
        ASSERT_NE(rowView, nullptr);
        click(*rowView, rowView->rect().center());
    }

    std::shared_ptr<IntegrationBrowserViewController> sheet()
    {
        for (const auto& presented : detail().presentedViewControllers())
            if (auto browser = std::dynamic_pointer_cast<IntegrationBrowserViewController>(presented))
                return browser;
        return nullptr;
    }

    // The picker open on the screen with its three rows.
    bool pickerShown()
    {
        auto picker = pane->integrationServiceSelectionController();
        return support::pumpUntil(
            [&] {
                auto* popover = picker->view()->window();
                return picker->view()->isVisible() && popover->windowHandle() && popover->windowHandle()->isExposed()
                    && picker->tableView->numberOfRows() == 3 && picker->tableView->rowView(0, false) != nullptr;
            },
            60s);
    }

    // The picker stays open after a choice until the user presses elsewhere in the window.
    void closePicker()
    {
        auto picker = pane->integrationServiceSelectionController();
        auto presented = pane->presentedViewControllers();
        if (std::find(presented.begin(), presented.end(), picker) == presented.end())
            return;
        // A press in the pane's margin.
        click(*pane->view(), QPoint(5, 5));
        ASSERT_TRUE(support::pumpUntil([&] { return !picker->view()->isVisible(); }, 60s));
    }

    // Adds a Dropbox account through the picker; returns when its row is listed.
    void addDropbox()
    {
        closePicker();
        auto before = table().numberOfRows();
        auto count = opened.size();
        press(*pane->addIntegrationButton.get());
        auto picker = pane->integrationServiceSelectionController();
        ASSERT_TRUE(pickerShown());
        clickRow(*picker->tableView.get(), 0);
        ASSERT_TRUE(support::pumpUntil([&] { return opened.size() == count + 1; }, 60s));
        EXPECT_EQ(signIn(count), 200);
        ASSERT_TRUE(support::pumpUntil([&] { return table().numberOfRows() == before + 1; }, 60s));
    }

    support::TemporaryDirectory home;
    std::shared_ptr<platform::store::DataStack> stack;
    std::optional<support::DefaultLogScope> logs;
    std::vector<std::string> opened;
    std::shared_ptr<IntegrationPreferenceViewController> pane;
    std::shared_ptr<platform::ui::Window> window;
};

TEST_F(SharingPaneTest, DropboxChosenInThePickerIsSignedInStoredSelectedAndGivenItsFolder)
{
    // Empty: the instruction page, nothing to remove.
    EXPECT_EQ(table().numberOfRows(), 0);
    EXPECT_FALSE(pane->removeIntegrationButton->isEnabled());
    EXPECT_EQ(coordinator()->presenter->present(), coordinator()->instructionController);
    EXPECT_EQ(coordinator()->state(), IntegrationDetailController::State::instruct);
    support::writeScreenshot(*window->contentView(), QStringLiteral("sharing-empty"));

    press(*pane->addIntegrationButton.get());
    auto picker = pane->integrationServiceSelectionController();
    ASSERT_TRUE(pickerShown());
    auto presented = pane->presentedViewControllers();
    EXPECT_NE(std::find(presented.begin(), presented.end(), picker), presented.end());
    support::pumpUntil([] { return false; }, 300ms); // lets the window manager draw the popover
    support::writeRootScreenshot(QStringLiteral("sharing-picker"));
    // "+" again closes the picker, and it stays closed; once more opens it again.
    int clicks = 0;
    auto counting = QObject::connect(pane->addIntegrationButton.get(), &QAbstractButton::clicked, [&] { ++clicks; });
    press(*pane->addIntegrationButton.get());
    ASSERT_TRUE(support::pumpUntil([&] { return clicks == 1; }, 60s));
    EXPECT_FALSE(picker->view()->isVisible());
    EXPECT_TRUE(pane->presentedViewControllers().empty());
    QObject::disconnect(counting);
    press(*pane->addIntegrationButton.get());
    ASSERT_TRUE(pickerShown());
    clickRow(*picker->tableView.get(), 0);
    ASSERT_TRUE(support::pumpUntil([&] { return opened.size() == 1; }, 60s));
    EXPECT_EQ(opened[0].rfind(dropbox.baseURL() + "/oauth2/authorize?", 0), 0u) << opened[0];
    EXPECT_EQ(signIn(0), 200);

    // Stored, first, selected and shown; its folder browser opens over the page.
    ASSERT_TRUE(support::pumpUntil([&] { return table().numberOfRows() == 1 && sheet() != nullptr; }, 60s));
    EXPECT_EQ(requestsTo(dropbox, "/oauth2/token"), 1u);
    EXPECT_EQ(requestsTo(dropbox, "/2/users/get_current_account"), 1u);
    EXPECT_EQ(rows(), (std::vector<Row> { { "Dropbox", "user@example.com", true } }));
    EXPECT_EQ(table().selectedRow(), 0);
    EXPECT_TRUE(pane->removeIntegrationButton->isEnabled());
    EXPECT_EQ(coordinator()->presenter->present(), coordinator()->viewController);
    auto account = stored().at(0);
    EXPECT_EQ(coordinator()->representedObject(), account);
    EXPECT_EQ(detail().accountTextField->text(), QStringLiteral("user@example.com"));
    EXPECT_EQ(detail().folderTextField->text(), QStringLiteral("/"));
    // The address and the date with its time are shown whole: the fields are as wide
    // as their texts, which are their tooltips as well.
    for (auto* field : { detail().accountTextField.get(), detail().dateTextField.get() }) {
        SCOPED_TRACE(field->text().toStdString());
        EXPECT_GT(field->minimumWidth(), field->fontMetrics().horizontalAdvance(field->text()));
        EXPECT_TRUE(support::pumpUntil([&] { return field->width() >= field->minimumWidth(); }, 60s));
        EXPECT_EQ(field->toolTip(), field->text());
    }
    EXPECT_EQ(account->service(), integration::Service::dropbox);
    EXPECT_EQ(account->name(), std::nullopt);
    EXPECT_EQ(account->folder()->path(), "/");
    auto browser = sheet();
    auto* sheetWindow = browser->hostWindow();
    ASSERT_NE(sheetWindow, nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return browser->operations().empty() && browser->browser->numberOfRows(0) == 2; }, 60s));
    EXPECT_EQ(requestsTo(dropbox, "/2/files/list_folder"), 1u) << "one root listing";
    support::pumpUntil([] { return false; }, 300ms); // lets the window manager draw the sheet
    support::writeRootScreenshot(QStringLiteral("sharing-browser"));

    // Photos chosen: the field shows it once the store has it.
    auto frame = browser->browser->frameOfRow(1, 0);
    click(*browser->browser.get(), frame.center());
    ASSERT_TRUE(support::pumpUntil([&] { return browser->operations().empty() && browser->selectionLabel->text() == QStringLiteral("/Photos"); }, 60s));
    press(*browser->selectButton.get());
    ASSERT_TRUE(support::pumpUntil([&] { return detail().folderTextField->text() == QStringLiteral("/Photos"); }, 60s));
    ASSERT_TRUE(support::pumpUntil([&] { return sheet() == nullptr; }, 60s));
    auto fresh = stored().at(0)->folder();
    EXPECT_EQ(fresh->path(), "/Photos");
    EXPECT_EQ(fresh->id(), std::optional<std::string>("id:Photos"));
    support::writeScreenshot(*window->contentView(), QStringLiteral("sharing-detail"));
}

TEST_F(SharingPaneTest, WithNoServiceConfiguredThereIsNothingToAdd)
{
    EXPECT_TRUE(pane->addIntegrationButton->isEnabled());
    integration::Deployment::setCurrent(integration::Deployment());
    // Any refresh of the pane (a click in the list) looks again.
    table().sendAction(QString(), nullptr);
    EXPECT_TRUE(support::pumpUntil([&] { return !pane->addIntegrationButton->isEnabled(); }, 60s));
}

TEST_F(SharingPaneTest, ImgurFromTheInstructionPageIsShownWithoutABrowser)
{
    imgur.addToken("tok-imgur");
    auto buttons = coordinator()->instructionController->buttons();
    ASSERT_EQ(buttons.size(), 3u);
    press(*buttons[2]);
    ASSERT_TRUE(support::pumpUntil([&] { return opened.size() == 1; }, 60s));
    EXPECT_EQ(opened[0].rfind(imgur.baseURL() + "/oauth2/authorize?", 0), 0u) << opened[0];
    EXPECT_EQ(answer(0, "access_token=tok-imgur&expires_in=3600&account_username=someone"), 200);
    ASSERT_TRUE(support::pumpUntil([&] { return table().numberOfRows() == 1; }, 60s));
    ASSERT_TRUE(support::pumpUntil([&] { return coordinator()->presenter->present() == coordinator()->viewController; }, 60s));
    EXPECT_EQ(requestsTo(imgur, "/3/account"), 1u);
    EXPECT_EQ(rows(), (std::vector<Row> { { "Imgur", "user@example.com", true } }));
    EXPECT_EQ(table().selectedRow(), 0);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_FALSE(detail().browseButton->isEnabled());
    EXPECT_EQ(detail().folderTextField->text(), QStringLiteral("/"));
    EXPECT_EQ(detail().nameTextField->text(), QStringLiteral("Imgur"));
}

TEST_F(SharingPaneTest, EverySignInAddsARowNewestFirstAndOnlyTheLatestOneCounts)
{
    // The same account twice: two rows, the second first.
    addDropbox();
    ASSERT_TRUE(support::pumpUntil([&] { return sheet() != nullptr; }, 60s));
    detail().dismiss(sheet());
    ASSERT_TRUE(support::pumpUntil([&] { return sheet() == nullptr; }, 60s));
    auto first = stored().at(0);
    addDropbox();
    auto both = stored();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1], first);
    EXPECT_EQ(rows(), (std::vector<Row> { { "Dropbox", "user@example.com", true }, { "Dropbox", "user@example.com", true } }));
    ASSERT_TRUE(support::pumpUntil([&] { return coordinator()->representedObject() == both[0]; }, 60s));
    EXPECT_EQ(table().selectedRow(), 0);
    ASSERT_TRUE(support::pumpUntil([&] { return sheet() != nullptr; }, 60s));
    detail().dismiss(sheet());
    ASSERT_TRUE(support::pumpUntil([&] { return sheet() == nullptr; }, 60s));
    EXPECT_NE(both[0]->credential().accessToken, both[1]->credential().accessToken);

    // Denied in the browser: nothing stored, nothing logged.
    logs->collector->clear();
    auto buttons = coordinator()->instructionController->buttons();
    closePicker();
    press(*pane->removeIntegrationButton.get());
    ASSERT_TRUE(support::pumpUntil([&] { return table().numberOfRows() == 1 && coordinator()->presenter->present() == coordinator()->instructionController; }, 60s));
    ASSERT_TRUE(support::pumpUntil([&] { return buttons[1]->isVisible(); }, 60s));
    press(*buttons[1]);
    ASSERT_TRUE(support::pumpUntil([&] { return opened.size() == 3; }, 60s));
    EXPECT_EQ(opened[2].rfind(google.baseURL() + "/o/oauth2/auth?", 0), 0u) << opened[2];
    answer(2, "error=access_denied");
    support::EventLoop::processPending();
    EXPECT_EQ(table().numberOfRows(), 1);
    EXPECT_TRUE(logs->collector->lines().empty()) << logs->collector->text();

    // A sign-in left open, then another: the first one's listener is closed, and only
    // the second adds a row.
    press(*buttons[1]);
    ASSERT_TRUE(support::pumpUntil([&] { return opened.size() == 4; }, 60s));
    auto abandoned = QUrl(QString::fromStdString(queryValue(opened[3], "redirect_uri")));
    EXPECT_TRUE(acceptsConnections(abandoned.port()));
    press(*buttons[0]);
    ASSERT_TRUE(support::pumpUntil([&] { return opened.size() == 5; }, 60s));
    EXPECT_FALSE(acceptsConnections(abandoned.port())) << "the abandoned sign-in still listens";
    EXPECT_EQ(signIn(4), 200);
    ASSERT_TRUE(support::pumpUntil([&] { return table().numberOfRows() == 2; }, 60s));
    EXPECT_EQ(stored().at(0)->service(), integration::Service::dropbox);
    EXPECT_EQ(requestsTo(google, "/o/oauth2/token"), 0u);
    EXPECT_TRUE(logs->collector->lines().empty()) << logs->collector->text();
}

TEST_F(SharingPaneTest, TokensStayInTheSecretStoreAndAFailedAccountRequestLogsOneLine)
{
    support::OutputCapture standardError;
    addDropbox();
    ASSERT_TRUE(support::pumpUntil([&] { return sheet() != nullptr; }, 60s));
    auto credential = stored().at(0)->credential();
    EXPECT_EQ(credential.accessToken.rfind("tok-", 0), 0u) << credential.accessToken;

    // A 401 for the account: one line, no row.
    dropbox.script("/2/users/get_current_account", support::reply(401, R"({"error_summary":"invalid_access_token/..","error":{".tag":"invalid_access_token"}})"));
    logs->collector->clear();
    detail().dismiss(sheet());
    closePicker();
    press(*pane->addIntegrationButton.get());
    auto picker = pane->integrationServiceSelectionController();
    ASSERT_TRUE(pickerShown());
    clickRow(*picker->tableView.get(), 0);
    ASSERT_TRUE(support::pumpUntil([&] { return opened.size() == 2; }, 60s));
    EXPECT_EQ(signIn(1), 200);
    ASSERT_TRUE(support::pumpUntil([&] { return !logs->collector->lines().empty(); }, 60s));
    support::pumpUntil([&] { return requestsTo(dropbox, "/2/users/get_current_account") == 2; }, 60s);
    EXPECT_EQ(table().numberOfRows(), 1);
    ASSERT_EQ(logs->collector->lines().size(), 1u) << logs->collector->text();
    EXPECT_NE(logs->collector->lines()[0].find("Failed to authorise integration with error: The account details could not be loaded."), std::string::npos)
        << logs->collector->lines()[0];

    // Where the issued tokens are, and where they are not.
    platform::foundation::UserDefaults::standard()->synchronize();
    stack.reset();
    auto errors = standardError.finish();
    auto secrets = home.file("config/Secrets.json");
    std::vector<std::string> tokens { "tok-1", "ref-1", "tok-2", "ref-2" };
    auto secretText = fileText(secrets);
    EXPECT_NE(secretText.find("tok-1"), std::string::npos);
    EXPECT_NE(secretText.find("ref-1"), std::string::npos);
    EXPECT_EQ(std::filesystem::status(secrets).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    auto defaults = platform::foundation::UserDefaults::standard()->file();
    struct Place {
        std::string name;
        std::string text;
    };
    // Nothing of the flow writes defaults: a file that is not there holds no token.
    std::vector<Place> places { { "defaults", fileText(defaults) }, { "database", fileText(home.file("Main.sqlite")) },
        { "database log", fileText(home.file("Main.sqlite-wal")) }, { "log", logs->collector->text() }, { "standard error", errors } };
    for (const auto& place : places)
        for (const auto& token : tokens)
            EXPECT_EQ(place.text.find(token), std::string::npos) << token << " in the " << place.name;
    auto output = std::filesystem::path(support::screenshotPath(QStringLiteral("x")).toStdString()).parent_path();
    if (std::filesystem::exists(defaults))
        std::filesystem::copy_file(defaults, output / "SharingFlow.Defaults.plist", std::filesystem::copy_options::overwrite_existing);
    std::ofstream(output / "SharingFlow.log") << logs->collector->text() << errors;
}

// A keyring in memory that refuses every write while it has a failure to tell.
class Keyring final : public platform::store::SecretStore::Backend {
public:
    std::string name() const override { return "Keyring stand-in"; }
    std::optional<std::string> read(const std::string& key) override
    {
        auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void write(const std::string& key, const std::string& value) override
    {
        if (failure)
            throw platform::store::StoreError(platform::store::StoreError::Kind::keyring, *failure);
        values[key] = value;
    }
    void remove(const std::string& key) override { values.erase(key); }

    std::optional<std::string> failure;
    std::map<std::string, std::string> values;
};

TEST_F(SharingPaneTest, AnAccountWhoseTokenCannotBeStoredEndsWithAnAlertAndATryAgainThatAddsIt)
{
    auto owned = std::make_unique<Keyring>();
    auto* keyring = owned.get();
    keyring->failure = "the Secret Service did not answer within 30 s";
    platform::store::SecretStore::setSharedBackend(std::move(owned));

    closePicker();
    press(*pane->addIntegrationButton.get());
    auto picker = pane->integrationServiceSelectionController();
    ASSERT_TRUE(pickerShown());
    clickRow(*picker->tableView.get(), 0);
    ASSERT_TRUE(support::pumpUntil([&] { return opened.size() == 1; }, 60s));
    EXPECT_EQ(signIn(0), 200);
    ASSERT_TRUE(support::pumpUntil([&] { return std::dynamic_pointer_cast<platform::ui::Alert>(window->attachedSheet()) != nullptr; }, 60s));
    auto alert = std::dynamic_pointer_cast<platform::ui::Alert>(window->attachedSheet());
    EXPECT_EQ(alert->messageText(), QStringLiteral("The Dropbox account user@example.com was not added"));
    EXPECT_TRUE(alert->informativeText().startsWith(QStringLiteral("The keyring did not answer: the Secret Service did not answer within 30 s.")))
        << alert->informativeText().toStdString();
    ASSERT_EQ(alert->buttons().size(), 2u);
    EXPECT_EQ(alert->buttons()[0]->text(), QStringLiteral("Try Again"));
    // Nothing half-stored: no row, no record, no secret.
    EXPECT_EQ(table().numberOfRows(), 0);
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(keyring->values.empty());
    ASSERT_TRUE(support::pumpUntil([&] { return alert->windowHandle() && alert->windowHandle()->isExposed(); }, 60s));
    support::pumpUntil([] { return false; }, 300ms); // lets the window manager draw the sheet
    support::writeRootScreenshot(QStringLiteral("sharing-keyring-alert"));

    // The keyring answers again: trying again adds the account with its secret.
    keyring->failure.reset();
    press(*alert->buttons()[0]);
    ASSERT_TRUE(support::pumpUntil([&] { return table().numberOfRows() == 1; }, 60s));
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(keyring->values.size(), 1u);
    EXPECT_EQ(stored().at(0)->credential().accessToken.rfind("tok-", 0), 0u);
}

TEST_F(SharingPaneTest, RemovingTheSelectedAccountDropsItsRowItsRecordAndItsSecret)
{
    addDropbox();
    ASSERT_TRUE(support::pumpUntil([&] { return sheet() != nullptr; }, 60s));
    detail().dismiss(sheet());
    ASSERT_TRUE(support::pumpUntil([&] { return sheet() == nullptr; }, 60s));
    auto key = stored().at(0)->string("credentialKey");
    ASSERT_TRUE(key.has_value());
    auto secretKey = Integration::secretKey(*key);
    EXPECT_TRUE(platform::store::SecretStore::shared().read(secretKey).has_value());
    press(*pane->removeIntegrationButton.get());
    ASSERT_TRUE(support::pumpUntil([&] { return table().numberOfRows() == 0; }, 60s));
    EXPECT_TRUE(stored().empty());
    EXPECT_FALSE(platform::store::SecretStore::shared().read(secretKey).has_value());
    EXPECT_EQ(table().selectedRow(), -1);
    EXPECT_FALSE(pane->removeIntegrationButton->isEnabled());
    EXPECT_EQ(coordinator()->presenter->present(), coordinator()->instructionController);
    EXPECT_TRUE(logs->collector->lines().empty()) << logs->collector->text();
}

// An account stored as a sign-in would have stored it, with token "tok".
std::shared_ptr<Integration> storeAccount(platform::store::DataStack& stack, const std::string& serviceID, std::optional<std::string> name = std::nullopt,
    std::chrono::seconds age = {})
{
    return persist::DataStack::create<Integration>(stack, [&](platform::store::Transaction& transaction) {
        auto made = transaction.create<Integration>();
        made->setString("serviceID", serviceID);
        made->setAccount("user@example.com");
        made->setName(name);
        made->setDate(std::chrono::system_clock::now() - age);
        made->setFolder(integration::Folder::make());
        made->setCredential(integration::Credential("tok", std::nullopt, std::nullopt, std::nullopt));
        return made;
    });
}

void deleteAccount(platform::store::DataStack& stack, const std::shared_ptr<Integration>& account)
{
    stack.performSynchronous([&](platform::store::Transaction& transaction) { transaction.deleteObject(transaction.edit(account)); });
}

struct Page {
    QString name;
    QString placeholder;
    QString account;
    QString folder;
    bool hasDate = false;
    bool hasIcon = false;
    friend bool operator==(const Page&, const Page&) = default;
};

std::ostream& operator<<(std::ostream& stream, const Page& page)
{
    return stream << "name '" << page.name.toStdString() << "' placeholder '" << page.placeholder.toStdString() << "' account '" << page.account.toStdString()
                  << "' folder '" << page.folder.toStdString() << "'" << (page.hasDate ? " dated" : "") << (page.hasIcon ? " (icon)" : "");
}

Page pageOf(AbstractIntegrationDetailViewController& page)
{
    return { page.nameTextField->text(), page.nameTextField->placeholderString(), page.accountTextField->text(), page.folderTextField->text(),
        !page.dateTextField->text().isEmpty(), !page.serviceImageView->pixmap().isNull() };
}

const Page emptyPage {};

// The detail coordinator on its own, its presenter the content of a window, over
// the library store.
class IntegrationDetailTest : public IntegrationSceneTest {
protected:
    void SetUp() override
    {
        IntegrationSceneTest::SetUp();
        if (IsSkipped())
            return;
        stack = sharingtest::openLibraryStore(home);
        logs.emplace();
        dropbox.setFolder("", { dropboxFolder("", "Photos") });
        dropbox.setFolder("id:Photos", {});
        host = platform::ui::ViewController::make<SceneHost>(QSize(420, 300));
        window = platform::ui::Window::make(QRect(120, 100, 420, 300), platform::ui::styleMask::titled);
        window->setContentViewController(host);
        presenter = new PresenterView(host->view());
        presenter->setGeometry(0, 0, 420, 300);
        window->orderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 60s));
        coordinator = IntegrationDetailController::make(presenter);
    }

    void TearDown() override
    {
        if (coordinator)
            for (const auto& presented : coordinator->viewController->presentedViewControllers())
                coordinator->viewController->dismiss(presented);
        coordinator.reset();
        IntegrationSceneTest::TearDown();
        window.reset();
        host.reset();
        support::pumpUntil([] { return integration::integrationQueue()->operationCount() == 0; }, 60s);
        support::EventLoop::processPending();
        logs.reset();
        platform::store::DataStack::setDefaultStack(nullptr);
        platform::store::SecretStore::setSharedBackend(nullptr);
    }

    IntegrationDetailViewController& detail() { return *coordinator->viewController; }
    IntegrationDetailFormController& form() { return *coordinator->formController; }
    void press(QWidget& widget)
    {
        ASSERT_TRUE(support::pumpUntil([&] { return widget.isVisible() && widget.isEnabled(); }, 60s));
        click(widget, widget.rect().center());
    }
    std::optional<std::string> storedName(const std::shared_ptr<Integration>& account)
    {
        auto fresh = stack->mainContext().fetchAll(platform::store::From<Integration>());
        for (const auto& found : fresh)
            if (found->objectID() == account->objectID())
                return found->name();
        return std::string("<gone>");
    }

    support::TemporaryDirectory home;
    std::shared_ptr<platform::store::DataStack> stack;
    std::optional<support::DefaultLogScope> logs;
    std::shared_ptr<SceneHost> host;
    std::shared_ptr<platform::ui::Window> window;
    PresenterView* presenter = nullptr;
    std::shared_ptr<IntegrationDetailController> coordinator;
};

TEST_F(IntegrationDetailTest, EachStatePresentsItsPageAndEmptiesTheOther)
{
    // Built: nothing presented yet.
    EXPECT_EQ(presenter->present(), nullptr);
    EXPECT_EQ(coordinator->state(), IntegrationDetailController::State::instruct);
    EXPECT_EQ(IntegrationDetailController::rawValue(IntegrationDetailController::State::edit), QStringLiteral("edit"));
    auto dropboxAccount = storeAccount(*stack, "Dropbox");
    auto imgurAccount = storeAccount(*stack, "Imgur", "Holidays");
    auto unknown = storeAccount(*stack, "Box");
    const Page dropboxPage { "Dropbox", "Dropbox", "user@example.com", "/", true, true };

    struct Step {
        const char* what;
        std::function<void()> call;
        IntegrationDetailController::State state;
        Page detailPage;
        Page formPage;
        bool browsable;
    };
    using State = IntegrationDetailController::State;
    std::vector<Step> steps {
        { "view none", [&] { coordinator->view(nullptr); }, State::instruct, emptyPage, emptyPage, false },
        { "view Dropbox", [&] { coordinator->view(dropboxAccount); }, State::view, dropboxPage, emptyPage, true },
        { "edit none", [&] { coordinator->edit(nullptr); }, State::instruct, emptyPage, emptyPage, false },
        { "edit Dropbox", [&] { coordinator->edit(dropboxAccount); }, State::edit, emptyPage, { "", "Dropbox", "user@example.com", "/", true, true }, false },
        { "view Imgur", [&] { coordinator->view(imgurAccount); }, State::view, { "Holidays", "Imgur", "user@example.com", "/", true, true }, emptyPage, false },
        { "view again", [&] { coordinator->view(imgurAccount); }, State::view, { "Holidays", "Imgur", "user@example.com", "/", true, true }, emptyPage, false },
        { "view unknown", [&] { coordinator->view(unknown); }, State::view, { "", "", "user@example.com", "/", true, false }, emptyPage, false },
        { "reset", [&] { coordinator->reset(); }, State::instruct, emptyPage, emptyPage, false },
        { "edit Imgur", [&] { coordinator->edit(imgurAccount); }, State::edit, emptyPage, { "Holidays", "Imgur", "user@example.com", "/", true, true }, false },
        { "instruct", [&] { coordinator->instruct(); }, State::instruct, emptyPage, emptyPage, false },
    };
    for (const auto& step : steps) {
        step.call();
        EXPECT_EQ(coordinator->state(), step.state) << step.what;
        std::shared_ptr<platform::ui::ViewController> page = coordinator->instructionController;
        if (step.state == State::view)
            page = coordinator->viewController;
        if (step.state == State::edit)
            page = coordinator->formController;
        EXPECT_EQ(presenter->present(), page) << step.what;
        EXPECT_TRUE(page->view()->isVisible()) << step.what;
        EXPECT_EQ(pageOf(detail()), step.detailPage) << step.what;
        EXPECT_EQ(pageOf(form()), step.formPage) << step.what;
        EXPECT_EQ(detail().browseButton->isEnabled(), step.browsable) << step.what;
    }
    EXPECT_FALSE(detail().nameTextField->isEditable());
    EXPECT_TRUE(form().nameTextField->isEditable());
}

TEST_F(IntegrationDetailTest, TheFormRenamesOnlyWhatItSavesAndShowsWhatTheStoreHolds)
{
    auto account = storeAccount(*stack, "Dropbox");
    coordinator->view(account);
    support::writeScreenshot(*window->contentView(), QStringLiteral("sharing-detail"));

    // Edit, type, Cancel: nothing stored, the typed text gone.
    press(*detail().editButton.get());
    ASSERT_TRUE(support::pumpUntil([&] { return presenter->present() == coordinator->formController; }, 60s));
    EXPECT_EQ(form().nameTextField->text(), QString());
    form().nameTextField->setText(QStringLiteral("Work"));
    support::writeScreenshot(*window->contentView(), QStringLiteral("sharing-form"));
    press(*form().cancelButton.get());
    ASSERT_TRUE(support::pumpUntil([&] { return presenter->present() == coordinator->viewController; }, 60s));
    EXPECT_EQ(storedName(account), std::nullopt);
    EXPECT_EQ(form().nameTextField->text(), QString());
    EXPECT_EQ(detail().nameTextField->text(), QStringLiteral("Dropbox"));

    // Edit, type, Save: stored, then shown.
    press(*detail().editButton.get());
    ASSERT_TRUE(support::pumpUntil([&] { return presenter->present() == coordinator->formController; }, 60s));
    form().nameTextField->setText(QStringLiteral("Work"));
    press(*form().saveButton.get());
    ASSERT_TRUE(support::pumpUntil([&] { return detail().nameTextField->text() == QStringLiteral("Work"); }, 60s));
    EXPECT_EQ(storedName(account), std::optional<std::string>("Work"));
    EXPECT_EQ(presenter->present(), coordinator->viewController);

    // An emptied name is no name: the page shows the service's.
    press(*detail().editButton.get());
    ASSERT_TRUE(support::pumpUntil([&] { return presenter->present() == coordinator->formController; }, 60s));
    EXPECT_EQ(form().nameTextField->text(), QStringLiteral("Work"));
    form().nameTextField->setText(QString());
    press(*form().saveButton.get());
    ASSERT_TRUE(support::pumpUntil([&] { return storedName(account) == std::nullopt; }, 60s));
    ASSERT_TRUE(support::pumpUntil([&] { return detail().nameTextField->text() == QStringLiteral("Dropbox"); }, 60s));
    EXPECT_TRUE(logs->collector->lines().empty()) << logs->collector->text();

    // Saved while the account is being deleted: one line, the page keeps the stored name.
    press(*detail().editButton.get());
    ASSERT_TRUE(support::pumpUntil([&] { return presenter->present() == coordinator->formController; }, 60s));
    form().nameTextField->setText(QStringLiteral("Gone"));
    deleteAccount(*stack, account);
    press(*form().saveButton.get());
    ASSERT_TRUE(support::pumpUntil([&] { return !logs->collector->lines().empty(); }, 60s));
    support::EventLoop::processPending();
    ASSERT_EQ(logs->collector->lines().size(), 1u) << logs->collector->text();
    EXPECT_NE(logs->collector->lines()[0].find("Failed to update integration with error: "), std::string::npos) << logs->collector->lines()[0];
    EXPECT_EQ(presenter->present(), coordinator->viewController);
    EXPECT_EQ(detail().nameTextField->text(), QStringLiteral("Dropbox"));
}

TEST_F(IntegrationDetailTest, EditWithoutAnAccountDoesNothingAndAFailedFolderCommitKeepsTheOldPath)
{
    coordinator->instruct();
    detail().editButton->click();
    support::EventLoop::processPending();
    EXPECT_EQ(presenter->present(), coordinator->instructionController);

    auto account = storeAccount(*stack, "Dropbox");
    coordinator->browse(account);
    EXPECT_EQ(presenter->present(), coordinator->viewController);
    std::shared_ptr<IntegrationBrowserViewController> browser;
    ASSERT_TRUE(support::pumpUntil([&] {
        auto presented = detail().presentedViewControllers();
        browser = presented.empty() ? nullptr : std::dynamic_pointer_cast<IntegrationBrowserViewController>(presented[0]);
        return browser && browser->operations().empty() && browser->browser->numberOfRows(0) == 1;
    }, 60s));
    click(*browser->browser.get(), browser->browser->frameOfRow(0, 0).center());
    ASSERT_TRUE(support::pumpUntil([&] { return browser->operations().empty() && browser->selectionLabel->text() == QStringLiteral("/Photos"); }, 60s));
    deleteAccount(*stack, account);
    press(*browser->selectButton.get());
    ASSERT_TRUE(support::pumpUntil([&] { return !logs->collector->lines().empty(); }, 60s));
    support::EventLoop::processPending();
    ASSERT_EQ(logs->collector->lines().size(), 1u) << logs->collector->text();
    EXPECT_NE(logs->collector->lines()[0].find("Failed to update integration with error: "), std::string::npos);
    EXPECT_EQ(detail().folderTextField->text(), QStringLiteral("/"));
}

TEST_F(SharingPaneTest, RowsNameTheServiceWithoutANameAndTakeTheSelectedColoursOnlyInTheKeyWindow)
{
    storeAccount(*stack, "GoogleDrive", "", 30s);
    storeAccount(*stack, "Dropbox", "Work", 20s);
    storeAccount(*stack, "Box", std::nullopt, 10s);
    ASSERT_TRUE(support::pumpUntil([&] { return table().numberOfRows() == 3; }, 60s));
    EXPECT_EQ(rows(), (std::vector<Row> { { "", "user@example.com", false }, { "Work", "user@example.com", true }, { "Google Drive", "user@example.com", true } }));

    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return window->isActiveWindow(); }, 60s));
    clickRow(table(), 1);
    ASSERT_TRUE(support::pumpUntil([&] { return table().selectedRow() == 1 && coordinator()->representedObject() != nullptr; }, 60s));
    EXPECT_TRUE(pane->removeIntegrationButton->isEnabled());
    EXPECT_EQ(detail().nameTextField->text(), QStringLiteral("Work"));
    auto* cell = qobject_cast<IntegrationPreferenceTableCellView*>(table().view(0, 1, false));
    ASSERT_NE(cell, nullptr);
    auto appearance = platform::ui::effectiveAppearance(cell);
    auto colour = [&](platform::ui::SystemColor which) { return platform::ui::systemColor(which, appearance); };
    ASSERT_TRUE(support::pumpUntil([&] { return cell->isHighlighted(); }, 60s));
    EXPECT_EQ(cell->nameTextField->textColor(), colour(platform::ui::SystemColor::alternateSelectedControlText));
    EXPECT_EQ(cell->accountTextField->textColor(), colour(platform::ui::SystemColor::alternateSelectedControlText));
    support::writeScreenshot(*window->contentView(), QStringLiteral("sharing-two"));

    auto other = platform::ui::Window::make(QRect(300, 300, 200, 120), platform::ui::styleMask::titled);
    other->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return other->isActiveWindow() && !cell->isHighlighted() && cell->nameTextField->textColor() == colour(platform::ui::SystemColor::label); }, 60s));
    EXPECT_EQ(cell->accountTextField->textColor(), colour(platform::ui::SystemColor::secondaryLabel));
    other->close();
}

}}
}
