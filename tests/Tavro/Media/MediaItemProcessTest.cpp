#include "Tavro/Media/MediaCenterFixture.hpp"

#include "Internal/Extension/Image.hpp"
#include "Persist/Model/AppURL.hpp"
#include "Persist/Model/ModelError.hpp"
#include "Platform/Graphics/ImageRep.hpp"
#include "Platform/Media/Asset.hpp"

#include "Persist/Document/Configuration.hpp"
#include "Persist/Document/Package.hpp"
#include "Platform/Foundation/PropertyListEncoder.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"
#include "Support/PeerProcess.hpp"

#include <QCryptographicHash>
#include <QFile>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <system_error>


namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Item = tavro::MediaCenter::Item;
using Status = Item::Status;
using Kind = Item::Error::Kind;
using tavrotest::DrivenProvider;
using tavrotest::itemError;
using MediaItemProcessing = tavrotest::MediaLibraryTest;

// Only guards against a hang: on a busy machine the processing queue can take long
// to reach an item, which is no fault of the road under test.
constexpr std::chrono::minutes hangGuard { 3 };

// A 64 × 64 thumbnail.
std::shared_ptr<platform::graphics::MultiImage> thumbnail()
{
    auto pixels = platform::graphics::Image::makeTransparent(64, 64, platform::graphics::ColorSpace::createDeviceRGB());
    return internal::NSImage::make({ platform::graphics::ImageRep::withImage(pixels) });
}

