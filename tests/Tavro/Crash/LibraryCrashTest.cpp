#include "Tavro/Media/MediaCenterFixture.hpp"
#include "HelperRun.hpp"

#include "Platform/Store/RawSQLite.hpp"
#include "Vistrel/Recording/Recording.Session.Manager.hpp"

#include <QCryptographicHash>
#include <QFile>

#include <chrono>
#include <random>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Item = tavro::MediaCenter::Item;
using Status = Item::Status;

QByteArray contents(const fs::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray sha256(const fs::path& path)
{
    return QCryptographicHash::hash(contents(path), QCryptographicHash::Sha256).toHex();
}

// The video frames ffprobe decodes from the file; 0 when it reads none.
int decodedFrames(const fs::path& path)
{
    auto text = support::ffprobe({ "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries", "stream=nb_read_frames",
        "-of", "csv=p=0", path.string() });
    return std::atoi(text.c_str());
}

// Kills the helper once it reports an export at `killAt` or beyond (never, when none).
crashtest::Run runHelper(std::vector<std::string> arguments, std::optional<double> killAt)
{
    return crashtest::runHelper(std::move(arguments), [killAt](const std::string& line, int) {
        return line.starts_with("export ") && killAt && std::atof(line.c_str() + 7) >= *killAt;
    });
}

// A helper process runs the import road in a library of its own and is killed at a
// random moment of the first GIF export (even rounds) or of a later MP4 export (odd
// rounds). The library must come back whole each time.
class LibraryCrash : public tavrotest::MediaLibraryTest, public ::testing::WithParamInterface<int> {
protected:
    LibraryCrash() { setsUpStore = false; }
};

TEST_P(LibraryCrash, AKilledExportLeavesTheLibraryWhole)
{
    int const round = GetParam();
    bool const mp4Round = round % 2 == 1;
    std::mt19937 random(static_cast<std::mt19937::result_type>(91 + round));
    double const killAt = std::uniform_real_distribution<double>(0.0, 1.0)(random);
    SCOPED_TRACE("round " + std::to_string(round) + ", killed at " + std::to_string(killAt));
    auto const source = tavrotest::flatMovie();
    auto const library = root().string();

    QByteArray gifBefore;
    if (mp4Round) {
        auto prepared = runHelper({ library, "import", source.string() }, std::nullopt);
        ASSERT_TRUE(prepared.done) << prepared.failure;
        ASSERT_EQ(std::distance(fs::directory_iterator(output), fs::directory_iterator()), 1);
        gifBefore = contents(fs::directory_iterator(output)->path());
        auto killed = runHelper({ library, "mp4" }, killAt);
        EXPECT_TRUE(killed.failure.empty()) << killed.failure;
        RecordProperty("endedBeforeTheKill", killed.done);
    } else {
        auto killed = runHelper({ library, "import", source.string() }, killAt);
        EXPECT_TRUE(killed.failure.empty()) << killed.failure;
        RecordProperty("endedBeforeTheKill", killed.done);
    }

    {
        storetest::RawSQLite raw((home() / ".local/share/Tavro 2/Main.sqlite").string());
        EXPECT_EQ(raw.scalar("PRAGMA integrity_check"), "ok");
    }
    bool ready = false;
    persist::DataStack::setUp([&] { ready = true; });
    ASSERT_TRUE(support::pumpUntil([&] { return ready; }, 60s));
    center->registerCenter(vistrel::ScreenRecordingSessionManager::make());
    auto items = center->items();
    ASSERT_EQ(items.size(), 1u);
    auto item = items.front();
    // A first GIF the kill left unplaced is exported again at launch; it ends ready.
    EXPECT_TRUE(support::pumpUntil([&] { return item->state() == Status::ready; }, 2min)) << item->state().description();

    // The package opens, its movie unchanged.
    std::shared_ptr<tavro::Document> document;
    std::exception_ptr openError;
    bool opened = false;
    item->document(false, [&](std::shared_ptr<tavro::Document> result, std::exception_ptr error) {
        document = std::move(result);
        openError = error;
        opened = true;
    });
    ASSERT_TRUE(support::pumpUntil([&] { return opened; }, 2min));
    EXPECT_TRUE(document);
    EXPECT_FALSE(openError) << media::describeError(openError);
    auto package = item->documentURL();
    ASSERT_TRUE(package);
    EXPECT_EQ(sha256(*package / "Library" / source.filename()), sha256(source));

    // Under the export names only complete files; the GIF of before an MP4 round as it was.
    auto const stem = fs::path(*item->filename()).stem().string();
    std::map<std::string, int> survivors;
    for (auto& entry : fs::directory_iterator(output)) {
        auto name = entry.path().filename().string();
        EXPECT_TRUE(name == stem + ".gif" || name == stem + ".mp4") << name;
        survivors[name] = decodedFrames(entry.path());
    }
    if (mp4Round) {
        EXPECT_EQ(contents(output / (stem + ".gif")), gifBefore);
    }

    // A new export of the item succeeds and makes the complete file the survivors match.
    auto const format = mp4Round ? tavro::MediaFormat::mp4 : tavro::MediaFormat::gif;
    std::shared_ptr<internal::Progression> progression;
    item->createExport(nullptr, format, [&](std::shared_ptr<internal::Progression> made, std::exception_ptr error) {
        EXPECT_FALSE(error) << media::describeError(error);
        progression = std::move(made);
    });
    ASSERT_TRUE(progression);
    ASSERT_TRUE(exportEnds(progression));
    EXPECT_EQ(progression->state(), internal::Progression::State::finished);
    auto const made = stem + (mp4Round ? ".mp4" : ".gif");
    int const complete = decodedFrames(output / made);
    EXPECT_GT(complete, 0);
    for (auto& [name, frames] : survivors) {
        if (fs::path(name).extension() == fs::path(made).extension())
            EXPECT_EQ(frames, complete) << name;
        else
            EXPECT_GT(frames, 0) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Rounds, LibraryCrash, ::testing::Range(0, 10));

}}
