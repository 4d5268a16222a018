#pragma once

#include "Tavro/Media/Media.Center.Item.hpp"
#include "Tavro/Media/Media.Center.hpp"
#include "Tavro/Media/MediaTaskFixture.hpp"

#include "Internal/Preferences.hpp"
#include "Media/ErrorText.hpp"
#include "Media/Provider/Provider.hpp"
#include "Persist/Document/Document.hpp"
#include "Shared/AppURL.hpp"
#include "Studio/Media/QuickTime.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Support/Process.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"

#include <unistd.h>
#include "Platform/Foundation/UserDefaults.hpp"
#include "Persist/Model/DataStack.hpp"
#include "Persist/Model/Media.hpp"
#include "Platform/Foundation/DocumentBase.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Store/DataStack.hpp"
#include "Support/EventLoop.hpp"
#include "Support/MainQueueDrain.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WidgetApplication.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tavrotest {

// A URL provider the test moves through its states; start and cancel report at once.
class DrivenProvider final : public media::URLProvider {
public:
    static std::shared_ptr<DrivenProvider> make(std::filesystem::path url = "/tmp/provided.mov")
    {
        std::shared_ptr<DrivenProvider> provider(new DrivenProvider(std::move(url)));
        provider->initialize();
        std::weak_ptr<DrivenProvider> weak = provider;
        provider->mediator()->start = [weak] {
            if (auto self = weak.lock()) {
                self->report(media::Provider::State::providing);
                // Set once the report has reached every observer: a test's end before
                // then lands inside the start, which counts as an unexpected state.
                self->started = true;
            }
        };
        provider->mediator()->cancel = [weak] {
            if (auto self = weak.lock()) {
                ++self->cancels;
                self->report(media::Provider::State::cancelled);
            }
        };
        provider->mediator()->cleanup = [weak] {
            if (auto self = weak.lock())
                ++self->cleanups;
        };
        return provider;
    }

    std::string typeName() const override { return "DrivenProvider"; }
    void report(media::Provider::State state, std::exception_ptr error = nullptr) { mediator()->state(state, std::move(error)); }
    void reportProgress(double progress) { mediator()->progress(progress); }

    std::atomic<int> cancels { 0 };
    std::atomic<int> cleanups { 0 };
    std::atomic<bool> started { false };

private:
    explicit DrivenProvider(std::filesystem::path url) : URLProvider(std::move(url), Mediator::make()) { }
};

// A library of its own: HOME and the XDG folders in a temporary folder, the real store
// set up there, the widget application, the media tasks on a queue of the test's and
// the log collected. A media center of the test's own.
class MediaCenterTest : public MediaTaskTest {
protected:
    void SetUp() override
    {
        support::WidgetApplication::application();
        MediaTaskTest::SetUp();
        for (auto name : { "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME" }) {
            if (auto value = std::getenv(name))
                m_saved[name] = value;
        }
        auto root = std::filesystem::path(folders.path());
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "home/.local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / "home/.cache").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "home/.config").c_str(), 1);
        std::filesystem::create_directories(root / "home/.local/share");
        std::filesystem::create_directories(root / "home/.config");
        m_previousPreferences = internal::Preferences::shared();
        internal::Preferences::setShared(internal::Preferences::make(
            platform::foundation::UserDefaults::make((root / "home/.config/defaults.plist").string())));
        if (setsUpStore) {
            bool done = false;
            persist::DataStack::setUp([&] { done = true; }, {}, storeSeams);
            ASSERT_TRUE(support::pumpUntil([&] { return done; }, std::chrono::seconds(60)));
        }
    }

    void TearDown() override
    {
        // What the test left queued for the main thread, and for the center's own
        // queue (which reads the store for thumbnails), runs while its library is
        // still in place; a block still running there once the store is gone reads
        // freed memory, in this test or a later one.
        support::drainMainQueue();
        if (center) {
            auto idle = std::make_shared<std::atomic<bool>>(false);
            center->queue()->async([idle] { *idle = true; });
            EXPECT_TRUE(support::pumpUntil([idle] { return idle->load(); }, std::chrono::seconds(60)));
            support::drainMainQueue();
        }
        center.reset();
        platform::store::DataStack::setDefaultStack(nullptr);
        internal::Preferences::setShared(m_previousPreferences);
        for (auto name : { "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME" }) {
            if (m_saved.contains(name))
                ::setenv(name, m_saved[name].c_str(), 1);
            else
                ::unsetenv(name);
        }
        MediaTaskTest::TearDown();
    }

