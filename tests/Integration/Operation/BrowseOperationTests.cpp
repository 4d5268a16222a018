#include "Integration/Fakes/FakeServices.hpp"

#include "Integration/Integration/Deployment.hpp"
#include "Integration/Operation/Browse/BrowseOperation.hpp"
#include "Integration/Operation/Browse/GoogleDriveBrowseOperation.hpp"
#include "Integration/Operation/Factory/OperationFactory.hpp"
#include "Integration/Operation/Share/ShareOperation.hpp"
#include "Platform/Foundation/GlobalQueue.hpp"

#include "Support/EventLoop.hpp"
#include "Support/MainQueueDrain.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <QLocale>

#include <gtest/gtest.h>

#include <fstream>

namespace { namespace TAVRO_TEST_FILE {

using namespace integration;
using namespace std::chrono_literals;
using platform::network::JSON;
using support::reply;

std::string folderEntry(const std::string& name, bool noAccess = false)
{
    JSON entry { { ".tag", "folder" }, { "name", name }, { "path_display", "/" + name }, { "id", "id:" + name } };
    if (noAccess)
        entry["sharing_info"] = JSON { { "read_only", false }, { "no_access", true } };
    return entry.dump();
}

std::string fileEntry(const std::string& name)
{
    return JSON { { ".tag", "file" }, { "name", name }, { "id", "id:" + name } }.dump();
}

std::string driveFile(const std::string& id, const std::string& name)
{
    return JSON { { "id", id }, { "name", name } }.dump();
}

std::vector<std::string> names(const std::vector<Folder::Handle>& folders)
{
    std::vector<std::string> result;
    for (const auto& folder : folders)
        result.push_back(folder->name());
    return result;
}

struct Load {
    int callbacks = 0;
    std::shared_ptr<const sturdel::Error> error;
    bool loadingDuringCallback = false;
};

class BrowseOperationTest : public support::EventLoopTest {
protected:
    void SetUp() override
    {
        support::EventLoopTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Deployment deployment;
        deployment.dropbox = { { "dk", "ds" }, dropbox.baseURL(), dropbox.baseURL(), dropbox.baseURL(), dropbox.baseURL() };
        deployment.googleDrive = { { "gk", "gs" }, google.baseURL(), google.baseURL() };
        Deployment::setCurrent(deployment);
        previousQueue = integrationQueue();
        queue = platform::foundation::OperationQueue::make();
        setIntegrationQueue(queue);
        dropbox.setFolder("", { folderEntry("b"), folderEntry("C"), fileEntry("x.gif"), folderEntry("a"), folderEntry("Locked", true) });
        dropbox.setFolder("/a", { folderEntry("a2"), folderEntry("a1") });
        dropbox.setFolder("/b", {});
        dropbox.setFolder("/C", { folderEntry("c1") });
        dropbox.setFolder("/a/a1", { folderEntry("deep") });
        dropbox.setFolder("/a/a2", {});
        dropbox.setFolder("/C/c1", {});
        dropbox.setFolder("/a/a1/deep", {});
    }
    void TearDown() override
    {
        setIntegrationQueue(previousQueue);
        Deployment::setCurrent(Deployment());
    }

    std::shared_ptr<BrowseOperation> load(const Folder::Handle& folder, int depth, Service service, Load& result)
    {
        return folder->load(depth, Credential("tok", std::nullopt, std::nullopt, std::nullopt), service,
            [&result, folder](const std::shared_ptr<const sturdel::Error>& error) {
                ++result.callbacks;
                result.error = error;
                result.loadingDuringCallback = folder->isLoading();
            });
    }

    void settle(const Folder::Handle& folder, Load& result)
    {
        ASSERT_TRUE(support::pumpUntil([&] { return result.callbacks > 0 && !folder->isLoading() && queue->operationCount() == 0; }, 60s));
    }

    fakes::FakeDropbox dropbox;
    fakes::FakeGoogleDrive google;
    std::shared_ptr<platform::foundation::OperationQueue> previousQueue;
    std::shared_ptr<platform::foundation::OperationQueue> queue;
};

TEST_F(BrowseOperationTest, DropboxListsALevelBelowTheChildrenInNameOrder)
{
    auto root = Folder::make();
    Load result;
    std::vector<std::string> order;
    auto operation = load(root, 1, Service::dropbox, result);
    operation->didFinish().observeValues([&](const Folder::Handle& folder) {
        order.push_back("didFinish");
        EXPECT_EQ(folder, root);
        EXPECT_TRUE(root->isLoaded());
    });
    settle(root, result);
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(result.loadingDuringCallback);
    EXPECT_FALSE(root->operation());
    EXPECT_EQ(order, std::vector<std::string> { "didFinish" });

    auto requests = dropbox.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].body, R"({"path":""})");
    std::multiset<std::string> rest { requests[1].body, requests[2].body, requests[3].body };
    EXPECT_EQ(rest, (std::multiset<std::string> { R"({"path":"/a"})", R"({"path":"/b"})", R"({"path":"/C"})" }));
    for (const auto& request : requests)
        EXPECT_EQ(request.header("Authorization"), "Bearer tok");

