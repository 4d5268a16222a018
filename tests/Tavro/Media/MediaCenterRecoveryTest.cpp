#include "Tavro/Media/MediaCenterFixture.hpp"

#include "Tavro/Media/Media.Thumbnail.hpp"
#include "Vistrel/Recording/Recording.Session.Manager.hpp"

#include "Support/Process.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Item = tavro::MediaCenter::Item;
using Status = Item::Status;

// Dated an hour back, as an earlier run leaves it.
void age(const fs::path& path)
{
    fs::last_write_time(path, fs::file_time_type::clock::now() - 1h);
}

void put(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The first `fraction` of `source`'s bytes at `path`: a recording cut by a kill.
void cut(const fs::path& source, const fs::path& path, double fraction)
{
    std::ifstream input(source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    put(path, bytes.substr(0, static_cast<std::size_t>(double(bytes.size()) * fraction)));
}

using MediaCenterRecovery = tavrotest::MediaLibraryTest;

// What a run killed part-way leaves in the compositions and temporary folders is
// tidied when the media center starts, before its items are listed; what this run
// made itself is left alone.
TEST_F(MediaCenterRecovery, LeftoversOfAKilledRunAreRecoveredOrRemovedAtLaunch)
{
    auto const recording = tavrotest::fragmentedRecording();
    ASSERT_FALSE(recording.empty());
    auto const compositions = shared::AppURL::composition();
    auto const temporary = shared::AppURL::temporary();

    // Saves cut short: a half-built package, an old package moved aside and never
    // followed by the new one, and a save of this run.
    put(compositions / ".Half.tavro.saving-abc123" / "Library" / "a.mov", "half");
    age(compositions / ".Half.tavro.saving-abc123");
    put(compositions / ".Aside.tavro.saving-abc123-old" / "Composition.plist", "the old package");
    age(compositions / ".Aside.tavro.saving-abc123-old");
    put(compositions / ".Running.tavro.saving-abc123" / "Composition.plist", "this run's");

    // A stored item whose first GIF never finished; its movie still lies in the
    // temporary folder, as processing leaves it before that export starts.
    auto const heldName = tavrotest::flatMovie().stem().string();
    auto const package = savePackage(heldName);
    storeMedia(1'700'000'000.0, output / "held.gif", package);
    auto const held = temporary / tavrotest::flatMovie().filename();
    fs::copy_file(tavrotest::flatMovie(), held);
    age(held);

    // A recording killed part-way that no item holds, one killed before its first
    // fragment, the work folders of an export cut short, and a recording of this run.
    auto const recovered = temporary / "2024-05-01 09.30.12.mov";
    cut(recording, recovered, 0.6);
    age(recovered);
    auto const unreadable = temporary / "2024-05-01 09.31.00.mov";
    cut(recording, unreadable, 0.01);
    age(unreadable);
    put(temporary / "GIF" / "half.gif", "GIF89a");
    age(temporary / "GIF" / "half.gif");
    age(temporary / "GIF");
    put(temporary / "Palette" / "half.png", "png");
    age(temporary / "Palette");
    put(temporary / "this run.mov", "being recorded");

    center->registerCenter(vistrel::ScreenRecordingSessionManager::make());

    EXPECT_FALSE(fs::exists(compositions / ".Half.tavro.saving-abc123"));
    EXPECT_FALSE(fs::exists(compositions / ".Aside.tavro.saving-abc123-old"));
    EXPECT_EQ(countLines("Restored the package"), 1u);
    std::ifstream restored(compositions / "Aside.tavro" / "Composition.plist");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(restored), {}), "the old package");
    EXPECT_TRUE(fs::exists(compositions / ".Running.tavro.saving-abc123"));

    EXPECT_FALSE(fs::exists(held));
    EXPECT_EQ(countLines("the library holds it"), 1u);
    EXPECT_FALSE(fs::exists(unreadable));
    EXPECT_EQ(countLines("Removed the unreadable recording"), 1u);
    EXPECT_FALSE(fs::exists(temporary / "GIF"));
    EXPECT_FALSE(fs::exists(temporary / "Palette"));
    EXPECT_TRUE(fs::exists(temporary / "this run.mov"));

    // The stored item and the recovered recording, which is processed like a finished one.
    auto items = center->items();
    ASSERT_EQ(items.size(), 2u);
    auto const stored = items[1];
    auto const recoveredItem = items[0];
    EXPECT_EQ(recoveredItem->filename(), "2024-05-01 09.30.12.gif");
    EXPECT_EQ(stored->filename(), "held.gif");
    // Its first GIF was never placed: it is exported again, never a plain row without its file.
    EXPECT_EQ(stored->state(), Status::exporting);
    EXPECT_EQ(stored->fileSize(), std::nullopt);
    EXPECT_EQ(countLines("Exporting again the GIF at"), 1u);

    ASSERT_TRUE(support::pumpUntil([&] { return recoveredItem->state() == Status::ready && recoveredItem->fileSize(); }, 120s))
        << recoveredItem->state().description();
    ASSERT_TRUE(support::pumpUntil([&] { return rowFileSize(recoveredItem) == recoveredItem->fileSize(); }, 60s));
    EXPECT_FALSE(fs::exists(recovered));
    auto const gif = output / "2024-05-01 09.30.12.gif";
    ASSERT_TRUE(fs::exists(gif));
    EXPECT_EQ(*recoveredItem->fileSize(), static_cast<std::int64_t>(fs::file_size(gif)));
    auto const recoveredPackage = recoveredItem->documentURL();
    ASSERT_TRUE(recoveredPackage);
    EXPECT_TRUE(fs::is_regular_file(*recoveredPackage / "Library" / recovered.filename()));
    // Made to end on its last whole frame, which the ffmpeg tools read without a word.
    EXPECT_EQ(countLines("to end on its last whole frame"), 1u);
    EXPECT_EQ(support::complaints({ "ffmpeg", "-nostdin", "-v", "error", "-i", (*recoveredPackage / "Library" / recovered.filename()).string(),
                  "-f", "null", "-" }),
        "");
    // Readable up to its last whole frame: part of the second, never all of it.
    EXPECT_GT(recoveredItem->duration().value_or(0), 0.1);
    EXPECT_LT(recoveredItem->duration().value_or(1), 1.0);

    EXPECT_TRUE(support::pumpUntil([&] { return stored->state() == Status::ready && stored->fileSize(); }, 120s)) << stored->state().description();
    ASSERT_TRUE(fs::exists(output / "held.gif"));
    EXPECT_EQ(*stored->fileSize(), static_cast<std::int64_t>(fs::file_size(output / "held.gif")));
}

// Only a first export that never placed its file is made again at launch: a GIF the
// user removed after it was made (its size is stored), a row whose GIF is there, and
// a row whose package is gone are left as they are.
TEST_F(MediaCenterRecovery, OnlyAnUnfinishedFirstGIFIsExportedAgainAtLaunch)
{
    auto const package = savePackage("unfinished");
    storeMedia(1'700'000'003.0, output / "unfinished.gif", package);
    storeMedia(1'700'000'002.0, output / "removed.gif", savePackage("removed"), 1234);
    put(output / "present.gif", "GIF89a");
    storeMedia(1'700'000'001.0, output / "present.gif", savePackage("present"));
    storeMedia(1'700'000'000.0, output / "nopackage.gif", shared::AppURL::composition() / "gone.tavro");

    center->registerCenter(vistrel::ScreenRecordingSessionManager::make());
    auto items = center->items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0]->state(), Status::exporting);
    for (std::size_t index = 1; index < items.size(); ++index)
        EXPECT_EQ(items[index]->state(), Status::ready) << *items[index]->filename();
    EXPECT_EQ(countLines("Exporting again the GIF at"), 1u);
    EXPECT_TRUE(support::pumpUntil([&] { return items[0]->state() == Status::ready && items[0]->fileSize(); }, 120s));
    EXPECT_TRUE(fs::exists(output / "unfinished.gif"));
    EXPECT_FALSE(fs::exists(output / "removed.gif"));
    EXPECT_FALSE(fs::exists(output / "nopackage.gif"));
}

// A recording whose save failed until the program ended is processed again at the
// next launch, from the movie the failure kept.
TEST_F(MediaCenterRecovery, AMovieKeptByAFailedSaveBecomesAnItemAtTheNextLaunch)
{
    storeWrite = [](std::string_view operation) {
        return operation == "create" ? std::make_exception_ptr(std::runtime_error("store locked")) : nullptr;
    };
    auto const movie = shared::AppURL::temporary() / "2024-05-02 10.00.00.mov";
    fs::create_directories(movie.parent_path());
    fs::copy_file(tavrotest::flatMovie(), movie);
    auto image = tavro::thumbnailOf(tavro::movieFirstFrame(movie));
    ASSERT_TRUE(image);
    auto provider = tavrotest::DrivenProvider::make(movie);
    auto failing = Item::make(std::nullopt, image, provider, center);
    center->add(failing);
    ASSERT_TRUE(support::pumpUntil([&] { return provider->started && provider->state() == media::Provider::State::providing; }, 120s));
    provider->report(media::Provider::State::finished);
    ASSERT_TRUE(support::pumpUntil([&] { return failing->state() == Status::errored; }, 120s));
    EXPECT_TRUE(fs::exists(movie));

    // The program ends (the store still refusing this run's tries): the next launch's
    // center, whose store writes go ahead.
    failing.reset();
    provider.reset();
    age(movie);
    center = tavro::MediaCenter::make();
    center->registerCenter(vistrel::ScreenRecordingSessionManager::make());
    auto items = center->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(support::pumpUntil([&] { return items[0]->state() == Status::ready && items[0]->fileSize(); }, 120s)) << items[0]->state().description();
    EXPECT_EQ(mediaCount(), 1);
    EXPECT_FALSE(fs::exists(movie));
}

}}