QByteArray sha256(const fs::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

ino_t inode(const fs::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

std::vector<fs::path> packages()
{
    std::vector<fs::path> found;
    std::error_code error;
    for (auto& entry : fs::directory_iterator(shared::AppURL::composition(), error))
        found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

class MediaItemProcessingRoad : public tavrotest::MediaLibraryTest {
protected:
    // The movie copied into the temporary folder, as an importer leaves it.
    fs::path importedMovie(const std::string& name = "import.mov", const fs::path& source = tavrotest::flatMovie())
    {
        auto movie = shared::AppURL::temporary() / name;
        fs::create_directories(movie.parent_path());
        fs::copy_file(source, movie, fs::copy_options::overwrite_existing);
        return movie;
    }

    std::shared_ptr<Item> import(const fs::path& movie, std::shared_ptr<DrivenProvider>& provider)
    {
        provider = DrivenProvider::make(movie);
        auto item = Item::make(std::nullopt, thumbnail(), provider, center);
        center->add(item);
        return item;
    }

    // Ends the provider as a finished recording does, once the task has started it.
    static void finish(const std::shared_ptr<DrivenProvider>& provider)
    {
        ASSERT_TRUE(support::pumpUntil([&] { return provider->started && provider->state() == media::Provider::State::providing; }, hangGuard));
        provider->report(media::Provider::State::finished);
    }
};

TEST_F(MediaItemProcessingRoad, AnImportBecomesAStoredItemWithItsFirstGIF)
{
    auto movie = importedMovie();
    auto movieInode = inode(movie);
    std::shared_ptr<DrivenProvider> provider;
    auto item = import(movie, provider);
    std::vector<Status> states;
    std::mutex mutex;
    auto subscription = item->reactiveState()->producer().startWithValues([&](const Item::State& state) {
        std::lock_guard guard(mutex);
        if (states.empty() || states.back() != state.status())
            states.push_back(state.status());
    });
    EXPECT_EQ(item->state(), Status::processing);
    EXPECT_LE(item->progress().value_or(0), 1.0 / 26 + 1e-12);

    finish(provider);
    ASSERT_TRUE(support::pumpUntil([&] { return item->state() == Status::ready && item->fileSize(); }, hangGuard)) << item->state().description();
    {
        std::lock_guard guard(mutex);
        EXPECT_EQ(states, (std::vector<Status> { Status::processing, Status::exporting, Status::ready }));
    }
    auto name = *item->filename();
    auto gif = output / name;
    ASSERT_TRUE(fs::exists(gif));
    EXPECT_EQ(*item->fileSize(), static_cast<std::int64_t>(fs::file_size(gif)));
    EXPECT_FALSE(fs::exists(movie));

    auto package = shared::AppURL::composition() / "import.tavro";
    EXPECT_TRUE(fs::exists(package / "Composition.plist"));
    EXPECT_TRUE(fs::exists(package / "Configuration.plist"));
    EXPECT_TRUE(fs::exists(package / "Library"));
    // The movie went into the package as itself (linked, not copied), unchanged.
    auto stored = package / "Library" / "import.mov";
    ASSERT_TRUE(fs::exists(stored));
    EXPECT_EQ(inode(stored), movieInode);
    EXPECT_EQ(sha256(stored), sha256(tavrotest::flatMovie()));

    ASSERT_TRUE(support::pumpUntil([&] { return rowFileSize(item) == item->fileSize(); }, hangGuard));
    auto row = stack().mainContext().fetchExisting<persist::Media>(*item->modelID());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->codecRaw(), "apcn");
    EXPECT_NEAR(row->duration(), 2.0, 0.001);
    EXPECT_EQ(row->documentURL(), tavro::mediaFileURL(package));
    EXPECT_EQ(row->exportURL(), tavro::mediaFileURL(gif));
    EXPECT_TRUE(row->image());
    EXPECT_NEAR(item->duration().value_or(0), 2.0, 0.001);
}

TEST_F(MediaItemProcessingRoad, SpeedAndCodecReachTheRow)
{
    const std::vector<std::string> red { "-f", "lavfi", "-i", "color=c=red:size=160x120:rate=30:duration=2" };
    const std::vector<std::string> blue { "-f", "lavfi", "-i", "color=c=blue:size=160x120:rate=30:duration=2" };
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        std::vector<std::string> encoding;
        double speed;
        std::optional<std::string> codec;
        double duration;
    };
    const Case cases[] {
        { "h264.mp4", red, { "-c:v", "libx264", "-pix_fmt", "yuv420p" }, 0.5, "avc1", 4.0 },
        // The file's own sample entry: "hvc1" as the recorder writes it, "hev1" as
        // libx265's default is.
        { "hevc.mov", red, { "-c:v", "libx265", "-pix_fmt", "yuv420p", "-tag:v", "hvc1" }, 2.0, "hvc1", 1.0 },
        { "hev1.mov", red, { "-c:v", "libx265", "-pix_fmt", "yuv420p" }, 1.0, "hev1", 2.0 },
        { "prores.mov", red, { "-c:v", "prores_ks", "-profile:v", "2" }, 1.0, "apcn", 2.0 },
        // Two video streams of different codecs: no one codec.
        { "mixed.mov", { red[0], red[1], red[2], red[3], blue[0], blue[1], blue[2], blue[3] },
            { "-map", "0", "-map", "1", "-c:v:0", "libx264", "-pix_fmt", "yuv420p", "-c:v:1", "prores_ks" }, 1.0, std::nullopt, 2.0 },
    };
    for (const auto& each : cases) {
        auto source = root() / each.name;
        auto arguments = each.inputs;
        arguments.insert(arguments.end(), each.encoding.begin(), each.encoding.end());
        arguments.push_back(source.string());
        ASSERT_TRUE(support::ffmpeg(arguments)) << each.name;
        tavro::Preferences::exportGroup().speedMultiplier->set(each.speed);
        std::shared_ptr<DrivenProvider> provider;
        auto item = import(importedMovie(each.name, source), provider);
        finish(provider);
        ASSERT_TRUE(support::pumpUntil([&] { return item->modelID().has_value() || item->state() == Status::errored; }, hangGuard)) << each.name;
        ASSERT_TRUE(item->modelID()) << each.name << ": " << item->state().description();
        auto row = stack().mainContext().fetchExisting<persist::Media>(*item->modelID());
        EXPECT_EQ(row->codecRaw(), each.codec) << each.name;
        EXPECT_NEAR(row->duration(), each.duration, 0.001) << each.name;
        center->remove(item);
    }
}

TEST_F(MediaItemProcessingRoad, AnItemRemovedDuringItsFirstGIFLeavesNothingBehind)
{
    std::shared_ptr<DrivenProvider> provider;
    auto item = import(importedMovie("removed.mov"), provider);
    finish(provider);
    ASSERT_TRUE(support::pumpUntil([&] { return item->state() == Status::exporting || item->state() == Status::errored; }, hangGuard));
    ASSERT_EQ(item->state(), Status::exporting) << item->state().description();
    auto name = *item->filename();
    auto package = *item->documentURL();
    ASSERT_TRUE(support::pumpUntil([&] { return mediaCount() == 1; }, hangGuard));

    center->remove(item);
    auto empty = [](const fs::path& folder) {
        std::error_code error;
        return !fs::exists(folder, error) || fs::is_empty(folder, error);
    };
    EXPECT_TRUE(support::pumpUntil(
        [&] {
            return !fs::exists(output / name) && empty(shared::AppURL::temporary() / "Palette") && empty(shared::AppURL::temporary() / "GIF")
                && !fs::exists(package) && mediaCount() == 0;
        },
        hangGuard));
    EXPECT_FALSE(fs::exists(output / name));
    EXPECT_FALSE(fs::exists(package));
    EXPECT_EQ(mediaCount(), 0);
    // Nothing comes back once the cancelled export has ended: its task has left the
    // media tasks' queue, and what it handed to the main thread has run.
    ASSERT_TRUE(support::pumpUntil([&] { return queue->operationCount() == 0; }, hangGuard));
    ASSERT_TRUE(support::drainMainQueue());
    EXPECT_FALSE(fs::exists(output / name));
    EXPECT_TRUE(empty(shared::AppURL::temporary() / "Palette"));
    EXPECT_TRUE(empty(shared::AppURL::temporary() / "GIF"));
}

TEST_F(MediaItemProcessingRoad, FailuresBeforeTheSaveLeaveNoPackageAndNoRow)
{
    // Cancelled: the item goes, nothing is made.
    {
        std::shared_ptr<DrivenProvider> provider;
        auto item = import(importedMovie("cancelled.mov"), provider);
        provider->report(media::Provider::State::cancelled);
        ASSERT_TRUE(support::pumpUntil([&] { return center->items().empty(); }, hangGuard));
        EXPECT_TRUE(packages().empty());
        EXPECT_EQ(mediaCount(), 0);
    }
    // No output folder: no chooser, the movie stays.
    {
        tavro::Preferences::general().outputDirectoryPath->set((root() / "missing").string());
        auto movie = importedMovie("nofolder.mov");
        std::shared_ptr<DrivenProvider> provider;
        auto item = import(movie, provider);
        finish(provider);
        ASSERT_TRUE(support::pumpUntil([&] { return item->state() == Status::errored; }, hangGuard));
        EXPECT_EQ(itemError(item->errors().at(0))->kind(), Kind::unavailableOutputDirectory);
        EXPECT_TRUE(fs::exists(movie));
        tavro::Preferences::general().outputDirectoryPath->set(output.string());
    }
    // "Compositions" is a file.
    {
        fs::remove_all(shared::AppURL::composition());
        write(shared::AppURL::composition());
        std::shared_ptr<DrivenProvider> provider;
        auto item = import(importedMovie("nocompositions.mov"), provider);
        finish(provider);
        ASSERT_TRUE(support::pumpUntil([&] { return item->state() == Status::errored; }, hangGuard));
        EXPECT_EQ(itemError(item->errors().at(0))->kind(), Kind::cannotSaveDocument);
        EXPECT_EQ(mediaCount(), 0);
        EXPECT_EQ(provider->cleanups, 0);
        center->remove(item);
        EXPECT_EQ(provider->cleanups, 1);
        fs::remove(shared::AppURL::composition());
    }
}

// A save that fails (a full disk under the package, a store that refuses the row) never
// takes the movie with it: the item shows the failure, tries again by itself and
// becomes a stored item with its GIF once the cause has gone.
TEST_F(MediaItemProcessingRoad, AFailedSaveKeepsTheMovieAndSucceedsOnceTheCauseHasGone)
{
    struct Case {
        const char* name;
        const char* operation;
        std::exception_ptr error;
        Kind kind;
        const char* line;
    };
    const Case cases[] {
        { "nostore", "create", std::make_exception_ptr(std::runtime_error("store full")), Kind::cannotSaveMedia,
            "[ERROR] Failed to save recording with error: store full" },
        { "nospace", "document", std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category(), "writing the package")),
            Kind::cannotSaveDocument, "[ERROR] Failed to save document with error: " },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        std::atomic<int> refused { 0 };
        storeWrite = [&](std::string_view operation) {
            if (operation != each.operation)
                return std::exception_ptr();
            ++refused;
            return each.error;
        };
        auto movie = importedMovie(std::string(each.name) + ".mov");
        std::shared_ptr<DrivenProvider> provider;
        auto item = import(movie, provider);
        finish(provider);
        // Failed twice: the failure shown is the last try's, once, and the movie waits.
        ASSERT_TRUE(support::pumpUntil([&] { return refused >= 2 && item->state() == Status::errored; }, hangGuard));
        storeWrite = nullptr;
        ASSERT_EQ(item->errors().size(), 1u);
        EXPECT_EQ(itemError(item->errors().at(0))->kind(), each.kind);
        EXPECT_GE(countLines(each.line), 1u);
        EXPECT_TRUE(item->canRetryProcessing());
        EXPECT_TRUE(fs::exists(movie));
        EXPECT_EQ(provider->cleanups, 0);
        EXPECT_FALSE(fs::exists(shared::AppURL::composition() / (std::string(each.name) + ".tavro")));

        ASSERT_TRUE(support::pumpUntil([&] { return item->state() == Status::ready && item->fileSize(); }, hangGuard)) << item->state().description();
        EXPECT_TRUE(item->errors().empty());
        EXPECT_FALSE(item->canRetryProcessing());
        EXPECT_TRUE(fs::exists(output / *item->filename()));
        EXPECT_TRUE(fs::exists(shared::AppURL::composition() / (std::string(each.name) + ".tavro") / "Library" / movie.filename()));
        EXPECT_FALSE(fs::exists(movie));
    }
    EXPECT_EQ(mediaCount(), 2);
}

