#include "Persist/Model/DataStack.hpp"
#include "Persist/Model/Integration.hpp"
#include "Persist/Model/Media.hpp"
#include "Persist/Model/Sharing.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Store/SecretStore.hpp"
#include "Platform/Store/StoreError.hpp"

#include "Support/EventLoop.hpp"
#include "Support/Process.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace { namespace TAVRO_TEST_FILE {

using namespace persist;
using integration::Credential;
using integration::Folder;
using integration::Service;
using platform::store::Blob;
using platform::store::From;
using platform::store::SecretStore;
using platform::store::Transaction;

struct TaskFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string contents(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

class EntitiesTest : public support::EventLoopTest {
protected:
    void SetUp() override
    {
        EventLoopTest::SetUp();
        SecretStore::setSharedBackend(SecretStore::fileBackend(folder.file("config/Secrets.json")));
        stack = DataStack::mainStack();
        stack->addStorageAndWait(DataStack::mainStore(folder.file("Main.sqlite")));
    }

    void TearDown() override { SecretStore::setSharedBackend(nullptr); }

    std::shared_ptr<Integration> makeIntegration(const Credential& credential)
    {
        return DataStack::create<Integration>(*stack, [&](Transaction& transaction) {
            auto made = transaction.create<Integration>();
            made->setAccount("ann@example.com");
            made->setService(Service::dropbox);
            made->setCredential(credential);
            made->setFolder(Folder::make());
            return made;
        });
    }

    template<typename T>
    std::shared_ptr<T> edited(const std::shared_ptr<T>& object, const std::function<void(T&)>& change)
    {
        stack->performSynchronous([&](Transaction& transaction) { change(*transaction.edit(object)); });
        return object;
    }

    support::TemporaryDirectory folder;
    std::shared_ptr<platform::store::DataStack> stack;
};

TEST_F(EntitiesTest, MediaCodecKeepsAnyRawText)
{
    auto media = DataStack::create<Media>(*stack, [](Transaction& transaction) { return transaction.create<Media>(); });
    EXPECT_EQ(media->codec(), std::nullopt);
    EXPECT_EQ(media->duration(), 0);
    for (auto codec : { VideoCodecType::h264(), VideoCodecType { "zzzz" } }) {
        edited<Media>(media, [&](Media& item) { item.setCodec(codec); });
        EXPECT_EQ(media->codec(), codec);
    }
    EXPECT_EQ(media->codecRaw(), "zzzz");
    edited<Media>(media, [](Media& item) { item.setCodec(std::nullopt); });
    EXPECT_EQ(media->codecRaw(), std::nullopt);
}

TEST_F(EntitiesTest, MediaImageReadsTIFFAndKeepsUndecodableBytes)
{
    auto tiff = folder.file("thumbnail.tiff");
    ASSERT_TRUE(support::ffmpeg({ "-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", "-c:v", "tiff", tiff }));
    auto bytes = contents(tiff);
    auto media = DataStack::create<Media>(*stack, [&](Transaction& transaction) {
        auto item = transaction.create<Media>();
        item->setImageData(Blob(bytes.begin(), bytes.end()));
        return item;
    });
    auto image = media->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 64);
    EXPECT_EQ(image->height(), 48);

    Blob junk { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    edited<Media>(media, [&](Media& item) { item.setImageData(junk); });
    EXPECT_EQ(media->image(), nullptr);
    EXPECT_EQ(media->imageData(), junk);
}

TEST_F(EntitiesTest, MediaImageIsWrittenAsTIFFAndReadBackPixelForPixel)
{
    using platform::graphics::ColorSpace;
    using platform::graphics::Image;
    using platform::graphics::Pixel;
    // Opaque gradients plus a translucent and a fully transparent column, in a byte
    // order other than the decoder's, so the encoder's reordering and alpha are both seen.
    std::shared_ptr<platform::media::PixelBuffer> raster;
    ASSERT_EQ(platform::media::PixelBuffer::create(64, 48, platform::media::kCVPixelFormatType_32BGRA, nullptr, raster),
        platform::media::kCVReturnSuccess);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            Pixel pixel { std::uint8_t(x * 4), std::uint8_t(y * 5), std::uint8_t((x + y) * 2), 255 };
            if (x == 10)
                pixel = { 40, std::uint8_t(y), 100, 128 };
            if (x == 11)
                pixel = { 0, 0, 0, 0 };
            platform::graphics::writePixel(*raster, x, y, pixel);
        }
    }
    auto written = Image::make(raster, ColorSpace::createWithName(platform::graphics::kCGColorSpaceSRGB));
    auto media = DataStack::create<Media>(*stack, [&](Transaction& transaction) {
        auto item = transaction.create<Media>();
        item->setImage(written);
        return item;
    });

    auto stored = media->imageData();
    ASSERT_TRUE(stored);
    auto file = folder.file("stored.tiff");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(stored->data()), std::streamsize(stored->size()));
    EXPECT_EQ(support::ffprobe({ "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name,width,height",
                  "-of", "csv=p=0", file }),
        "tiff,64,48\n");

    auto read = media->image();
    ASSERT_TRUE(read);
    EXPECT_NE(read, written);
    ASSERT_EQ(read->width(), 64);
    ASSERT_EQ(read->height(), 48);
    int different = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            different += read->pixel(x, y) != written->pixel(x, y);
    EXPECT_EQ(different, 0);

    for (auto cleared : { std::shared_ptr<const Image>(), Image::empty() }) {
        edited<Media>(media, [&](Media& item) { item.setImage(written); });
        edited<Media>(media, [&](Media& item) { item.setImage(cleared); });
        EXPECT_EQ(media->imageData(), std::nullopt);
        EXPECT_EQ(media->image(), nullptr);
    }
}