    auto children = root->children();
    EXPECT_EQ(names(children), (std::vector<std::string> { "a", "b", "C" }));
    EXPECT_TRUE(root->isLoaded());
    EXPECT_EQ(children[0]->id(), "id:a");
    EXPECT_EQ(children[0]->path(), "/a");
    for (const auto& child : children)
        EXPECT_TRUE(child->isLoaded()) << child->name();
    EXPECT_EQ(names(children[0]->children()), (std::vector<std::string> { "a1", "a2" }));
    EXPECT_FALSE(children[0]->children()[0]->isLoaded());
    EXPECT_TRUE(children[1]->children().empty());
}

TEST_F(BrowseOperationTest, DepthZeroListsOnceAndAnEmptyFolderIsLoaded)
{
    auto root = Folder::make();
    Load result;
    load(root, 0, Service::dropbox, result);
    settle(root, result);
    EXPECT_EQ(dropbox.requests().size(), 1u);
    EXPECT_EQ(names(root->children()), (std::vector<std::string> { "a", "b", "C" }));
    for (const auto& child : root->children())
        EXPECT_FALSE(child->isLoaded());

    // Loaded on its own, a Dropbox folder is addressed by its id.
    dropbox.setFolder("id:b", {});
    auto b = root->children()[1];
    Load empty;
    load(b, 0, Service::dropbox, empty);
    settle(b, empty);
    EXPECT_TRUE(b->isLoaded());
    EXPECT_TRUE(b->children().empty());
    EXPECT_EQ(dropbox.requests().back().body, R"({"path":"id:b"})");
}

TEST_F(BrowseOperationTest, ANegativeDepthLoadsTheWholeTree)
{
    auto root = Folder::make();
    Load result;
    load(root, -1, Service::dropbox, result);
    settle(root, result);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(dropbox.requests().size(), 8u);
    auto a1 = root->children()[0]->children()[0];
    EXPECT_EQ(a1->path(), "/a/a1");
    ASSERT_EQ(a1->children().size(), 1u);
    EXPECT_TRUE(a1->children()[0]->isLoaded());
}

TEST_F(BrowseOperationTest, AFailedLevelFailsTheOperationAndLeavesTheTree)
{
    dropbox.script("list_folder:/C", reply(500, R"({"error":{"message":"Backend Error"}})"));
    dropbox.setFolder("/C", {});
    auto root = Folder::make(std::nullopt, "", { Folder::make("old", "old") });
    Load result;
    load(root, 1, Service::dropbox, result);
    settle(root, result);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->description(), R"({"error":{"message":"Backend Error"}})");
    EXPECT_EQ(names(root->children()), std::vector<std::string> { "old" });
    EXPECT_FALSE(root->isLoaded());

    google.script("q:" + GoogleDriveBrowseOperation::query(std::nullopt), reply(500, R"({"error":{"code":500,"message":"Backend Error"}})"));
    auto driveRoot = Folder::make();
    Load drive;
    load(driveRoot, 0, Service::googleDrive, drive);
    settle(driveRoot, drive);
    ASSERT_TRUE(drive.error);
    EXPECT_EQ(drive.error->description(), "Backend Error");
}

TEST_F(BrowseOperationTest, GoogleDriveQueriesFoldersByParentID)
{
    google.setChildren("root", { driveFile("f2", "Zeta"), driveFile("f1", "alpha"), driveFile("", "no id?"), driveFile("f3", "") });
    google.setChildren("x'y", { driveFile("f4", "inner") });
    auto root = Folder::make();
    Load result;
    load(root, 0, Service::googleDrive, result);
    settle(root, result);
    auto request = google.requests().at(0);
    EXPECT_EQ(request.queryValue("q"), "mimeType = 'application/vnd.google-apps.folder' and 'root' in parents");
    EXPECT_EQ(request.queryValue("fields"), "files(id,name)");
    EXPECT_EQ(names(root->children()), (std::vector<std::string> { "alpha", "no id?", "Zeta" }));

    auto quoted = Folder::make("x'y", "Q");
    Load inner;
    load(quoted, 0, Service::googleDrive, inner);
    settle(quoted, inner);
    EXPECT_EQ(google.requests().back().queryValue("q"), R"(mimeType = 'application/vnd.google-apps.folder' and 'x\'y' in parents)");
}