// The user's Retry tries at once; removing the failed item takes its movie with it.
TEST_F(MediaItemProcessingRoad, AKeptMovieIsTriedAgainOnRequestAndGoesWithItsItem)
{
    storeWrite = [](std::string_view operation) {
        return operation == "create" ? std::make_exception_ptr(std::runtime_error("store full")) : nullptr;
    };
    auto movie = importedMovie("kept.mov");
    std::shared_ptr<DrivenProvider> provider;
    auto item = import(movie, provider);
    finish(provider);
    ASSERT_TRUE(support::pumpUntil([&] { return item->state() == Status::errored; }, hangGuard));
    auto const tries = countLines("Failed to save recording with error");
    item->retryProcessing();
    ASSERT_TRUE(support::pumpUntil([&] { return countLines("Failed to save recording with error") > tries; }, hangGuard));
    EXPECT_TRUE(fs::exists(movie));

    // The provider's clean-up removes a recording's movie.
    EXPECT_EQ(provider->cleanups, 0);
    center->remove(item);
    EXPECT_EQ(provider->cleanups, 1);
    EXPECT_FALSE(item->canRetryProcessing());
    storeWrite = nullptr;
    EXPECT_EQ(mediaCount(), 0);
}

// Another program holding the library database's write lock past the store's wait:
// the row is not written, the movie stays, and the row comes once the lock is gone.
class MediaItemProcessingLockedStore : public MediaItemProcessingRoad {
protected:
    MediaItemProcessingLockedStore() { storeSeams.busyTimeout = 300ms; }
};