TEST_F(EntitiesTest, ServiceIdentifiersMatchExactly)
{
    const std::pair<const char*, std::optional<Service>> cases[] = {
        { "Dropbox", Service::dropbox },
        { "GoogleDrive", Service::googleDrive },
        { "Imgur", Service::imgur },
        { "googleDrive", std::nullopt },
        { "", std::nullopt },
    };
    for (auto& [identifier, expected] : cases) {
        SCOPED_TRACE(identifier);
        auto made = DataStack::create<Sharing>(*stack, [&](Transaction& transaction) {
            auto sharing = transaction.create<Sharing>();
            sharing->setString("serviceID", std::string(identifier));
            auto account = transaction.create<Integration>();
            account->setString("serviceID", std::string(identifier));
            sharing->setIntegration(account);
            return sharing;
        });
        EXPECT_EQ(made->service(), expected);
        EXPECT_EQ(made->integration()->service(), expected);
        EXPECT_EQ(made->serviceID(), identifier);
    }
}

TEST_F(EntitiesTest, ClearingAServiceStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(stack->performSynchronous([](Transaction& transaction) { transaction.create<Sharing>()->setService(std::nullopt); }),
        "The service is required and cannot be set to `nil`. The value returns `nil` if the `Service` enum cannot be determined from stored service id.");
    EXPECT_DEATH(stack->performSynchronous([](Transaction& transaction) { transaction.create<Integration>()->setService(std::nullopt); }),
        "The service is required and cannot be set to `nil`.");
}

TEST_F(EntitiesTest, IntegrationCredentialAndFolderEdgeCases)
{
    auto expiry = platform::store::dateFromSeconds(1800000000);
    auto account = makeIntegration(Credential("first", std::string("refresh"), expiry, platform::network::JSON::object()));
    auto read = account->credential();
    EXPECT_EQ(read.accessToken, "first");
    EXPECT_EQ(read.refreshToken, "refresh");
    EXPECT_EQ(read.expireDate, expiry);
    EXPECT_FALSE(read.parameters);

    edited<Integration>(account, [](Integration& item) { item.setCredential(Credential("second", std::nullopt, std::nullopt, std::nullopt)); });
    read = account->credential();
    EXPECT_EQ(read.accessToken, "second");
    EXPECT_EQ(read.refreshToken, std::nullopt);
    EXPECT_EQ(read.expireDate, std::nullopt);

    EXPECT_EQ(account->folder()->path(), "/");
    auto nested = Folder::make(std::string("id-b"), Folder::Path { "/A/B" });
    edited<Integration>(account, [&](Integration& item) { item.setFolder(nested); });
    auto first = account->folder();
    auto second = account->folder();
    EXPECT_NE(first, second);
    EXPECT_EQ(first->id(), "id-b");
    EXPECT_EQ(first->path(), "/A/B");
    EXPECT_EQ(second->path(), first->path());
    edited<Integration>(account, [&](Integration& item) { item.setFolder(Folder::make(std::nullopt, Folder::Path { "/C" })); });
    EXPECT_EQ(account->folder()->id(), std::nullopt);
    EXPECT_EQ(account->string("folderID"), std::nullopt);
    EXPECT_EQ(account->folder()->path(), "/C");

    auto empty = DataStack::create<Integration>(*stack, [](Transaction& transaction) { return transaction.create<Integration>(); });
    EXPECT_EQ(empty->credential().accessToken, "");
    EXPECT_EQ(empty->folder()->path(), "/");
    EXPECT_EQ(empty->service(), std::nullopt);
}