    std::filesystem::path root() const { return folders.path(); }
    std::filesystem::path home() const { return root() / "home"; }

    static platform::store::DataStack& stack() { return *platform::store::DataStack::defaultStack(); }

    // A stored row, as the main context holds it.
    std::shared_ptr<persist::Media> storeMedia(double date, std::optional<std::filesystem::path> exportURL,
        std::optional<std::filesystem::path> documentURL = std::nullopt, std::optional<std::int64_t> fileSize = std::nullopt,
        double duration = 2.0)
    {
        return persist::DataStack::create<persist::Media>(stack(), [&](platform::store::Transaction& transaction) {
            auto media = transaction.create<persist::Media>();
            media->setDate(platform::store::Date(std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(date))));
            media->setExportURL(tavro::mediaFileURL(exportURL.value_or("/nowhere.gif")));
            if (documentURL)
                media->setDocumentURL(tavro::mediaFileURL(*documentURL));
            media->setFileSize(fileSize);
            media->setDuration(duration);
            return media;
        });
    }

    std::int64_t mediaCount() { return stack().mainContext().fetchCount(platform::store::From<persist::Media>()); }

    static void write(const std::filesystem::path& path, const std::string& text = "x")
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    size_t countLines(const std::string& text) const
    {
        size_t count = 0;
        for (auto& line : messages())
            count += line.find(text) != std::string::npos;
        return count;
    }

    bool setsUpStore = true;
    // How the store is set up (a test may shorten the wait for another process's lock).
    persist::DataStackSeams storeSeams;
    support::TemporaryDirectory folders;
    // What the center's store writes ask before writing; a test sets it while no write
    // runs (none: every write goes ahead).
    std::function<std::exception_ptr(std::string_view)> storeWrite;
    // The rename the center's items move their files with, set while no rename runs
    // (none: rename(2)).
    tavro::exportFile::Rename fileRename;
    // Called with the row's id each time an item reads its stored thumbnail (any
    // thread); none: nothing is called.
    void setImageLoad(std::function<void(const platform::store::ObjectID&)> hook)
    {
        std::lock_guard guard(m_imageLoadMutex);
        m_imageLoad = std::move(hook);
    }
    std::shared_ptr<tavro::MediaCenter> center = tavro::MediaCenter::make({
        .storeWrite = [this](std::string_view operation) { return storeWrite ? storeWrite(operation) : nullptr; },
        .rename = [this](const char* from, const char* to) { return fileRename ? fileRename(from, to) : std::rename(from, to); },
        .imageLoad = [this](const platform::store::ObjectID& id) {
            std::function<void(const platform::store::ObjectID&)> hook;
            {
                std::lock_guard guard(m_imageLoadMutex);
                hook = m_imageLoad;
            }
            if (hook)
                hook(id);
        },
        .tasks = {},
    });

private:
    std::mutex m_imageLoadMutex;
    std::function<void(const platform::store::ObjectID&)> m_imageLoad;
    std::map<std::string, std::string> m_saved;
    std::shared_ptr<internal::Preferences> m_previousPreferences;
};

namespace fs = std::filesystem;

// 2 s of 320×240 at 30 fps in ProRes 422, one flat colour (#3366CC). Made once per build.
inline fs::path flatMovie()
{
    auto const folder = fs::path(TAVRO_BINARY_DIR) / "test-fixtures" / "Tavro";
    auto const path = folder / "flat-320x240.mov";
    if (fs::exists(path))
        return path;
    fs::create_directories(folder);
    auto const partial = folder / ("flat-320x240.part-" + std::to_string(::getpid()) + ".mov");
    if (!support::ffmpeg({ "-f", "lavfi", "-i", "color=c=0x3366CC:size=320x240:rate=30:duration=2", "-c:v", "prores_ks", "-profile:v", "2",
            "-pix_fmt", "yuv422p10le", partial.string() }))
        return {};
    fs::rename(partial, path);
    return path;
}

// 1 s of 160×120 at 15 fps in ProRes 422, written in fragments of 0.1 s as the
// recorder writes: a movie cut anywhere past its first fragment reads up to its last
// whole one. Made once per build.
inline fs::path fragmentedRecording()
{
    auto const folder = fs::path(TAVRO_BINARY_DIR) / "test-fixtures" / "Tavro";
    auto const path = folder / "recording-160x120.mov";
    if (fs::exists(path))
        return path;
    fs::create_directories(folder);
    auto const partial = folder / ("recording-160x120.part-" + std::to_string(::getpid()) + ".mov");
    if (!support::ffmpeg({ "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=15:duration=1", "-c:v", "prores_ks", "-profile:v", "2",
            "-pix_fmt", "yuv422p10le", "-frag_duration", "100000", "-movflags", "+negative_cts_offsets", partial.string() }))
        return {};
    fs::rename(partial, path);
    return path;
}

