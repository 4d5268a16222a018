#include "Persist/Migration/MigrationTestSupport.hpp"
#include "Persist/Model/AppURL.hpp"
#include "Persist/Model/DataStack.hpp"
#include "Persist/Model/Integration.hpp"
#include "Persist/Model/Media.hpp"
#include "Persist/Model/Sharing.hpp"
#include "Persist/PersistTestSupport.hpp"
#include "Platform/Store/RawSQLite.hpp"
#include "Platform/Store/SecretStore.hpp"

#include <gtest/gtest.h>

#include <iterator>

namespace { namespace TAVRO_TEST_FILE {

using namespace persist;
using namespace persisttest;
using platform::store::From;
using platform::store::SecretStore;

std::string contents(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

class SetUpMigrationTest : public HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        SecretStore::setSharedBackend(SecretStore::fileBackend(std::filesystem::path(home.path()) / "secrets.json"));
    }

    void TearDown() override
    {
        SecretStore::setSharedBackend(nullptr);
        HomeTest::TearDown();
    }

    void setUpAndWait(DataStack::Seams seams = {})
    {
        bool completed = false;
        DataStack::setUp([&] { completed = true; }, {}, std::move(seams));
        ASSERT_TRUE(support::pumpUntil([&] { return completed; }, std::chrono::minutes(2)));
    }
};

TEST_F(SetUpMigrationTest, StoreOfTheFirstVersionReachesTheLast)
{
    auto file = AppURL::store();
    auto work = std::filesystem::path(home.path()) / "work";
    std::filesystem::create_directories(work);
    auto composed = package(work, "Item.tavro", audiovisuals({ 1.2, 2.4 }));
    auto exported = fileOfSize(work / "Item.gif", 12345);
    {
        auto stack = storeAt(file, "1.0.0");
        stack->performSynchronous([&](Transaction& transaction) {
            std::vector<std::shared_ptr<Object>> integrations;
            for (auto token : { "tok-a", "tok-b" }) {
                auto integration = make(transaction, "Integration");
                integration->setString("typeString", std::string("Dropbox"));
                integration->setString("credentialAccessToken", std::string(token));
                integration->setString("credentialRefreshToken", std::string(token) + "-refresh");
                integration->setString("folderPath", std::string("/"));
                integrations.push_back(integration);
            }
            std::vector<std::shared_ptr<Object>> recordings;
            for (int index = 0; index < 3; ++index) {
                auto recording = make(transaction, "Recording");
                recording->setReal("date", 1.6e9 + index);
                recording->setString("exportUrl", fileURL(index == 0 ? exported : work / "gone.gif"));
                if (index == 0)
                    recording->setString("documentUrl", fileURL(composed));
                recordings.push_back(recording);
            }
            for (int index = 0; index < 4; ++index) {
                auto sharing = make(transaction, "Sharing");
                if (index != 3)
                    sharing->setReal("date", 1.7e9);
                sharing->setString("urlString", "https://dropbox.example/s/" + std::to_string(index));
                sharing->setRelated("integration", integrations[static_cast<std::size_t>(index % 2)]);
                sharing->setRelated("recording", recordings[index == 3 ? 2 : 0]);
            }
        });
    }

    std::vector<std::string> steps;
    setUpAndWait({ .migrationObserver = [&](const std::string& source, const std::string& destination, bool isCustom) {
        steps.push_back(source + " > " + destination + (isCustom ? " custom" : ""));
    } });
    EXPECT_EQ(steps, (std::vector<std::string> { "1.0.0 > 1.1.0", "1.1.0 > 1.1.1", "1.1.1 > 1.1.2", "1.1.2 > 1.1.3 custom",
                         "1.1.3 > 1.2.0 custom", "1.2.0 > 1.3.0 custom", "1.3.0 > 1.4.0 custom", "1.4.0 > 2.0.0 custom",
                         "2.0.0 > 2.4.0 custom", "2.4.0 > 2.6.0" }));
    EXPECT_EQ(writer->containing("Core Data store was successfully set up at: ").size(), 1u);

    auto stack = platform::store::DataStack::defaultStack();
    auto& context = stack->mainContext();
    auto media = context.fetchAll(From<Media>().orderBy(platform::store::OrderBy::ascending("date")));
    ASSERT_EQ(media.size(), 3u);
    EXPECT_EQ(media[0]->duration(), 4);
    EXPECT_EQ(media[0]->fileSize(), 12345);
    EXPECT_EQ(media[1]->fileSize(), std::nullopt);
    EXPECT_EQ(media[2]->sharings().size(), 0u);
    EXPECT_EQ(media[0]->sharings().size(), 3u);
    auto sharings = context.fetchAll(From<Sharing>());
    ASSERT_EQ(sharings.size(), 3u);
    EXPECT_EQ(sharings[0]->service(), integration::Service::dropbox);
    EXPECT_EQ(sharings[0]->url(), "https://dropbox.example/s/0");

    auto integrations = context.fetchAll(From<Integration>());
    ASSERT_EQ(integrations.size(), 2u);
    EXPECT_EQ(integrations[0]->service(), integration::Service::dropbox);
    EXPECT_EQ(integrations[0]->credential().accessToken, "tok-a");
    EXPECT_EQ(integrations[1]->credential().refreshToken, "tok-b-refresh");
    EXPECT_EQ(integrations[0]->sharings().size(), 2u);
    for (auto suffix : { "", "-wal" }) {
        auto bytes = contents(file.string() + suffix);
        EXPECT_EQ(bytes.find("tok-a"), std::string::npos) << suffix;
        EXPECT_EQ(bytes.find("tok-b"), std::string::npos) << suffix;
    }
}

TEST_F(SetUpMigrationTest, MigrationFailingHalfWayKeepsTheOriginalAside)
{
    auto file = AppURL::store();
    {
        auto stack = storeAt(file, "1.0.0");
        stack->performSynchronous([](Transaction& transaction) {
            make(transaction, "Recording")->setString("urlString", std::string("https://example.com"));
            // A text where every version keeps a date: the inferred copy refuses it.
            make(transaction, "Recording")->setValue("date", std::string("yesterday"));
        });
    }
    {
        storetest::RawSQLite raw(file.string());
        raw.execute("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    auto original = contents(file);
    setUpAndWait();
    EXPECT_EQ(writer->containing("[ERROR] Core Data store failed to set up with error: The store migration failed: ").size(), 1u);
    EXPECT_EQ(writer->containing("Core Data store was successfully recreated up at: ").size(), 1u);
    std::vector<std::filesystem::path> aside;
    for (auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        auto name = entry.path().filename().string();
        if (name.starts_with("Main.sqlite.broken-") && !name.ends_with("-wal") && !name.ends_with("-shm"))
            aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(contents(aside[0]), original);
    EXPECT_EQ(platform::store::DataStack::defaultStack()->mainContext().fetchCount(From<Media>()), 0);
    storetest::RawSQLite raw(file.string());
    EXPECT_EQ(raw.scalar("SELECT value FROM _StoreMetadata WHERE key = 'version'"), "2.6.0");
}

}}