TEST_F(BrowseOperationTest, CancelWithListingsInFlightChangesNothing)
{
    // The listing is held until the cancel is made, and then answered.
    dropbox.script("list_folder:", reply(200, JSON { { "entries", JSON::array({ JSON::parse(folderEntry("late")) }) } }.dump()));
    dropbox.hold();
    auto root = Folder::make();
    Load result;
    auto operation = load(root, 0, Service::dropbox, result);
    int cancels = 0;
    operation->didCancel().observeValues([&](const platform::reactive::Unit&) { ++cancels; });
    ASSERT_TRUE(support::pumpUntil([&] { return dropbox.server.arrivedCount() == 1 && !operation->requests().empty(); }, 60s));
    operation->cancel();
    dropbox.releaseHeld();
    ASSERT_TRUE(support::pumpUntil([&] { return !root->isLoading() && queue->operationCount() == 0; }, 60s));
    // The listings in flight have ended (cut, or answered late), and what their
    // ends queued has run.
    ASSERT_TRUE(support::pumpUntil([&] {
        auto const requests = operation->requests();
        return std::all_of(requests.begin(), requests.end(), [](const auto& request) { return request->isFinished(); });
    }, 1min));
    // A JSON reply is decoded on its own serial queue on the way to the main one.
    platform::foundation::globalQueue(platform::foundation::QualityOfService::userInitiated)->sync([] { });
    ASSERT_TRUE(support::drainMainQueue());
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(result.callbacks, 0);
    EXPECT_TRUE(root->children().empty());
    EXPECT_FALSE(root->isLoaded());
    EXPECT_TRUE(operation->state().isCancelled());
    operation->cancel();
    EXPECT_EQ(cancels, 1);
}

TEST_F(BrowseOperationTest, ACancelAfterTheEndSendsNothing)
{
    auto root = Folder::make();
    Load result;
    auto operation = load(root, 0, Service::dropbox, result);
    settle(root, result);
    int events = 0;
    operation->didTerminate().observeValues([&](const platform::reactive::Unit&) { ++events; });
    operation->cancel();
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(operation->state().isFinished());
}

TEST(OperationFactory, ChecksAndBuildsTheServicesOperations)
{
    support::TemporaryDirectory directory;
    auto file = directory.file("a.gif");
    std::ofstream(file) << "gif";
    Credential credential("tok", std::nullopt, std::nullopt, std::nullopt);

    auto kindOf = [](auto&& construct) -> std::string {
        try {
            construct();
            return "built";
        } catch (const ShareOperationFactory::Error& error) {
            return error.kind() == ShareOperationFactory::Error::Kind::missingURL ? "missingURL" : "missingFile";
        } catch (const OAuthOperationFactory::Error& error) {
            if (error.kind() == OAuthOperationFactory::Error::Kind::missingService)
                return "missingService";
            return "unsupportedService(" + error.service()->id() + ")";
        }
    };
    struct Case {
        std::optional<std::filesystem::path> url;
        std::optional<Service> service;
        std::string expected;
    };
    std::vector<Case> cases {
        { std::nullopt, std::nullopt, "missingURL" },
        { directory.file("missing.gif"), std::nullopt, "missingFile" },
        { directory.file("missing.gif"), Service::dropbox, "missingFile" },
        { directory.path(), Service::imgur, "built" },
        { file, std::nullopt, "missingService" },
        { file, Service::imgur, "built" },
    };
    for (const auto& [url, service, expected] : cases)
        EXPECT_EQ(kindOf([&] { return ShareOperationFactory(url, nullptr, credential, service).construct(); }), expected) << expected;

    BrowseOperationFactory browse(nullptr, 2, credential, Service::imgur);
    EXPECT_EQ(kindOf([&] { return browse.construct(); }), "unsupportedService(Imgur)");
    browse.service.reset();
    EXPECT_EQ(kindOf([&] { return browse.construct(); }), "missingService");

    browse.service = Service::dropbox;
    auto first = browse.construct();
    auto second = browse.construct();
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->folder()->isRoot());
    EXPECT_FALSE(first->folder()->id());
    EXPECT_TRUE(first->folder()->children().empty());
    EXPECT_NE(first->folder(), second->folder());
    EXPECT_EQ(first->depth(), 2);

    auto given = Folder::make("id", "Given");
    BrowseOperationFactory withFolder(given, 0, credential, Service::googleDrive);
    EXPECT_EQ(withFolder.construct()->folder(), given);
    ShareOperationFactory share(file, given, credential, Service::dropbox);
    auto operation = share.construct();
    EXPECT_EQ(operation->folder(), given);
    EXPECT_EQ(operation->service(), Service::dropbox);
    EXPECT_NE(share.construct(), operation);
}

}}
