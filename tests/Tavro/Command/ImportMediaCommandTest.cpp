#include "Tavro/Command/Command.ImportMedia.hpp"
#include "Tavro/Media/MediaCenterFixture.hpp"

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Preferences.General.OutputDirectoryURL.hpp"
#include "Tavro/UI/View/View.OutputDirectory.hpp"

#include "Internal/Extension/Image.hpp"
#include "Support/ExclusiveLock.hpp"
#include "Platform/Foundation/DateFormatter.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/UI/Application.hpp"

#include <QImage>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <sstream>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Item = tavro::MediaCenter::Item;
using Status = Item::Status;
using Import = tavro::ImportMediaCommand;
using Source = Import::Source;

using support::tryExclusiveLock;

struct FileFacts {
    mode_t mode = 0;
    off_t size = 0;
    timespec modified {};
    bool operator==(const FileFacts& other) const
    {
        return mode == other.mode && size == other.size && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

FileFacts factsOf(const fs::path& path)
{
    struct stat status { };
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return { status.st_mode, status.st_size, status.st_mtim };
}

// The fixed run date 2026-03-04 05:06:07 local time, and its text.
std::chrono::system_clock::time_point fixedDate()
{
    std::tm local {};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 4;
    local.tm_hour = 5;
    local.tm_min = 6;
    local.tm_sec = 7;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}
const std::string fixedText = "2026-03-04 05.06.07";

// Holds the providers' queue until released, so a test sees the import before any
// provider ran.
class ProviderHold {
public:
    ProviderHold()
    {
        Import::providerQueue()->async([future = m_release.get_future().share()] { future.wait(); });
    }
    ~ProviderHold() { release(); }
    void release()
    {
        if (!m_released.exchange(true))
            m_release.set_value();
    }

private:
    std::promise<void> m_release;
    std::atomic<bool> m_released { false };
};

class ImportMediaCommand : public tavrotest::MediaLibraryTest {
protected:
    void SetUp() override
    {
        MediaLibraryTest::SetUp();
        tavro::registerStoryboards();
        media = home() / "Media";
        fs::create_directories(media);
    }

    void TearDown() override
    {
        for (const auto& window : platform::ui::Application::shared().windows()) {
            if (auto controller = std::dynamic_pointer_cast<tavro::OutputDirectoryWindowController>(window->windowController()))
                controller->close();
        }
        MediaLibraryTest::TearDown();
    }

    fs::path png(const std::string& name, Qt::GlobalColor color)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(color);
        auto path = media / name;
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        return path;
    }

    fs::path movie(const std::string& name, const std::string& color = "red")
    {
        auto path = media / name;
        EXPECT_TRUE(support::ffmpeg({ "-f", "lavfi", "-i", "color=c=" + color + ":size=160x120:rate=10:duration=1", "-c:v", "libx264", "-pix_fmt",
            "yuv420p", path.string() }));
        return path;
    }

    fs::path gif(const std::string& name)
    {
        auto path = media / name;
        EXPECT_TRUE(support::ffmpeg({ "-f", "lavfi", "-i", "color=c=blue:size=80x60:rate=10:duration=0.5", "-f", "gif", path.string() }));
        return path;
    }

    std::shared_ptr<Import> command(std::vector<fs::path> urls)
    {
        auto made = Import::make(std::move(urls), center);
        made->setClock(&fixedDate);
        return made;
    }

    // Waits until every listed item is ready (its first GIF written) or errored.
    bool settle(const tavro::MediaCenter::Items& items)
    {
        return support::pumpUntil(
            [&] {
                return std::all_of(items.begin(), items.end(), [](const auto& item) {
                    return (item->state() == Status::ready && item->fileSize()) || item->state() == Status::errored;
                });
            },
            120s);
    }

    std::vector<std::string> names()
    {
        std::vector<std::string> found;
        for (const auto& item : center->items())
            found.push_back(item->filename().value_or(""));
        return found;
    }

    // The one movie inside the item's package.
    static fs::path packageMovie(const std::shared_ptr<Item>& item)
    {
        auto package = item->documentURL();
        if (!package)
            return {};
        for (const auto& entry : fs::recursive_directory_iterator(*package)) {
            if (entry.is_regular_file() && entry.path().parent_path().filename() == "Library")
                return entry.path();
        }
        return {};
    }

    const Item::Error* itemError(const std::shared_ptr<Item>& item)
    {
        auto reasons = item->state().reasons();
        return reasons.empty() ? nullptr : tavrotest::itemError(reasons.front());
    }

    std::optional<Import::Error::Kind> importError(const std::shared_ptr<Item>& item)
    {
        auto error = itemError(item);
        if (!error || error->kind() != Item::Error::Kind::cannotImport)
            return std::nullopt;
        auto inner = media::errorAs<Import::Error>(error->reason());
        return inner ? std::optional(inner->kind()) : std::nullopt;
    }

    std::shared_ptr<Item> named(const std::string& name)
    {
        for (const auto& item : center->items()) {
            if (item->filename() == name)
                return item;
        }
        return nullptr;
    }

    fs::path media;
};

TEST_F(ImportMediaCommand, StillImagesGroupOnlyWhenEverySourceIsOne)
{
    struct Case {
        std::string name;
        bool isStaticImage;
    };
    for (const auto& [name, expected] : std::vector<Case> { { "a.png", true }, { "b.JPG", true }, { "c.tiff", true }, { "d.webp", true },
             { "e.gif", false }, { "X.GIF", false }, { "m.mp4", false }, { "m.mov", false }, { "noextension", false }, { "t.txt", false } }) {
        EXPECT_EQ(Import::isStaticImage("/x/" + name), expected) << name;
    }

    EXPECT_EQ(Import::sources({ "/a.png", "/b.jpg" }), (std::vector<Source> { Source::urls({ "/a.png", "/b.jpg" }) }));
    EXPECT_EQ(Import::sources({ "/a.png", "/m.mp4" }), (std::vector<Source> { Source::url("/a.png"), Source::url("/m.mp4") }));
    EXPECT_EQ(Import::sources({ "/X.GIF" }), (std::vector<Source> { Source::url("/X.GIF") }));
    EXPECT_TRUE(Import::sources({}).empty());

    EXPECT_EQ(Source::urls({ home() / "a.png", home() / "b.png" }).description(), R"(urls("~/a.png", "~/b.png"))");
    EXPECT_EQ(Source::url("/srv/m.mp4").description(), R"(url("/srv/m.mp4"))");
    EXPECT_EQ(Import::Error::cannotReadFile().description(), "cannotReadFile");
    EXPECT_EQ(Import::Error::cannotReadPreview().description(), "cannotReadPreview");
}

TEST_F(ImportMediaCommand, StillImagesBecomeOneAnimationHeldUntilItsProviderEnds)
{
    auto red = png("1.png", Qt::red);
    auto green = png("2.png", Qt::green);
    auto blue = png("3.png", Qt::blue);
    std::vector<fs::path> files { red, green, blue };
    std::vector<FileFacts> before;
    for (const auto& file : files)
        before.push_back(factsOf(file));

    tavro::MediaCenter::Items items;
    {
        ProviderHold hold;
        auto import = command(files);
        for (const auto& file : files)
            EXPECT_EQ(tryExclusiveLock(file), EWOULDBLOCK) << file;
        import->execute();
        import.reset();

        items = center->items();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items.front()->filename(), fixedText + ".gif");
        // Still held: the provider waits behind the hold.
        for (const auto& file : files)
            EXPECT_EQ(tryExclusiveLock(file), EWOULDBLOCK) << file;
        EXPECT_EQ(countLines("[INFO] Tavro.ImportMediaCommand importing media from source: urls(\"~/Media/1.png\", \"~/Media/2.png\", \"~/Media/3.png\")"), 1u);
    }
    auto item = items.front();
    auto thumbnail = item->image();
    ASSERT_TRUE(thumbnail);
    auto pixels = thumbnail->cgImage();
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width(), 256);
    EXPECT_EQ(pixels->height(), 256);
    auto centre = pixels->pixel(128, 128);
    EXPECT_NEAR(centre.red, 255, 4);
    EXPECT_NEAR(centre.green, 0, 4);
    EXPECT_NEAR(centre.blue, 0, 4);

    ASSERT_TRUE(settle(items));
    ASSERT_EQ(item->state(), Status::ready) << item->state().description();
    for (std::size_t index = 0; index < files.size(); ++index) {
        EXPECT_EQ(tryExclusiveLock(files[index]), 0) << files[index];
        EXPECT_TRUE(factsOf(files[index]) == before[index]) << files[index];
    }

    auto movie = packageMovie(item);
    ASSERT_FALSE(movie.empty());
    auto times = support::ffprobe({ "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time", "-of", "csv=p=0", movie.string() });
    std::vector<double> frameTimes;
    std::istringstream lines(times);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty())
            frameTimes.push_back(std::stod(line));
    }
    ASSERT_EQ(frameTimes.size(), 3u) << times;
    EXPECT_NEAR(frameTimes[0], 0.0, 1e-3);
    EXPECT_NEAR(frameTimes[1], 0.04, 1e-3);
    EXPECT_NEAR(frameTimes[2], 0.08, 1e-3);

    auto exported = output / (fixedText + ".gif");
    ASSERT_TRUE(fs::exists(exported));
    EXPECT_EQ(support::ffprobe({ "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", exported.string() }), "64,48\n");
}