TEST_F(MediaItemProcessingLockedStore, ARecordingFinishedWhileTheStoreIsLockedIsStoredOnceTheLockGoes)
{
    support::PeerProcess locker(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import sqlite3, sys\n"
                           "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                           "c.execute('BEGIN IMMEDIATE')\n"
                           "print('locked', flush=True)\n"
                           "sys.stdin.readline()\n"
                           "c.execute('COMMIT')\n"
                           "print('released', flush=True)\n"
                           "sys.stdin.readline()\n"),
            QString::fromStdString(persist::AppURL::store().string()) });
    ASSERT_TRUE(locker.await(QStringLiteral("locked")));

    auto movie = importedMovie("locked.mov");
    std::shared_ptr<DrivenProvider> provider;
    auto item = import(movie, provider);
    finish(provider);
    ASSERT_TRUE(support::pumpUntil([&] { return item->state() == Status::errored; }, hangGuard));
    EXPECT_EQ(itemError(item->errors().at(0))->kind(), Kind::cannotSaveMedia);
    EXPECT_TRUE(fs::exists(movie));
    EXPECT_EQ(mediaCount(), 0);

    locker.send(QStringLiteral("release"));
    ASSERT_TRUE(locker.await(QStringLiteral("released")));
    ASSERT_TRUE(support::pumpUntil([&] { return item->state() == Status::ready && item->fileSize(); }, hangGuard)) << item->state().description();
    EXPECT_EQ(mediaCount(), 1);
    EXPECT_TRUE(fs::exists(output / *item->filename()));
    EXPECT_FALSE(fs::exists(movie));
    locker.send(QStringLiteral("end"));
}

