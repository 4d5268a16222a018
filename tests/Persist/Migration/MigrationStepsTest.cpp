#include "Persist/Migration/MigrationTestSupport.hpp"
#include "Persist/PersistTestSupport.hpp"

#include <gtest/gtest.h>

namespace { namespace TAVRO_TEST_FILE {

using namespace persist;
using namespace persisttest;
using platform::store::FetchRequest;
using platform::store::Value;

class MigrationStepsTest : public support::EventLoopTest {
protected:
    std::string file() const { return folder.file("Main.sqlite"); }

    // Migrates the fixture to `version` and opens it there.
    std::shared_ptr<platform::store::DataStack> migrateTo(const std::string& version)
    {
        platform::store::migrateStore(file(), mainModel(), version, migrationMappingProviders());
        return storeAt(file(), version);
    }

    std::vector<std::shared_ptr<Object>> all(platform::store::DataStack& stack, const std::string& entity)
    {
        return stack.mainContext().fetchObjects(FetchRequest { entity, {}, {} }, nullptr);
    }

    support::TemporaryDirectory folder;
};

TEST_F(MigrationStepsTest, SharingTakesItsIntegrationsTypeAt113)
{
    storeAt(file(), "1.1.2")->performSynchronous([](Transaction& transaction) {
        auto integration = make(transaction, "Integration");
        integration->setString("typeString", std::string("Dropbox"));
        make(transaction, "Sharing")->setRelated("integration", integration);
        make(transaction, "Sharing");
    });
    auto sharings = all(*migrateTo("1.1.3"), "Sharing");
    ASSERT_EQ(sharings.size(), 2u);
    EXPECT_EQ(sharings[0]->string("typeString"), "Dropbox");
    EXPECT_EQ(sharings[1]->string("typeString"), std::nullopt);
}

TEST_F(MigrationStepsTest, DatelessSharingIsDroppedAt120AndItsObjectsRemain)
{
    storeAt(file(), "1.1.3")->performSynchronous([](Transaction& transaction) {
        auto integration = make(transaction, "Integration");
        integration->setString("typeString", std::string("Imgur"));
        auto recording = make(transaction, "Recording");
        recording->setString("urlString", std::string("https://example.com/r"));
        for (bool dated : { true, false }) {
            auto sharing = make(transaction, "Sharing");
            if (dated)
                sharing->setReal("date", 1.5e9);
            sharing->setString("urlString", std::string("https://i.imgur.com/x.gifv"));
            sharing->setString("typeString", std::string("Imgur"));
            sharing->setRelated("integration", integration);
            sharing->setRelated("recording", recording);
        }
    });
    auto stack = migrateTo("1.2.0");
    auto sharings = all(*stack, "Sharing");
    ASSERT_EQ(sharings.size(), 1u);
    EXPECT_EQ(sharings[0]->string("url"), "https://i.imgur.com/x.gifv");
    auto integrations = all(*stack, "Integration");
    ASSERT_EQ(integrations.size(), 1u);
    EXPECT_EQ(integrations[0]->string("type"), "Imgur");
    auto recordings = all(*stack, "Recording");
    ASSERT_EQ(recordings.size(), 1u);
    EXPECT_EQ(recordings[0]->string("url"), "https://example.com/r");
    EXPECT_EQ(recordings[0]->relatedMany("sharings").size(), 1u);
}

TEST_F(MigrationStepsTest, SharingPathsBecomeFileURLsAt140)
{
    const std::pair<Value, std::optional<std::string>> cases[] = {
        { std::string("/tmp/b.gif"), "file:///tmp/b.gif" },
        { std::string("/tmp/a b.gif"), "file:///tmp/a%20b.gif" },
        { Value {}, std::nullopt },
        { std::int64_t(42), std::nullopt },
    };
    storeAt(file(), "1.3.0")->performSynchronous([&](Transaction& transaction) {
        auto integration = make(transaction, "Integration");
        integration->setString("type", std::string("GoogleDrive"));
        for (auto& [value, expected] : cases) {
            auto sharing = make(transaction, "Sharing");
            sharing->setValue("exportUrl", value);
            sharing->setString("typeString", std::string("GoogleDrive"));
        }
    });
    auto stack = migrateTo("1.4.0");
    auto sharings = all(*stack, "Sharing");
    ASSERT_EQ(sharings.size(), std::size(cases));
    for (std::size_t index = 0; index < sharings.size(); ++index) {
        EXPECT_EQ(sharings[index]->string("exportUrl"), cases[index].second) << index;
        EXPECT_EQ(sharings[index]->string("serviceId"), "GoogleDrive");
    }
    EXPECT_EQ(all(*stack, "Integration")[0]->string("serviceId"), "GoogleDrive");
}

TEST_F(MigrationStepsTest, RecordingBecomesMediaAt200)
{
    storeAt(file(), "1.4.0")->performSynchronous([](Transaction& transaction) {
        auto recording = make(transaction, "Recording");
        recording->setString("documentUrl", std::string("file:///p.tavro"));
        recording->setString("exportUrl", std::string("file:///e.gif"));
        recording->setString("codecRaw", std::string("avc1"));
        auto sharing = make(transaction, "Sharing");
        sharing->setRelated("recording", recording);
        sharing->setString("serviceId", std::string("Dropbox"));
    });
    auto stack = migrateTo("2.0.0");
    auto media = all(*stack, "Media");
    ASSERT_EQ(media.size(), 1u);
    EXPECT_EQ(media[0]->string("documentURL"), "file:///p.tavro");
    EXPECT_EQ(media[0]->string("exportURL"), "file:///e.gif");
    EXPECT_EQ(media[0]->string("codecRaw"), "avc1");
    auto sharings = media[0]->relatedMany("sharings");
    ASSERT_EQ(sharings.size(), 1u);
    EXPECT_EQ(sharings[0]->string("serviceID"), "Dropbox");
}

TEST_F(MigrationStepsTest, ItemDurationAndFileSizeAt240)
{
    auto logger = std::make_shared<CollectingWriter>();
    auto previous = internal::Logger::defaultInstance();
    internal::Logger::setDefaultInstance(internal::Logger::make(true, logger));
    struct Case {
        const char* name;
        std::optional<std::string> body;
        std::optional<std::size_t> exportSize;
        double duration;
        std::optional<std::int64_t> fileSize;
        bool warns;
    };
    const Case cases[] = {
        { "sum", audiovisuals({ 1.2, 2.4 }), 12345, 4, 12345, false },
        { "twice", audiovisuals({ 1.2, 1.2 }), std::nullopt, 2, std::nullopt, false },
        { "half", audiovisuals({ 2.5 }), 0, 3, 0, false },
        { "empty", audiovisuals({}), std::nullopt, 0, std::nullopt, false },
        { "none", std::string("<key>tracks</key><array/>"), std::nullopt, 0, std::nullopt, true },
        { "undated", std::string("<key>audiovisuals</key><array><dict><key>filename</key><string>a.mov</string></dict></array>"), std::nullopt, 0, std::nullopt, true },
        { "nodocument", std::nullopt, std::nullopt, 0, std::nullopt, false },
    };
    storeAt(file(), "2.0.0")->performSynchronous([&](Transaction& transaction) {
        for (auto& entry : cases) {
            auto media = make(transaction, "Media");
            if (entry.body)
                media->setString("documentURL", fileURL(package(folder.path(), std::string(entry.name) + ".tavro", *entry.body)));
            auto exported = std::filesystem::path(folder.path()) / (std::string(entry.name) + ".gif");
            if (entry.exportSize)
                fileOfSize(exported, *entry.exportSize);
            media->setString("exportURL", fileURL(exported));
        }
    });
    auto media = all(*migrateTo("2.4.0"), "Media");
    internal::Logger::setDefaultInstance(previous);
    ASSERT_EQ(media.size(), std::size(cases));
    for (std::size_t index = 0; index < media.size(); ++index) {
        auto& entry = cases[index];
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(media[index]->real("duration"), entry.duration);
        EXPECT_EQ(media[index]->integer("fileSize"), entry.fileSize);
        auto warnings = logger->containing("[WARN] Unable to read duration for composition " + std::string(entry.name) + ".tavro\n");
        EXPECT_EQ(warnings.size(), entry.warns ? 1u : 0u);
    }
    EXPECT_EQ(logger->containing("[WARN]").size(), 2u);
}

TEST_F(MigrationStepsTest, DurationAlreadyInTheSourceIsKept)
{
    using namespace platform::store;
    auto destination = mediaEntity();
    destination.makeObject = nullptr;
    auto source = destination;
    std::erase_if(source.attributes, [](auto& attribute) { return attribute.name == "fileSize"; });
    source.relationships.clear();
    destination.relationships.clear();
    ModelChain chain { "item", { ModelVersion { "a", { source } }, ModelVersion { "b", { destination } } } };
    {
        auto stack = DataStack::make(ModelChain { "item", { chain.versions[0] } });
        stack->addStorageAndWait(SQLiteStore { file() });
        stack->performSynchronous([&](Transaction& transaction) {
            auto media = make(transaction, "Media");
            media->setReal("duration", 7.25);
            media->setString("documentURL", fileURL(package(folder.path(), "p.tavro", audiovisuals({ 1.0 }))));
        });
    }
    migrateStore(file(), chain, "b", { MigrationStep { "a", "b", { EntityMapping { "Media", "Media", transformItem } } } });
    auto stack = DataStack::make(chain);
    stack->addStorageAndWait(SQLiteStore { file() });
    auto media = stack->mainContext().fetchObjects(FetchRequest { "Media", {}, {} }, nullptr);
    ASSERT_EQ(media.size(), 1u);
    EXPECT_EQ(media[0]->real("duration"), 7.25);
}

// An item whose document address cannot be read keeps it as it was, with a warning
// line; the step goes on and the other items are converted.
TEST_F(MigrationStepsTest, MalformedEscapeInADocumentURLLeavesThatItemAsItWas)
{
    auto logger = std::make_shared<CollectingWriter>();
    auto previous = internal::Logger::defaultInstance();
    internal::Logger::setDefaultInstance(internal::Logger::make(true, logger));
    const std::string malformed = "file://" + folder.path() + "/broken%zz.tavro";
    storeAt(file(), "2.0.0")->performSynchronous([&](Transaction& transaction) {
        make(transaction, "Media")->setString("documentURL", fileURL(package(folder.path(), "first one.tavro", audiovisuals({ 2.0 }))));
        make(transaction, "Media")->setString("documentURL", malformed);
        make(transaction, "Media")->setString("documentURL", fileURL(package(folder.path(), "third.tavro", audiovisuals({ 3.0 }))));
    });
    auto media = all(*migrateTo("2.4.0"), "Media");
    internal::Logger::setDefaultInstance(previous);
    ASSERT_EQ(media.size(), 3u);
    EXPECT_EQ(media[0]->real("duration"), 2.0);
    EXPECT_EQ(media[1]->string("documentURL"), malformed);
    EXPECT_EQ(media[1]->real("duration"), 0.0);
    EXPECT_EQ(media[2]->real("duration"), 3.0);
    EXPECT_EQ(logger->containing("[WARN] Unable to read duration for composition broken%zz.tavro\n").size(), 1u);
    EXPECT_EQ(logger->containing("[WARN]").size(), 1u);
}

TEST(FileURL, DecodesStrictlyToTheBytesOfThePath)
{
    struct Row {
        const char* url;
        std::optional<std::string> path;
    };
    const Row rows[] = {
        { "file:///home/a/My%20Film.tavro", "/home/a/My Film.tavro" },
        { "file:///home/a/end%41", "/home/a/endA" },
        { "file:///home/a/%C3%A9t%C3%A9", "/home/a/\xC3\xA9t\xC3\xA9" },
        { "file:///home/a/raw%FF", "/home/a/raw\xFF" },
        { "file://localhost/home/a/b", "/home/a/b" },
        { "file:///home/a/%zz.tavro", std::nullopt },
        { "file:///home/a/%4", std::nullopt },
        { "file:///home/a/%00", std::nullopt },
        { "file://elsewhere/home/a/b", std::nullopt },
        { "https://example.com/a", std::nullopt },
        { "/home/a/b", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& row : rows) {
        auto path = filePath(row.url);
        EXPECT_EQ(path ? std::optional<std::string>(path->string()) : std::nullopt, row.path) << row.url;
    }
    for (const std::string name : { "/tmp/a b/c%d.tavro", "/tmp/\xC3\xA9\xFF/(x)&y=z" })
        EXPECT_EQ(filePath(fileURL(name)), std::filesystem::path(name)) << name;
}

}}