// What ffprobe counts in an exported GIF: "<frames>,<width>,<height>".
std::string gifFacts(const fs::path& gif)
{
    auto text = support::ffprobe({ "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries", "stream=nb_read_frames,width,height",
        "-of", "csv=p=0", gif.string() });
    // ffprobe writes width,height,frames.
    std::istringstream fields(text);
    std::string width, height, frames;
    std::getline(fields, width, ',');
    std::getline(fields, height, ',');
    std::getline(fields, frames);
    return frames + "," + width + "," + height;
}

TEST_F(ImportMediaCommand, StillImagesBecomeItemsWhoseGIFsHoldThem)
{
    auto jpeg = [&](const std::string& name) {
        auto path = media / name;
        QImage image(50, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "JPEG"));
        return path;
    };
    auto sized = [&](const std::string& name, int width, int height) {
        auto path = media / name;
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        return path;
    };
    auto corrupt = media / "broken.png";
    {
        // A PNG's signature, then nothing a decoder can use.
        std::ofstream out(corrupt, std::ios::binary);
        out << "\x89PNG\r\n\x1a\n" << std::string(64, 'x');
    }

    struct Case {
        std::string name;
        std::vector<fs::path> files;
        // Per item, in the order the library lists them: "<frames>,<width>,<height>", or
        // the file name of an errored one.
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases {
        { "one PNG", { png("one.png", Qt::red) }, { "1,64,48" } },
        { "one JPEG", { jpeg("one.jpg") }, { "1,50,30" } },
        { "three PNGs", { png("a.png", Qt::red), png("b.png", Qt::green), png("c.png", Qt::blue) }, { "3,64,48" } },
        // Each its own item; the second listed shows first. The GIF's half second is
        // exported at the export's frame rate.
        { "a PNG and a GIF", { png("with.png", Qt::yellow), gif("with.gif") }, { "9,80,60", "1,64,48" } },
        // Under the 16 pixels a side HEVC takes, odd sides too: still the picture's own size.
        { "a PNG of 1x1", { sized("dot.png", 1, 1) }, { "1,1,1" } },
        { "a PNG of 15x7", { sized("small.png", 15, 7) }, { "1,15,7" } },
        { "a PNG of 300x2", { sized("line.png", 300, 2) }, { "1,300,2" } },
        { "a PNG of 8000x8000", { sized("huge.png", 8000, 8000) }, { "1,8000,8000" } },
        { "a corrupt PNG", { corrupt }, { "broken.png" } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        center->remove(center->items());
        command(entry.files)->execute();
        auto items = center->items();
        ASSERT_EQ(items.size(), entry.expected.size());
        ASSERT_TRUE(settle(items));
        for (std::size_t index = 0; index < items.size(); ++index) {
            const auto& item = items[index];
            if (entry.expected[index].find(',') == std::string::npos) {
                EXPECT_EQ(item->state(), Status::errored);
                EXPECT_EQ(item->filename(), entry.expected[index]);
                continue;
            }
            ASSERT_EQ(item->state(), Status::ready) << item->state().description();
            auto exported = item->exportURL();
            ASSERT_TRUE(exported && fs::exists(*exported));
            EXPECT_EQ(gifFacts(*exported), entry.expected[index]) << *exported;
            // The movie lasts its frames' display times, the last one's too.
            auto movie = packageMovie(item);
            auto duration = std::stod(support::ffprobe({ "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", movie.string() }));
            auto frames = std::stoi(entry.expected[index]);
            EXPECT_NEAR(duration, entry.name == "a PNG and a GIF" && index == 0 ? 0.5 : 0.04 * frames, 0.011) << movie;
        }
        // Whatever the import and its processing made in between has gone again (the
        // export's work folders stay, empty).
        auto leftFiles = [] {
            std::string left;
            std::error_code error;
            for (fs::recursive_directory_iterator entry(shared::AppURL::temporary(), error), end; !error && entry != end; entry.increment(error)) {
                if (!entry->is_directory())
                    left += entry->path().string() + " ";
            }
            return left;
        };
        ASSERT_TRUE(support::pumpUntil([&] { return leftFiles().empty(); }, 30s)) << leftFiles();
    }
}

TEST_F(ImportMediaCommand, EachMovieOrGIFIsAnItemOfItsOwnTheLastListedFirst)
{
    auto first = movie("one.mp4", "red");
    auto second = movie("two.mp4", "green");
    auto shouting = gif("X.GIF");

    auto import = command({ first, second, shouting });
    import->execute();
    import.reset();
    EXPECT_EQ(names(), (std::vector<std::string> { fixedText + " 3.gif", fixedText + " 2.gif", fixedText + " 1.gif" }));
    EXPECT_EQ(countLines("[INFO] Tavro.ImportMediaCommand importing media from source: url(\"~/Media/one.mp4\")"), 1u);
    EXPECT_EQ(countLines("[INFO] Tavro.ImportMediaCommand importing media from source: url(\"~/Media/X.GIF\")"), 1u);

    auto items = center->items();
    ASSERT_TRUE(settle(items));
    for (const auto& item : items)
        ASSERT_EQ(item->state(), Status::ready) << *item->filename() << ": " << item->state().description();
    for (const auto& file : { first, second, shouting })
        EXPECT_EQ(tryExclusiveLock(file), 0) << file;

    // A movie is copied as it is; a GIF is transcoded.
    auto codec = [](const fs::path& movie) {
        return support::ffprobe({ "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name", "-of", "csv=p=0", movie.string() });
    };
    EXPECT_EQ(codec(packageMovie(named(fixedText + " 1.gif"))), "h264\n");
    EXPECT_EQ(codec(packageMovie(named(fixedText + " 3.gif"))), "hevc\n");
    EXPECT_TRUE(fs::exists(output / (fixedText + " 1.gif")));
    EXPECT_TRUE(fs::exists(output / (fixedText + " 2.gif")));
    EXPECT_TRUE(fs::exists(output / (fixedText + " 3.gif")));
}

TEST_F(ImportMediaCommand, FailedSourcesBecomeErroredItemsAtOnceAndStayLockedUntilTheCommandGoes)
{
    auto text = media / "notes.gif";
    { std::ofstream(text) << "not a picture"; }
    auto good = movie("good.mp4");
    auto sound = media / "sound.m4a";
    ASSERT_TRUE(support::ffmpeg({ "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac", sound.string() }));
    auto picture = png("still.png", Qt::yellow);

    ProviderHold hold;
    auto import = command({ text, good, sound, picture });
    import->execute();

    // The errored ones came in at once, before the batch.
    // An errored row names the file the user chose.
    auto notes = named("notes.gif");
    auto audio = named("sound.m4a");
    ASSERT_TRUE(notes && audio);
    EXPECT_EQ(notes->state(), Status::errored);
    EXPECT_EQ(importError(notes), Import::Error::Kind::cannotReadFile);
    EXPECT_EQ(audio->state(), Status::errored);
    EXPECT_EQ(importError(audio), Import::Error::Kind::cannotReadPreview);
    EXPECT_EQ(countLines("[ERROR] Tavro.ImportMediaCommand failed to import media with error: cannotReadFile"), 1u);
    // A still image among movies is an item of its own, a picture of one frame.
    EXPECT_EQ(countLines("importing media from source: url(\"~/Media/still.png\")"), 1u);
    auto still = named(fixedText + " 4.gif");
    ASSERT_TRUE(still);
    EXPECT_NE(still->state(), Status::errored);
    EXPECT_EQ(countLines("[ERROR] Tavro.ImportMediaCommand failed to import media with error: cannotReadPreview"), 1u);
    // The batch (the good movie and the picture) sits above the errored ones, which came first.
    auto listed = names();
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0], fixedText + " 4.gif");
    EXPECT_EQ(listed[1], fixedText + " 2.gif");

    auto goodItem = named(fixedText + " 2.gif");
    EXPECT_EQ(tryExclusiveLock(good), EWOULDBLOCK);
    EXPECT_EQ(tryExclusiveLock(picture), EWOULDBLOCK);
    hold.release();
    ASSERT_TRUE(settle({ goodItem, still }));
    EXPECT_EQ(goodItem->state(), Status::ready) << goodItem->state().description();
    EXPECT_EQ(still->state(), Status::ready) << still->state().description();

    EXPECT_EQ(tryExclusiveLock(good), 0);
    EXPECT_EQ(tryExclusiveLock(picture), 0);
    EXPECT_EQ(tryExclusiveLock(text), EWOULDBLOCK);
    EXPECT_EQ(tryExclusiveLock(sound), EWOULDBLOCK);
    import.reset();
    for (const auto& file : { text, sound })
        EXPECT_EQ(tryExclusiveLock(file), 0) << file;
}