TEST_F(MediaItemProcessingRoad, ASecondMovieOfTheSameStemGetsAPackageOfItsOwn)
{
    std::shared_ptr<DrivenProvider> first;
    auto one = import(importedMovie("same.mov"), first);
    finish(first);
    ASSERT_TRUE(support::pumpUntil([&] { return one->modelID().has_value(); }, hangGuard));
    std::shared_ptr<DrivenProvider> second;
    auto two = import(importedMovie("same.mov"), second);
    finish(second);
    ASSERT_TRUE(support::pumpUntil([&] { return two->modelID().has_value(); }, hangGuard));
    EXPECT_EQ(one->documentURL(), shared::AppURL::composition() / "same.tavro");
    EXPECT_EQ(two->documentURL(), shared::AppURL::composition() / "same 2.tavro");
    ASSERT_TRUE(support::pumpUntil([&] { return one->state() == Status::ready && two->state() == Status::ready; }, hangGuard));
}

// Whatever lies in a package's configuration file, its item still exports a GIF: a
// damaged file counts as no settings, values no GIF can have are brought into range.
TEST_F(MediaItemProcessing, ADamagedOrOutOfRangeConfigurationStillExportsAGIF)
{
    auto encoded = [](std::function<void(persist::document::Configuration::Export&)> change) {
        persist::document::Configuration::Export settings;
        settings.gif = media::Configuration::GIF {};
        settings.size = persist::Setting::Resize {};
        settings.size->mode = persist::Setting::Resize::Mode::fit;
        settings.size->width = 160.0;
        change(settings);
        return platform::foundation::PropertyListSerialization::data(
            persist::document::propertyListEncoder().encodeToValue(persist::document::ConfigurationModel(std::nullopt, settings)),
            platform::foundation::PropertyListSerialization::Format::binary);
    };
    auto const whole = encoded([](auto&) { });
    std::vector<std::uint8_t> randomBytes(300);
    std::uint32_t seed = 54321;
    for (auto& byte : randomBytes)
        byte = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] {
        { "random bytes", randomBytes },
        { "empty", {} },
        { "a binary list cut short", std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 2) },
        { "a pause that is no number", encoded([](auto& e) { e.gif->repeatPause = std::nan(""); }) },
        { "repeat count -5", encoded([](auto& e) { e.gif->repeatCount = -5; }) },
        { "100000 colours", encoded([](auto& e) { e.gif->palette.colorCount = 100000; }) },
        { "an infinite width", encoded([](auto& e) { e.size->width = INFINITY; }) },
    };
    int number = 0;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto item = storedItem("configured " + std::to_string(++number) + ".gif");
        {
            std::ofstream file(*item->documentURL() / "Configuration.plist", std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(each.bytes.data()), static_cast<std::streamsize>(each.bytes.size()));
        }
        std::shared_ptr<internal::Progression> progression;
        item->createExport(nullptr, Item::Format::gif, [&](std::shared_ptr<internal::Progression> made, std::exception_ptr error) {
            EXPECT_FALSE(error) << media::describeError(error);
            progression = std::move(made);
        });
        ASSERT_TRUE(progression);
        ASSERT_TRUE(exportEnds(progression));
        EXPECT_EQ(progression->state(), internal::Progression::State::finished) << item->state().description();
        auto const gif = output / *item->filename();
        ASSERT_TRUE(fs::exists(gif));
        EXPECT_EQ(support::ffprobe({ "-select_streams", "v:0", "-show_entries", "stream=codec_name", "-of", "default=noprint_wrappers=1:nokey=1",
                      gif.string() }),
            "gif\n");
        center->remove(item);
    }
}

TEST(MediaAssetCodec, FormatDescriptionsCarryTheCodecInThePlatformsOrder)
{
    auto asset = platform::media::URLAsset::make(tavrotest::flatMovie());
    auto tracks = asset->tracksWithMediaType(platform::media::MediaType::video);
    ASSERT_EQ(tracks.size(), 1u);
    auto descriptions = tracks[0]->formatDescriptions();
    ASSERT_EQ(descriptions.size(), 1u);
    EXPECT_EQ(descriptions[0].mediaType, platform::media::kCMMediaType_Video);
    EXPECT_EQ(descriptions[0].mediaSubType, 0x6170636Eu);
}

}}