TEST_F(EntitiesTest, TokensStayOutOfTheDatabaseAndFollowTransactions)
{
    auto account = makeIntegration(Credential("tok-123", std::string("ref-456"), std::nullopt, std::nullopt));
    for (auto suffix : { "", "-wal" }) {
        auto bytes = contents(folder.file("Main.sqlite") + suffix);
        EXPECT_EQ(bytes.find("tok-123"), std::string::npos) << suffix;
        EXPECT_EQ(bytes.find("ref-456"), std::string::npos) << suffix;
    }
    struct stat info {};
    ASSERT_EQ(::stat(folder.file("config/Secrets.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A store of its own (no cache) reads the credential back from the file.
    SecretStore::setSharedBackend(SecretStore::fileBackend(folder.file("config/Secrets.json")));
    EXPECT_EQ(account->credential().accessToken, "tok-123");

    EXPECT_THROW(stack->performSynchronous([&](Transaction& transaction) {
        transaction.edit(account)->setCredential(Credential("tok-new", std::nullopt, std::nullopt, std::nullopt));
        throw TaskFailure("stop");
    }),
        TaskFailure);
    EXPECT_EQ(account->credential().accessToken, "tok-123");
    EXPECT_EQ(contents(folder.file("config/Secrets.json")).find("tok-new"), std::string::npos);

    auto key = *account->string("credentialKey");
    stack->performSynchronous([&](Transaction& transaction) { transaction.deleteObject(account); });
    EXPECT_EQ(SecretStore::shared().read(Integration::secretKey(key)), std::nullopt);
    EXPECT_EQ(contents(folder.file("config/Secrets.json")).find("tok-123"), std::string::npos);
}

// The secrets file, whose removals fail while `refusing` is set, as a Secret Service
// that does not answer.
class RefusingBackend final : public SecretStore::Backend {
public:
    RefusingBackend(const std::string& file, std::shared_ptr<bool> refusing)
        : m_file(SecretStore::fileBackend(file)), m_refusing(std::move(refusing))
    {
    }
    std::string name() const override { return "refusing"; }
    std::optional<std::string> read(const std::string& key) override { return m_file->read(key); }
    void write(const std::string& key, const std::string& value) override { m_file->write(key, value); }
    void remove(const std::string& key) override
    {
        if (*m_refusing)
            throw platform::store::StoreError(platform::store::StoreError::Kind::invalidRequest, "no answer");
        m_file->remove(key);
    }

private:
    std::unique_ptr<SecretStore::Backend> m_file;
    std::shared_ptr<bool> m_refusing;
};

// Tokens no stored account names (written by a connection that never committed, or
// left when their row went) are removed at a later launch, by the index of keys the
// secret store keeps; the tokens of stored accounts and keys of other owners stay. A
// removal the backend refuses is tried again next time.
TEST_F(EntitiesTest, TokensNoStoredAccountNamesAreRemovedLater)
{
    const auto secrets = folder.file("config/Secrets.json");
    const auto index = folder.file("config/Secret Keys.json");
    auto refusing = std::make_shared<bool>(false);
    SecretStore::setSharedBackend(std::make_unique<RefusingBackend>(secrets, refusing), index);
    auto kept = makeIntegration(Credential("kept-token", std::nullopt, std::nullopt, std::nullopt));
    const auto keptKey = Integration::secretKey(*kept->string("credentialKey"));
    const auto unsaved = Integration::secretKey(Integration::keepTokens("unsaved-token", std::nullopt));
    const auto left = Integration::secretKey("left");
    SecretStore::shared().write(left, "left-token");
    SecretStore::shared().write("other/key", "other-value");
    struct stat info {};
    ASSERT_EQ(::stat(index.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The next launch: a store of its own, which knows the keys from the index alone.
    SecretStore::setSharedBackend(std::make_unique<RefusingBackend>(secrets, refusing), index);
    auto rows = [&] { return stack->mainContext().fetchAll(From<Integration>()); };
    *refusing = true;
    EXPECT_EQ(Integration::removeTokensNoneNames(rows()), 0u);
    EXPECT_EQ(SecretStore::shared().read(unsaved), "{\"accessToken\":\"unsaved-token\"}");
    *refusing = false;
    EXPECT_EQ(Integration::removeTokensNoneNames(rows()), 2u);
    EXPECT_EQ(Integration::removeTokensNoneNames(rows()), 0u);

    SecretStore::setSharedBackend(SecretStore::fileBackend(secrets), index);
    EXPECT_EQ(kept->credential().accessToken, "kept-token");
    EXPECT_EQ(SecretStore::shared().read(unsaved), std::nullopt);
    EXPECT_EQ(SecretStore::shared().read(left), std::nullopt);
    EXPECT_EQ(SecretStore::shared().read("other/key"), "other-value");
    EXPECT_EQ(contents(secrets).find("unsaved-token"), std::string::npos);
    EXPECT_EQ(contents(index), "[\"" + keptKey + "\",\"other/key\"]");
}

TEST_F(EntitiesTest, DeletingLeavesNoSharingPointingAtADeletedObject)
{
    auto made = stack->performSynchronous([](Transaction& transaction) {
        auto media = transaction.create<Media>();
        auto account = transaction.create<Integration>();
        for (int index = 0; index < 2; ++index) {
            auto sharing = transaction.create<Sharing>();
            sharing->setMedia(media);
            sharing->setIntegration(account);
        }
        auto other = transaction.create<Sharing>();
        other->setIntegration(account);
        return std::make_pair(media, account);
    });
    stack->performSynchronous([&](Transaction& transaction) { transaction.deleteObject(made.first); });
    EXPECT_EQ(stack->mainContext().fetchCount(From<Sharing>()), 1);
    stack->performSynchronous([&](Transaction& transaction) { transaction.deleteObject(made.second); });
    auto left = stack->mainContext().fetchAll(From<Sharing>());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->integration(), nullptr);
}

}}