inline const tavro::MediaCenter::Item::Error* itemError(const std::exception_ptr& error)
{
    return media::errorAs<tavro::MediaCenter::Item::Error>(error);
}

// A package "<name>.tavro" in the library's compositions folder, saved by the
// application's document: a 10 fps composition around `movie`.
inline fs::path saveMoviePackage(const fs::path& movieFile, const std::string& name)
{
    auto package = shared::AppURL::composition() / (name + ".tavro");
    fs::create_directories(package.parent_path());
    auto movie = studio::QuickTime::make(movieFile);
    // The movie opens on its own queue's thread; a first frame answers only once it
    // has, so no opening is still running when the test (or the process) ends.
    auto opened = std::make_shared<std::atomic<bool>>(false);
    movie->image(0, [opened](double, std::optional<platform::graphics::CIImage>) { opened->store(true); });
    EXPECT_TRUE(support::pumpUntil([&] { return opened->load(); }, std::chrono::minutes(2)));
    auto composition = studio::Composition::make(movie);
    composition->setFrameRate(10);
    auto document = tavro::Document::make();
    document->setComposition(composition);
    // The save ends on the document's own queue; shared, so a late end has somewhere to land.
    auto done = std::make_shared<std::atomic<bool>>(false);
    document->save(package, "Document", platform::foundation::SaveOperation::saveTo, [done](std::exception_ptr error) {
        EXPECT_FALSE(error);
        done->store(true);
    });
    EXPECT_TRUE(support::pumpUntil([&] { return done->load(); }, std::chrono::minutes(2)));
    return package;
}

class MediaLibraryTest : public MediaCenterTest {
protected:
    void SetUp() override
    {
        MediaCenterTest::SetUp();
        tavro::registerResources();
        controller = tavro::makeDocumentController();
        platform::foundation::DocumentController::setShared(controller);
        output = root() / "Output";
        fs::create_directories(output);
        tavro::Preferences::general().outputDirectoryPath->set(output.string());
        ASSERT_FALSE(flatMovie().empty());
    }

    void TearDown() override
    {
        for (auto& document : controller->documents())
            controller->removeDocument(document);
        platform::foundation::DocumentController::setShared(nullptr);
        keepLibrary();
        MediaCenterTest::TearDown();
    }

    // The test's library (store, packages, output folder), copied for people to look at
    // into <TAVRO_KEEP_TEST_OUTPUT>/<suite>.<test> when that variable names a folder.
    void keepLibrary() const
    {
        const char* folder = std::getenv("TAVRO_KEEP_TEST_OUTPUT");
        if (!folder || !*folder)
            return;
        auto const* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "library";
        std::replace(name.begin(), name.end(), '/', '_');
        auto const target = fs::path(folder) / name;
        std::error_code error;
        fs::remove_all(target, error);
        fs::create_directories(target, error);
        fs::copy(root(), target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    }

    // A package saved by the application's document: a 10 fps composition around the movie.
    fs::path savePackage(const std::string& name) { return saveMoviePackage(flatMovie(), name); }

    // A stored, ready item over a new package, exported (by name) into the output folder.
    std::shared_ptr<tavro::MediaCenter::Item> storedItem(const std::string& filename, bool withPackage = true)
    {
        std::optional<fs::path> package;
        if (withPackage)
            package = savePackage(fs::path(filename).stem().string());
        auto item = tavro::MediaCenter::Item::make(storeMedia(1, output / filename, package), center);
        center->add(item);
        return item;
    }

    std::optional<std::int64_t> rowFileSize(const std::shared_ptr<tavro::MediaCenter::Item>& item)
    {
        auto row = stack().mainContext().fetchExisting<persist::Media>(*item->modelID());
        return row ? row->fileSize() : std::nullopt;
    }

    std::optional<std::string> rowExportURL(const std::shared_ptr<tavro::MediaCenter::Item>& item)
    {
        auto row = stack().mainContext().fetchExisting<persist::Media>(*item->modelID());
        return row ? row->exportURL() : std::nullopt;
    }

    bool exportEnds(const std::shared_ptr<internal::Progression>& progression)
    {
        return support::pumpUntil([&] { return internal::Progression::isTerminated(progression->state()); }, std::chrono::seconds(120));
    }

    std::shared_ptr<persist::DocumentController> controller;
    fs::path output;
};

}