TEST_F(ImportMediaCommand, NothingToImportOrNoOutputFolderMakesNoItem)
{
    auto file = png("a.png", Qt::red);
    {
        auto import = command({});
        auto earlier = messages().size();
        import->execute();
        EXPECT_TRUE(center->items().empty());
        auto lines = messages();
        ASSERT_EQ(lines.size(), earlier + 1);
        EXPECT_EQ(lines.back(), "[INFO] Tavro.ImportMediaCommand cannot import empty URL list.");
    }

    tavro::Preferences::general().outputDirectoryPath->set((root() / "missing").string());
    auto import = command({ file });
    EXPECT_EQ(tryExclusiveLock(file), EWOULDBLOCK);
    import->execute();
    EXPECT_TRUE(center->items().empty());
    EXPECT_EQ(countLines("importing media"), 0u);
    bool shown = false;
    for (const auto& window : platform::ui::Application::shared().windows()) {
        if (std::dynamic_pointer_cast<tavro::OutputDirectoryWindowController>(window->windowController()) && window->isVisible())
            shown = true;
    }
    EXPECT_TRUE(shown);
    import.reset();
    EXPECT_EQ(tryExclusiveLock(file), 0);
}

TEST_F(ImportMediaCommand, TwoImportsWithinOneSecondKeepApart)
{
    auto first = movie("first.mp4", "red");
    auto second = movie("second.mp4", "blue");
    tavro::MediaCenter::Items items;
    {
        ProviderHold hold;
        command({ first })->execute();
        command({ second })->execute();
        items = center->items();
        // The second run's name comes after the first's.
        EXPECT_EQ(names(), (std::vector<std::string> { fixedText + " 2.gif", fixedText + ".gif" }));
        EXPECT_TRUE(fs::exists(shared::AppURL::temporary()));
    }
    ASSERT_TRUE(settle(items));
    for (const auto& item : items)
        ASSERT_EQ(item->state(), Status::ready) << item->state().description();
    ASSERT_NE(items[0]->documentURL(), items[1]->documentURL());
    EXPECT_EQ(items[1]->documentURL()->filename(), fixedText + ".tavro");
    EXPECT_EQ(items[0]->documentURL()->filename(), fixedText + " 2.tavro");
    // Each package holds its own source's copy.
    auto bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(bytes(packageMovie(items[1])), bytes(first));
    EXPECT_EQ(bytes(packageMovie(items[0])), bytes(second));
    EXPECT_TRUE(fs::exists(output / (fixedText + ".gif")));
    EXPECT_TRUE(fs::exists(output / (fixedText + " 2.gif")));
}

TEST_F(ImportMediaCommand, AFileListedTwiceIsHeldUntilBothLocksGo)
{
    auto file = png("twice.png", Qt::red);
    auto other = png("other.png", Qt::green);
    auto import = command({ file, file, other });
    import->unlockFiles({ file });
    EXPECT_EQ(tryExclusiveLock(file), EWOULDBLOCK);
    import->unlockFiles({ file, other });
    EXPECT_EQ(tryExclusiveLock(file), 0);
    EXPECT_EQ(tryExclusiveLock(other), 0);
    // Dropping what is not held does nothing; taking it again holds it again.
    import->unlockFiles({ file });
    import->lockFiles({ other });
    EXPECT_EQ(tryExclusiveLock(other), EWOULDBLOCK);
    import.reset();
    EXPECT_EQ(tryExclusiveLock(other), 0);
}

}}
