#include "Tavro/Media/Media.Task.Export.Place.hpp"
#include "Tavro/Media/Media.Task.Export.hpp"

#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Tavro/Tavro.Document.Defaults.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"

#include "../Application/PreferencesTestSupport.hpp"
#include "Media/ErrorText.hpp"
#include "Platform/Foundation/DocumentBase.hpp"
#include "Platform/Foundation/OperationQueue.hpp"
#include "Platform/Foundation/ThreadPool.hpp"
#include "Shared/AppURL.hpp"
#include "Studio/Media/QuickTime.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Track.hpp"
#include "Support/EventLoop.hpp"
#include "Support/Process.hpp"
#include "Support/Samples.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/Wait.hpp"
#include "Support/WidgetApplication.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using tavro::MediaExportTask;
using tavro::MediaFormat;
using State = internal::Task::State;

// A ProRes 422 movie the ffmpeg CLI makes once per build from a lavfi source and
// extra output options; empty when it cannot.
fs::path fixtureMovie(const std::string& name, const std::string& source, const std::vector<std::string>& options = {})
{
    auto const folder = fs::path(TAVRO_BINARY_DIR) / "test-fixtures" / "Tavro";
    auto const path = folder / (name + ".mov");
    if (fs::exists(path))
        return path;
    fs::create_directories(folder);
    auto const partial = folder / (name + ".part-" + std::to_string(::getpid()) + ".mov");
    std::vector<std::string> arguments { "-f", "lavfi", "-i", source, "-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le" };
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(partial.string());
    if (!support::ffmpeg(arguments))
        return {};
    fs::rename(partial, path);
    return path;
}

// 2 s of 640×360 at 60 fps, tagged 2× (320×180 points): four flat quadrants, red,
// lime / blue, white, and a 40×40 yellow square at y = 160 moving 8 px a frame
// (x = mod(8n, 600)).
fs::path quadrantMovie()
{
    return fixtureMovie("quadrants-square-2x",
        "color=black:size=640x360:rate=60:duration=2,format=gbrp,"
        "geq=r='if(lt(Y,180),if(lt(X,320),255,0),if(lt(X,320),0,255))':"
        "g='if(lt(Y,180),if(lt(X,320),0,255),if(lt(X,320),0,255))':"
        "b='if(lt(Y,180),0,255)'[quadrants];"
        "color=yellow:size=40x40:rate=60:duration=2[square];"
        "[quadrants][square]overlay=x='mod(8*n,600)':y=160:eval=frame:shortest=1",
        { "-movflags", "use_metadata_tags", "-metadata",
            R"(com.apple.quicktime.pixeldensity={"widthPixels":640,"heightPixels":360,"widthPoints":320,"heightPoints":180})" });
}

// 0.2 s of 64×36 at 10 fps: two frames, for the many rounds of the cancel race.
fs::path tinyMovie()
{
    return fixtureMovie("tiny-64x36", "testsrc2=size=64x36:rate=10:duration=0.2");
}

std::shared_ptr<studio::Composition> composition()
{
    auto result = studio::Composition::make(studio::QuickTime::make(quadrantMovie()));
    result->setFrameRate(10);
    return result;
}

std::string read(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class Delegate final : public tavro::MediaExportTaskDelegate {
public:
    explicit Delegate(fs::path target) : target(std::move(target)) { }
    fs::path url(const MediaExportTask&) override
    {
        ++calls;
        return target;
    }
    void mediaExportTask(const MediaExportTask&, const std::shared_ptr<persist::Document>&) override { ++willExportCalls; }
    fs::path target;
    std::atomic<int> calls { 0 };
    std::atomic<int> willExportCalls { 0 };
};

class ExportTask : public tavro::test::PreferencesTest {
protected:
    void SetUp() override
    {
        // The documents' autosave timers run on the main thread, which needs the application.
        support::WidgetApplication::application();
        PreferencesTest::SetUp();
        auto const saved = std::getenv("XDG_CACHE_HOME");
        previousCache = saved ? std::optional<std::string>(saved) : std::nullopt;
        ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
        tavro::registerResources();
        queue->setMaxConcurrentOperationCount(2);
        ASSERT_FALSE(quadrantMovie().empty());
    }

    void TearDown() override
    {
        queue->waitUntilAllOperationsAreFinished();
        platform::foundation::DocumentController::setShared(nullptr);
        if (previousCache)
            ::setenv("XDG_CACHE_HOME", previousCache->c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
        PreferencesTest::TearDown();
    }

    static MediaExportTask::DocumentProducer document(std::shared_ptr<studio::Composition> composition,
        std::optional<persist::document::Configuration::Export> exportSettings = std::nullopt)
    {
        std::optional<persist::document::Configuration> configuration;
        if (exportSettings)
            configuration = persist::document::Configuration { std::nullopt, std::move(exportSettings) };
        return MediaExportTask::DocumentProducer::value(persist::Document::make(std::move(composition), std::move(configuration)));
    }

    // The document as the library hands it over: saved as a package, then read back
    // through the document controller.
    MediaExportTask::DocumentProducer saved(std::shared_ptr<studio::Composition> composition,
        std::optional<persist::document::Configuration::Export> exportSettings = std::nullopt)
    {
        std::optional<persist::document::Configuration> configuration;
        if (exportSettings)
            configuration = persist::document::Configuration { std::nullopt, std::move(exportSettings) };
        auto const package = fs::path(library.path()) / ("Item " + std::to_string(++packages) + ".tavro");
        auto const document = persist::Document::make(std::move(composition), std::move(configuration));
        std::optional<std::exception_ptr> savedWith;
        document->save(package, "Document", platform::foundation::SaveOperation::saveAs, [&](std::exception_ptr error) { savedWith = error; });
        if (!support::pumpUntil([&] { return savedWith.has_value(); }, std::chrono::minutes(2)) || *savedWith)
            return MediaExportTask::DocumentProducer::failed(savedWith ? *savedWith : std::make_exception_ptr(std::runtime_error("no save")));
        auto const controller = tavro::makeDocumentController();
        std::shared_ptr<platform::foundation::DocumentBase> opened;
        std::exception_ptr openError;
        bool done = false;
        controller->openDocument(package, false, [&](auto document, bool, std::exception_ptr error) {
            opened = document;
            openError = error;
            done = true;
        });
        if (!support::pumpUntil([&] { return done; }, std::chrono::minutes(2)) || openError)
            return MediaExportTask::DocumentProducer::failed(openError ? openError : std::make_exception_ptr(std::runtime_error("no open")));
        auto reopened = std::dynamic_pointer_cast<persist::Document>(opened);
        if (!reopened || reopened == document)
            return MediaExportTask::DocumentProducer::failed(std::make_exception_ptr(std::runtime_error("not read back")));
        return MediaExportTask::DocumentProducer::value(reopened);
    }

    static bool ends(const std::shared_ptr<MediaExportTask>& task, std::chrono::milliseconds bound = std::chrono::seconds(60))
    {
        return support::waitUntil([&] { return internal::Task::isTerminated(task->state()); }, bound);
    }

    // Every file the export passes left in the temporary folder.
    static std::vector<std::string> leftovers()
    {
        std::vector<std::string> result;
        for (auto const* name : { "Palette", "GIF", "video" }) {
            auto const folder = shared::AppURL::temporary() / name;
            if (!fs::exists(folder))
                continue;
            for (auto const& entry : fs::directory_iterator(folder))
                result.push_back(entry.path().string());
        }
        return result;
    }

    static nlohmann::json probe(const fs::path& path) { return support::probeMovie(path.string()); }

    support::TemporaryDirectory cache;
    support::TemporaryDirectory output;
    support::TemporaryDirectory library;
    int packages = 0;
    std::optional<std::string> previousCache;
    const std::shared_ptr<platform::foundation::OperationQueue> queue = platform::foundation::OperationQueue::make();

    // The fixture's queue, for the exports the tests make.
    tavro::MediaTaskQueueing queueing() const
    {
        tavro::MediaTaskQueueing queueing;
        queueing.queue = queue;
        return queueing;
    }
    // An export with the default hooks, its passes queued on the fixture's queue.
    std::shared_ptr<MediaExportTask> exportTask(std::weak_ptr<tavro::MediaExportTaskDelegate> delegate, MediaExportTask::DocumentProducer document,
        tavro::MediaFormat format, fs::path url) const
    {
        MediaExportTask::Hooks hooks;
        hooks.queueing = queueing();
        return MediaExportTask::make(std::move(delegate), std::move(document), format, std::move(url), std::move(hooks));
    }
};

persist::document::Configuration::Export gifSettings()
{
    persist::Setting::Resize size;
    size.mode = persist::Setting::Resize::Mode::fit;
    size.width = 320;
    size.height = 180;
    persist::document::Configuration::Export settings;
    settings.size = size;
    settings.gif = media::Configuration::GIF::make(1.0, -1, 1.5, media::Configuration::Palette::make(192, media::Configuration::Palette::Mode::global),
        media::Dither::bayer, 3);
    return settings;
}

using RGB = std::array<int, 3>;

// Every picture of a file as ffmpeg decodes it, in rgb24, one frame per string,
// each kept as it is (no frames dropped or repeated to a constant rate).
std::vector<std::string> decodedFrames(const fs::path& path, int width, int height)
{
    auto const raw = path.parent_path() / (path.filename().string() + ".rgb");
    if (!support::ffmpeg({ "-i", path.string(), "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-y", raw.string() }))
        return {};
    std::string const bytes = read(raw);
    fs::remove(raw);
    std::size_t const size = std::size_t(width) * std::size_t(height) * 3;
    std::vector<std::string> result;
    for (std::size_t offset = 0; offset + size <= bytes.size(); offset += size)
        result.push_back(bytes.substr(offset, size));
    return result;
}

RGB pixel(const std::string& frame, int width, int x, int y)
{
    std::size_t const offset = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
    return { std::uint8_t(frame[offset]), std::uint8_t(frame[offset + 1]), std::uint8_t(frame[offset + 2]) };
}

::testing::AssertionResult near(const RGB& actual, const RGB& expected, int tolerance = 8)
{
    for (std::size_t channel = 0; channel < 3; ++channel)
        if (std::abs(actual[channel] - expected[channel]) > tolerance)
            return ::testing::AssertionFailure() << "(" << actual[0] << ", " << actual[1] << ", " << actual[2] << ") is not within "
                                                 << tolerance << " of (" << expected[0] << ", " << expected[1] << ", " << expected[2] << ")";
    return ::testing::AssertionSuccess();
}

// The four quadrants' centres and the moving square of frame 10 (the source's frame
// 60, x = 480) in a picture of the given size.
void expectPictures(const std::vector<std::string>& frames, int width, int height)
{
    ASSERT_EQ(frames.size(), 20u);
    RGB const red { 255, 0, 0 }, lime { 0, 255, 0 }, blue { 0, 0, 255 }, white { 255, 255, 255 }, yellow { 255, 255, 0 };
    for (std::size_t index : { std::size_t(0), std::size_t(19) }) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(near(pixel(frames[index], width, width / 4, height / 4), red));
        EXPECT_TRUE(near(pixel(frames[index], width, width * 3 / 4, height / 4), lime));
        EXPECT_TRUE(near(pixel(frames[index], width, width / 4, height * 3 / 4), blue));
        EXPECT_TRUE(near(pixel(frames[index], width, width * 3 / 4, height * 3 / 4), white));
    }
    EXPECT_TRUE(near(pixel(frames[10], width, width * 500 / 640, height / 2), yellow));
    // Where the square stood in frame 0, frame 10 shows the red quadrant again.
    EXPECT_TRUE(near(pixel(frames[10], width, width * 20 / 640, height * 170 / 360), red));
}

// The presentation times of a file's frames, in seconds.
std::vector<double> frameTimes(const nlohmann::json& json)
{
    std::vector<double> result;
    for (auto const& frame : json["frames"]) {
        auto const& time = frame.contains("pts_time") ? frame["pts_time"] : frame["best_effort_timestamp_time"];
        result.push_back(time.is_string() ? std::stod(time.get<std::string>()) : -1.0);
    }
    return result;
}

// The GIF's NETSCAPE2.0 loop count and the delay of its last frame (centiseconds).
std::pair<int, int> loopCountAndLastDelay(const std::string& gif)
{
    int loop = -1, delay = -1;
    auto const netscape = gif.find("NETSCAPE2.0");
    // "NETSCAPE2.0", then its sub-block: size 3, id 1, the count low byte first.
    if (netscape != std::string::npos && netscape + 14 < gif.size())
        loop = std::uint8_t(gif[netscape + 13]) | (std::uint8_t(gif[netscape + 14]) << 8);
    auto const control = gif.rfind(std::string("\x21\xF9\x04", 3));
    if (control != std::string::npos && control + 5 < gif.size())
        delay = std::uint8_t(gif[control + 4]) | (std::uint8_t(gif[control + 5]) << 8);
    return { loop, delay };
}

TEST_F(ExportTask, AGIFIsMadeInTwoPassesAtItsExportSize)
{
    fs::path const destination = fs::path(output.path()) / "x.gif";
    auto task = exportTask({}, saved(composition(), gifSettings()), MediaFormat::gif, destination);
    std::mutex mutex;
    std::vector<double> progress;
    auto observation = task->progressSignal().observeValues([&](const double& value) {
        std::lock_guard guard(mutex);
        progress.push_back(value);
    });
    task->start();
    ASSERT_TRUE(ends(task));
    ASSERT_EQ(task->state(), State::finished) << media::describeError(task->error());
    auto const json = probe(destination);
    ASSERT_FALSE(json["streams"].empty());
    auto const& stream = json["streams"][0];
    EXPECT_EQ(stream["codec_name"], "gif");
    EXPECT_EQ(stream["width"], 320);
    EXPECT_EQ(stream["height"], 180);
    EXPECT_EQ(json["frames"].size(), 20u);
    auto const times = frameTimes(json);
    ASSERT_EQ(times.size(), 20u);
    for (std::size_t index = 0; index < times.size(); ++index)
        EXPECT_NEAR(times[index], 0.1 * double(index), 0.001) << index;
    auto const [loop, lastDelay] = loopCountAndLastDelay(read(destination));
    EXPECT_EQ(loop, 0);
    EXPECT_EQ(lastDelay, 150);
    auto const frames = decodedFrames(destination, 320, 180);
    std::set<std::uint32_t> colours;
    for (auto const& frame : frames)
        for (std::size_t offset = 0; offset + 2 < frame.size(); offset += 3)
            colours.insert(std::uint32_t(std::uint8_t(frame[offset])) << 16 | std::uint32_t(std::uint8_t(frame[offset + 1])) << 8
                | std::uint8_t(frame[offset + 2]));
    EXPECT_LE(colours.size(), 192u);
    expectPictures(frames, 320, 180);
    EXPECT_TRUE(leftovers().empty());
    {
        std::lock_guard guard(mutex);
        ASSERT_FALSE(progress.empty());
        for (std::size_t index = 1; index < progress.size(); ++index)
            EXPECT_GE(progress[index], progress[index - 1]);
        EXPECT_DOUBLE_EQ(progress.back(), 1.0);
        EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](double value) { return std::abs(value - 0.6) <= 0.01; }));
    }
    auto const lines = logLines();
    auto const logged = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(logged("Exporting document composition: Composition(size: <w:320.0 h:180.0>, fps: 10.0"));
    EXPECT_TRUE(logged("Setting up palette transcoder with configuration: "));
    EXPECT_TRUE(logged("Setting up GIF transcoder with configuration: "));
    EXPECT_TRUE(logged("Palette transcoder did terminate with state: finished"));
    EXPECT_TRUE(logged("GIF transcoder did terminate with state: finished"));
}

// The document keeps whatever count the user entered; the GIF gets the nearest count
// its 16-bit loop field holds. 0 plays once (no loop block), forever is a loop of 0.
TEST_F(ExportTask, AnyStoredRepeatCountExportsWithinTheGIFsLoopRange)
{
    constexpr int noLoopBlock = -1;
    struct Case {
        double entered;
        int loop;
    };
    for (auto const& test : { Case { -1, 0 }, Case { 0, noLoopBlock }, Case { 1, 1 }, Case { 65535, 65535 }, Case { 65536, 65535 },
             Case { 70000, 65535 }, Case { 1e12, 65535 }, Case { std::numeric_limits<double>::infinity(), 0 } }) {
        auto settings = gifSettings();
        settings.gif->repeatCount = tavro::repeatCount(test.entered);
        auto const destination = fs::path(output.path()) / ("repeat-" + std::to_string(test.loop) + "-" + std::to_string(packages++) + ".gif");
        auto task = exportTask({}, document(composition(), settings), MediaFormat::gif, destination);
        task->start();
        ASSERT_TRUE(ends(task)) << test.entered;
        ASSERT_EQ(task->state(), State::finished) << test.entered << ": " << media::describeError(task->error());
        EXPECT_EQ(loopCountAndLastDelay(read(destination)).first, test.loop) << test.entered;
    }
}

TEST_F(ExportTask, TheFinishedPalettePassLetsGoOfItsTranscoderWhileTheTaskLives)
{
    // Its decoders, pools and colour tables would otherwise stay through the GIF pass.
    fs::path const destination = fs::path(output.path()) / "released.gif";
    std::mutex mutex;
    std::vector<std::weak_ptr<media::Transcoder>> passes;
    MediaExportTask::Hooks hooks;
    hooks.queueing = queueing();
    hooks.passStart = [&](const std::shared_ptr<media::Transcoder>& transcoder) {
        std::lock_guard guard(mutex);
        passes.push_back(transcoder);
    };
    auto task = MediaExportTask::make({}, saved(composition(), gifSettings()), MediaFormat::gif, destination, std::move(hooks));
    task->start();
    ASSERT_TRUE(ends(task));
    ASSERT_EQ(task->state(), State::finished) << media::describeError(task->error());
    std::weak_ptr<media::Transcoder> palette;
    {
        std::lock_guard guard(mutex);
        ASSERT_EQ(passes.size(), 2u);
        palette = passes.front();
    }
    EXPECT_TRUE(support::waitUntil([&] { return palette.expired(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(fs::exists(destination));
}

TEST_F(ExportTask, WithoutExportSettingsTheGIFKeepsTheCompositionsSize)
{
    fs::path const destination = fs::path(output.path()) / "plain.gif";
    auto task = exportTask({}, saved(composition()), MediaFormat::gif, destination);
    task->start();
    ASSERT_TRUE(ends(task));
    ASSERT_EQ(task->state(), State::finished) << media::describeError(task->error());
    auto const json = probe(destination);
    ASSERT_FALSE(json["streams"].empty());
    EXPECT_EQ(json["streams"][0]["width"], 640);
    EXPECT_EQ(json["streams"][0]["height"], 360);
    expectPictures(decodedFrames(destination, 640, 360), 640, 360);
}

TEST_F(ExportTask, MoviesTakeTheirFormatsExtensionAndReplaceAnOlderFile)
{
    struct Case {
        MediaFormat format;
        const char* codec;
        const char* tag;
        const char* pixelFormat;
    };
    for (auto const& entry : { Case { MediaFormat::mp4, "h264", "avc1", "yuv420p" }, Case { MediaFormat::mov, "prores", "apcn", nullptr } }) {
        SCOPED_TRACE(std::string(entry.format.rawValue()));
        fs::path const placed = fs::path(output.path()) / ("x." + std::string(entry.format.fileExtension()));
        std::ofstream(placed) << "older";
        struct stat before {};
        ASSERT_EQ(::stat(placed.c_str(), &before), 0);
        auto const delegate = std::make_shared<Delegate>(fs::path(output.path()) / "x.gif");
        auto task = exportTask(delegate, saved(composition()), entry.format, fs::path(output.path()) / "ignored");
        task->start();
        ASSERT_TRUE(ends(task));
        ASSERT_EQ(task->state(), State::finished) << media::describeError(task->error());
        EXPECT_EQ(delegate->calls, 2);
        EXPECT_EQ(delegate->willExportCalls, 0);
        EXPECT_FALSE(fs::exists(fs::path(output.path()) / "x.gif"));
        struct stat after {};
        ASSERT_EQ(::stat(placed.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino);
        auto const json = probe(placed);
        ASSERT_FALSE(json["streams"].empty());
        EXPECT_EQ(json["streams"][0]["codec_name"], entry.codec);
        EXPECT_EQ(json["streams"][0]["codec_tag_string"], entry.tag);
        EXPECT_EQ(json["streams"][0]["width"], 640);
        EXPECT_EQ(json["streams"][0]["height"], 360);
        if (entry.pixelFormat) {
            EXPECT_EQ(json["streams"][0]["pix_fmt"], entry.pixelFormat);
        }
        EXPECT_EQ(json["frames"].size(), 20u);
        auto const times = frameTimes(json);
        ASSERT_EQ(times.size(), 20u);
        for (std::size_t index = 0; index < times.size(); ++index)
            EXPECT_NEAR(times[index], double(index) / 10, 1.0 / 90000) << index;
        expectPictures(decodedFrames(placed, 640, 360), 640, 360);
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(ExportTask, AFolderAtTheDestinationFailsTheExportAndStays)
{
    fs::create_directories(fs::path(output.path()) / "x.mp4");
    std::ofstream(fs::path(output.path()) / "x.mp4" / "keep") << "mine";
    auto task = exportTask({}, document(composition()), MediaFormat::mp4, fs::path(output.path()) / "x.mp4");
    task->start();
    ASSERT_TRUE(ends(task));
    EXPECT_EQ(task->state(), State::failed);
    EXPECT_EQ(read(fs::path(output.path()) / "x.mp4" / "keep"), "mine");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(ExportTask, ErrorsBeforeAnyFileIsWritten)
{
    using Kind = MediaExportTask::Error::Kind;
    std::ofstream(fs::path(output.path()) / "file") << "x";
    struct Case {
        const char* name;
        MediaExportTask::DocumentProducer producer;
        fs::path url;
        std::optional<Kind> kind;
        fs::path value;
    };
    fs::path const missing = fs::path(output.path()) / "missing";
    fs::path const regular = fs::path(output.path()) / "file";
    auto const thrown = std::make_exception_ptr(std::runtime_error("the package cannot be read"));
    Case const cases[] = {
        { "missing folder", document(composition()), missing / "x.gif", Kind::missingDirectory, missing },
        { "a file as folder", document(composition()), regular / "x.gif", Kind::invalidDirectory, regular },
        { "no composition", document(nullptr), fs::path(output.path()) / "x.gif", Kind::missingDocumentComposition, {} },
        { "producer completing empty", MediaExportTask::DocumentProducer::empty(), fs::path(output.path()) / "x.gif", Kind::missingDocument, {} },
        { "failing producer", MediaExportTask::DocumentProducer::failed(thrown), fs::path(output.path()) / "x.gif", std::nullopt, {} },
    };
    for (auto const& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto task = exportTask({}, entry.producer, MediaFormat::gif, entry.url);
        task->start();
        ASSERT_TRUE(ends(task));
        ASSERT_EQ(task->state(), State::failed);
        if (entry.kind) {
            auto const* error = media::errorAs<MediaExportTask::Error>(task->error());
            ASSERT_NE(error, nullptr) << media::describeError(task->error());
            EXPECT_EQ(error->kind(), *entry.kind);
            EXPECT_EQ(error->url(), entry.value);
        } else {
            EXPECT_EQ(task->error(), thrown);
        }
        EXPECT_TRUE(leftovers().empty());
    }
    EXPECT_EQ(fs::directory_iterator(output.path()) == fs::directory_iterator(), false);
}

TEST_F(ExportTask, ACancelledPassLeavesNothingBehind)
{
    struct Case {
        const char* name;
        MediaFormat format;
        double at;
    };
    for (auto const& entry : { Case { "palette pass", MediaFormat::gif, 0.18 }, Case { "GIF pass", MediaFormat::gif, 0.72 },
             Case { "movie pass", MediaFormat::mp4, 0.3 } }) {
        SCOPED_TRACE(entry.name);
        fs::path const destination = fs::path(output.path()) / ("cancelled." + std::string(entry.format.fileExtension()));
        std::ofstream(destination) << "older";
        // Shared with the task, whose pass may end after this round.
        auto const passEnds = std::make_shared<std::atomic<int>>(0);
        auto task = MediaExportTask::make({}, document(composition(), gifSettings()), entry.format, destination,
            { .passEnd = [passEnds] { ++*passEnds; }, .rename = nullptr, .queueing = queueing() });
        std::atomic<bool> cancelled { false };
        std::weak_ptr<MediaExportTask> weak = task;
        auto observation = task->progressSignal().observeValues([&, weak](const double& value) {
            // From another thread, as the library window's button would.
            if (value >= entry.at && !cancelled.exchange(true))
                platform::foundation::ThreadPool::shared()->post([weak] {
                    if (auto strong = weak.lock())
                        strong->cancel();
                });
        });
        task->start();
        ASSERT_TRUE(ends(task));
        EXPECT_EQ(task->state(), State::cancelled) << media::describeError(task->error());
        EXPECT_TRUE(support::waitUntil([&] { return passEnds->load() > 0 && leftovers().empty(); }, std::chrono::minutes(2)));
        EXPECT_EQ(read(destination), "older");
        if (entry.at < 0.6) {
            EXPECT_EQ(passEnds->load(), 1);
        }
        queue->waitUntilAllOperationsAreFinished();
    }
}

TEST_F(ExportTask, ACancelAtTheEndOfThePassEitherPlacesTheFileOrNothing)
{
    ASSERT_FALSE(tinyMovie().empty());
    auto const tiny = [] {
        auto result = studio::Composition::make(studio::QuickTime::make(tinyMovie()));
        result->setFrameRate(10);
        return result;
    };
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // A round takes ten times as long under a sanitizer; fewer keep the test in its time.
    constexpr int rounds = 40;
#else
    constexpr int rounds = 200;
#endif
    int finished = 0, cancelled = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        // Movies have one pass; a GIF's palette pass ends first, so its cancel always wins.
        MediaFormat const format = round % 4 == 3 ? MediaFormat::gif : MediaFormat::mov;
        fs::path const destination = fs::path(output.path()) / ("race." + std::string(format.fileExtension()));
        fs::remove(destination);
        // The hook is made before the task it cancels, so it reads the task from a shared cell.
        auto const weak = std::make_shared<std::weak_ptr<MediaExportTask>>();
        auto task = MediaExportTask::make({}, document(tiny()), format, destination, { .passEnd = [weak] {
            if (auto strong = weak->lock())
                strong->cancel();
        }, .rename = nullptr, .queueing = queueing() });
        *weak = task;
        task->start();
        ASSERT_TRUE(ends(task));
        ASSERT_TRUE(support::waitUntil([&] { return leftovers().empty(); }, std::chrono::minutes(2)));
        if (task->state() == State::finished) {
            // Complete: the movie's index is written last, a GIF ends with its trailer.
            std::string const bytes = read(destination);
            if (format == MediaFormat::gif)
                EXPECT_TRUE(!bytes.empty() && bytes.back() == '\x3B');
            else
                EXPECT_NE(bytes.find("moov"), std::string::npos);
            if (finished++ == 0) {
                auto const json = probe(destination);
                ASSERT_FALSE(json["streams"].empty());
                EXPECT_EQ(json["frames"].size(), 2u);
            }
        } else {
            ++cancelled;
            ASSERT_EQ(task->state(), State::cancelled) << media::describeError(task->error());
            EXPECT_FALSE(fs::exists(destination));
        }
        queue->waitUntilAllOperationsAreFinished();
    }
    EXPECT_EQ(finished + cancelled, rounds);
    RecordProperty("finished", finished);
    RecordProperty("cancelled", cancelled);
}

TEST_F(ExportTask, AMovieCopiedAcrossFileSystemsIsTheSameAndLeavesNoHiddenFile)
{
    auto crossing = [](const char* from, const char* to) {
        if (std::string(from).find("/Temporary/") != std::string::npos) {
            errno = EXDEV;
            return -1;
        }
        return std::rename(from, to);
    };
    fs::path const destination = fs::path(output.path()) / "copied.mp4";
    auto task = MediaExportTask::make({}, document(composition()), MediaFormat::mp4, destination,
        { .passEnd = nullptr, .rename = crossing, .queueing = queueing() });
    task->start();
    ASSERT_TRUE(ends(task));
    ASSERT_EQ(task->state(), State::finished) << media::describeError(task->error());
    EXPECT_EQ(probe(destination)["frames"].size(), 20u);
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(output.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { "copied.mp4" });
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(ExportTask, AMovieWithTheWatermarkOnCarriesTheBadge)
{
    tavro::Preferences::general().showWatermark->set(true);
    fs::path const destination = fs::path(output.path()) / "marked.mov";
    auto task = exportTask({}, document(composition()), MediaFormat::mov, destination);
    task->start();
    ASSERT_TRUE(ends(task));
    ASSERT_EQ(task->state(), State::finished) << media::describeError(task->error());
    fs::path const raw = fs::path(output.path()) / "frame.raw";
    ASSERT_TRUE(support::ffmpeg({ "-i", destination.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", raw.string() }));
    std::string const pixels = read(raw);
    ASSERT_EQ(pixels.size(), 640u * 360 * 3);
    auto const at = [&](int x, int y) {
        std::size_t const offset = (std::size_t(y) * 640 + std::size_t(x)) * 3;
        return std::array<int, 3> { std::uint8_t(pixels[offset]), std::uint8_t(pixels[offset + 1]), std::uint8_t(pixels[offset + 2]) };
    };
    // The badge's capsule in the blue quadrant, 20 px from the left and bottom edges.
    auto const inside = at(20 + 36, 360 - 20 - 3);
    EXPECT_LT(inside[2], 160) << inside[0] << "," << inside[1] << "," << inside[2];
    auto const outside = at(10, 360 - 10);
    EXPECT_GT(outside[2], 220);
    EXPECT_LT(outside[0], 40);
}

TEST_F(ExportTask, OnlyTheFirstDeliveredDocumentIsExported)
{
    fs::path const destination = fs::path(output.path()) / "first.mp4";
    auto const first = persist::Document::make(composition(), std::nullopt);
    auto const second = persist::Document::make(composition(), std::nullopt);
    auto task = exportTask({}, MediaExportTask::DocumentProducer::values({ first, second }), MediaFormat::mp4, destination);
    task->start();
    ASSERT_TRUE(ends(task));
    ASSERT_EQ(task->state(), State::finished) << media::describeError(task->error());
    queue->waitUntilAllOperationsAreFinished();
    auto const lines = logLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                  [](const std::string& line) { return line.find("Exporting document composition: ") != std::string::npos; }),
        1);
    EXPECT_EQ(probe(destination)["frames"].size(), 20u);
}

// 1 s of testsrc2 at 640×360 and 30 fps, tagged BT.709 as the movies recorded here
// are: H.264 4:2:0 (mp4) or ProRes 422 (mov), made once per build by the ffmpeg CLI.
fs::path taggedMovie(const MediaFormat& format)
{
    bool const mp4 = format == MediaFormat::mp4;
    auto const folder = fs::path(TAVRO_BINARY_DIR) / "test-fixtures" / "Tavro";
    auto const path = folder / (std::string("testsrc2-bt709-tagged.") + (mp4 ? "mp4" : "mov"));
    if (fs::exists(path))
        return path;
    fs::create_directories(folder);
    auto const partial = folder / ("testsrc2-bt709.part-" + std::to_string(::getpid()) + (mp4 ? ".mp4" : ".mov"));
    std::vector<std::string> arguments { "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=1" };
    if (mp4)
        arguments.insert(arguments.end(), { "-c:v", "libx264", "-pix_fmt", "yuv420p" });
    else
        // The ProRes encoder writes the tags its pictures carry.
        arguments.insert(arguments.end(), { "-vf", "setparams=colorspace=bt709:color_primaries=bt709:color_trc=bt709", "-c:v", "prores_ks",
            "-profile:v", "2", "-pix_fmt", "yuv422p10le" });
    arguments.insert(arguments.end(), { "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", partial.string() });
    if (!support::ffmpeg(arguments))
        return {};
    fs::rename(partial, path);
    return path;
}

// 1 s of screen-like pictures at 640×360 and 30 fps (flat windows on a grid, a
// small test pattern moving across), drawn in RGB as a screen is and written
// tagged BT.709 as H.264 4:2:0, or as ProRes 422 as a recording is, so every
// colour it holds lies inside RGB.
fs::path screenMovie(bool recording = false)
{
    auto const folder = fs::path(TAVRO_BINARY_DIR) / "test-fixtures" / "Tavro";
    auto const path = folder / (recording ? "screen-bt709-tagged.mov" : "screen-bt709-tagged.mp4");
    if (fs::exists(path))
        return path;
    fs::create_directories(folder);
    auto const partial = folder / ("screen-bt709.part-" + std::to_string(::getpid()) + (recording ? ".mov" : ".mp4"));
    std::string const graph = "color=c=0xececec:s=640x360:r=30,drawgrid=w=640:h=18:t=1:c=0xc8c8c8,"
                              "drawbox=x=20:y=20:w=280:h=210:c=white:t=fill,drawbox=x=340:y=60:w=260:h=250:c=0x2060c0:t=fill,"
                              "drawbox=x=0:y=0:w=640:h=14:c=0x303030:t=fill,format=rgb24[desk];testsrc2=s=160x90:r=30,format=rgb24[video];"
                              "[desk][video]overlay=x='40+mod(n*4,400)':y=150:eval=frame,format=rgb24,scale=out_color_matrix=bt709";
    std::vector<std::string> arguments { "-f", "lavfi", "-i", graph, "-frames:v", "30" };
    if (recording)
        // The ProRes encoder writes the tags its pictures carry.
        arguments.insert(arguments.end(), { "-vf", "setparams=colorspace=bt709:color_primaries=bt709:color_trc=bt709", "-c:v", "prores_ks",
            "-profile:v", "2", "-pix_fmt", "yuv422p10le" });
    else
        arguments.insert(arguments.end(), { "-c:v", "libx264", "-pix_fmt", "yuv420p" });
    arguments.insert(arguments.end(), { "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", partial.string() });
    if (!support::ffmpeg(arguments))
        return {};
    fs::rename(partial, path);
    return path;
}

std::shared_ptr<studio::Composition> movieComposition(const fs::path& movie)
{
    auto result = studio::Composition::make(studio::QuickTime::make(movie));
    result->setFrameRate(30);
    return result;
}

std::shared_ptr<studio::Composition> taggedComposition(const MediaFormat& format, bool cropped)
{
    auto result = studio::Composition::make(studio::QuickTime::make(taggedMovie(format)));
    result->setFrameRate(30);
    if (cropped) {
        for (auto const& track : result->tracks()) {
            auto image = track->transform().image();
            image.crop = petrin::Rect::make(0, 0, 320, 180);
            track->transform().setImage(image);
        }
    }
    return result;
}

// Peak signal to noise of two equally long runs of RGB frames (8 bits a channel),
// in dB, with the mean absolute difference of each channel.
struct Difference {
    double psnr = 0;
    std::array<double, 3> meanAbsolute {};
};

Difference difference(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    double squares = 0, count = 0;
    std::array<double, 3> absolute {};
    for (std::size_t frame = 0; frame < std::min(a.size(), b.size()); ++frame)
        for (std::size_t index = 0; index < std::min(a[frame].size(), b[frame].size()); ++index) {
            double const delta = double(std::uint8_t(a[frame][index])) - double(std::uint8_t(b[frame][index]));
            squares += delta * delta;
            absolute[index % 3] += std::abs(delta);
            ++count;
        }
    if (count == 0)
        return {};
    double const meanSquare = squares / count;
    Difference result { meanSquare == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / meanSquare), {} };
    for (std::size_t channel = 0; channel < 3; ++channel)
        result.meanAbsolute[channel] = absolute[channel] / (count / 3);
    return result;
}

// The value of an x264 option in the settings text x264 stores in a stream.
std::string x264Option(const fs::path& path, const std::string& key)
{
    std::string const bytes = read(path);
    auto const found = bytes.find(" " + key + "=", bytes.find("x264 - core"));
    if (found == std::string::npos)
        return {};
    auto const end = bytes.find(' ', found + 1);
    return bytes.substr(found + key.size() + 2, end - found - key.size() - 2);
}

TEST_F(ExportTask, UneditedFramesReachTheWriterAsDecodedPicturesAndEditedOnesAreDrawn)
{
    struct Case {
        MediaFormat format;
        bool cropped;
        bool watermark;
        bool drawn;
    };
    for (auto const& entry : { Case { MediaFormat::mp4, false, false, false }, Case { MediaFormat::mov, false, false, false },
             Case { MediaFormat::mp4, true, false, true }, Case { MediaFormat::mov, true, false, true },
             Case { MediaFormat::mp4, false, true, true } }) {
        SCOPED_TRACE(std::string(entry.format.rawValue()) + (entry.cropped ? " cropped" : "") + (entry.watermark ? " watermark" : ""));
        ASSERT_FALSE(taggedMovie(entry.format).empty());
        tavro::Preferences::general().showWatermark->set(entry.watermark);
        fs::path const destination = fs::path(output.path()) / ("roads." + std::string(entry.format.fileExtension()));
        auto task = exportTask({}, document(taggedComposition(entry.format, entry.cropped)), entry.format, destination);
        task->start();
        ASSERT_TRUE(ends(task));
        ASSERT_EQ(task->state(), State::finished) << media::describeError(task->error());
        EXPECT_EQ(task->passedThroughFrameCount(), entry.drawn ? 0 : 30);
        EXPECT_EQ(task->drawnFrameCount(), entry.drawn ? 30 : 0);
        auto const json = probe(destination);
        ASSERT_FALSE(json["streams"].empty());
        EXPECT_EQ(json["frames"].size(), 30u);
    }
}

TEST_F(ExportTask, AMovieWrittenFromDecodedPicturesMatchesTheDrawnOneAndTheCLIs)
{
    tavro::Preferences::general().showWatermark->set(false);
    // Screen-like pictures hold only colours RGB can carry: both roads keep them.
    // The test pattern holds 4:2:0 colours outside RGB, which the drawn road clips
    // on its way through RGB: there it stays the same on average, at a lower peak ratio.
    // A 10-bit recording is narrowed to 8 bits by rounding on both roads, where
    // the CLI dithers: against the CLI's movie both roads measure 44.3 dB, while
    // against the recording itself ours are the closer (2 dB in chroma).
    struct Source {
        const char* name;
        fs::path movie;
        double drawnPSNR;
        double cliPSNR;
    };
    for (auto const& source : { Source { "screen", screenMovie(), 45.0, 45.0 }, Source { "screen recording", screenMovie(true), 45.0, 43.0 },
             Source { "test pattern", taggedMovie(MediaFormat::mp4), 40.0, 45.0 } }) {
        SCOPED_TRACE(source.name);
        ASSERT_FALSE(source.movie.empty());
        auto exported = [&](const std::string& name, bool decoded) {
            fs::path const destination = fs::path(output.path()) / name;
            auto task = MediaExportTask::make({}, document(movieComposition(source.movie)), MediaFormat::mp4, destination,
                { .passEnd = nullptr, .decodedPicturesAllowed = decoded, .rename = nullptr, .queueing = queueing() });
            task->start();
            EXPECT_TRUE(ends(task));
            EXPECT_EQ(task->state(), State::finished) << media::describeError(task->error());
            EXPECT_EQ(task->passedThroughFrameCount(), decoded ? 30 : 0);
            EXPECT_EQ(task->drawnFrameCount(), decoded ? 0 : 30);
            return destination;
        };
        auto const passed = exported("passed.mp4", true);
        auto const drawn = exported("drawn.mp4", false);
        std::string const crf = x264Option(passed, "crf");
        ASSERT_FALSE(crf.empty());
        fs::path const cli = fs::path(output.path()) / "cli.mp4";
        ASSERT_TRUE(support::ffmpeg({ "-i", source.movie.string(), "-c:v", "libx264", "-preset", "medium", "-crf", crf, "-pix_fmt", "yuv420p",
            cli.string() }));

        auto const passedFrames = decodedFrames(passed, 640, 360);
        auto const drawnFrames = decodedFrames(drawn, 640, 360);
        auto const cliFrames = decodedFrames(cli, 640, 360);
        ASSERT_EQ(passedFrames.size(), 30u);
        ASSERT_EQ(drawnFrames.size(), 30u);
        ASSERT_EQ(cliFrames.size(), 30u);
        struct Pair {
            const char* name;
            const std::vector<std::string>& a;
            const std::vector<std::string>& b;
            double psnr;
        };
        for (auto const& pair : { Pair { "decoded/CLI", passedFrames, cliFrames, source.cliPSNR },
                 Pair { "decoded/drawn", passedFrames, drawnFrames, source.drawnPSNR },
                 Pair { "drawn/CLI", drawnFrames, cliFrames, std::min(source.drawnPSNR, source.cliPSNR) } }) {
            auto const measured = difference(pair.a, pair.b);
            EXPECT_GT(measured.psnr, pair.psnr) << pair.name;
            for (std::size_t channel = 0; channel < 3; ++channel)
                EXPECT_LE(measured.meanAbsolute[channel], 2.0) << pair.name << ", channel " << channel;
        }
        // Flat colours of the screen (a white, a grey and a blue window) come out
        // the same by either road: no level is lost at white.
        if (source.drawnPSNR >= 45.0) {
            for (auto [x, y] : { std::pair { 100, 100 }, { 5, 300 }, { 450, 200 } })
                EXPECT_TRUE(near(pixel(drawnFrames[5], 640, x, y), pixel(passedFrames[5], 640, x, y), 1)) << x << ", " << y;
        }
    }
}

// The GIF's frames as its demuxer reads them: presentation time and delay, in
// centiseconds, and the file's whole duration in seconds.
struct GIFTiming {
    std::vector<std::pair<int, int>> frames;
    double duration = 0;
};

GIFTiming gifTiming(const fs::path& gif)
{
    GIFTiming timing;
    auto const text = support::ffprobe({ "-print_format", "json", "-show_packets", "-show_format", "-select_streams", "v:0", gif.string() });
    auto const json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded())
        return timing;
    for (auto const& packet : json["packets"])
        timing.frames.emplace_back(packet.value("pts", -1), packet.value("duration", -1));
    if (json.contains("format") && json["format"].contains("duration"))
        timing.duration = std::stod(json["format"]["duration"].get<std::string>());
    return timing;
}

// How many frames a reader of the composition gives: one per frame duration of its
// video composition, from 0 up to the end.
std::int64_t renderedFrames(const studio::Composition& composition)
{
    auto const duration = composition.primitive().video()->frameDuration().seconds();
    return std::int64_t(std::ceil(composition.time().duration / duration - 1e-9));
}

// Box sizes and types at one level of an ISO media file, from `begin` to `end`.
std::vector<std::pair<std::string, std::uint64_t>> boxes(const std::string& bytes, std::size_t begin, std::size_t end)
{
    std::vector<std::pair<std::string, std::uint64_t>> result;
    auto const number = [&](std::size_t at, int count) {
        std::uint64_t value = 0;
        for (int index = 0; index < count; ++index)
            value = value << 8 | std::uint8_t(bytes[at + std::size_t(index)]);
        return value;
    };
    for (std::size_t at = begin; at + 8 <= end;) {
        std::uint64_t size = number(at, 4);
        std::string const type = bytes.substr(at + 4, 4);
        if (size == 1 && at + 16 <= end)
            size = number(at + 8, 8);
        else if (size == 0)
            size = end - at;
        if (size < 8 || at + size > end)
            break;
        result.emplace_back(type, size);
        at += std::size_t(size);
    }
    return result;
}

// A GIF delay is whole centiseconds and players stretch 1 cs to 10 cs: whatever the
// composition's rate, a GIF keeps the composition's length with no delay under 2 cs,
// taking at most 50 frames a second, while movies keep every frame.
TEST_F(ExportTask, EveryRateKeepsItsLengthAndGIFsTakeAtMostFiftyFramesASecond)
{
    auto const source = fixtureMovie("testsrc-3s-64x36-144", "testsrc2=size=64x36:rate=144:duration=3");
    ASSERT_FALSE(source.empty());
    auto const exported = [&](double rate, MediaFormat format) {
        auto composition = studio::Composition::make(studio::QuickTime::make(source));
        composition->setFrameRate(rate);
        fs::path const destination = fs::path(output.path()) / ("rate-" + std::to_string(rate) + "." + std::string(format.fileExtension()));
        // No pause after the last frame: the GIF lasts exactly as long as its frames.
        persist::document::Configuration::Export settings;
        settings.gif = media::Configuration::GIF::make(1.0, -1, 0,
            media::Configuration::Palette::make(192, media::Configuration::Palette::Mode::global), media::Dither::bayer, 3);
        auto task = exportTask({}, document(composition, settings), format, destination);
        task->start();
        EXPECT_TRUE(ends(task, std::chrono::seconds(120)));
        EXPECT_EQ(task->state(), State::finished) << media::describeError(task->error());
        return std::make_pair(destination, composition);
    };
    for (double rate : { 10.0, 17.5, 30.0, 50.0, 60.0, 100.0, 144.0 }) {
        SCOPED_TRACE("at " + std::to_string(rate) + " fps");
        auto const [gif, composition] = exported(rate, MediaFormat::gif);
        double const length = composition->time().duration;
        ASSERT_NEAR(length, 3.0, 0.01);
        auto const timing = gifTiming(gif);
        ASSERT_FALSE(timing.frames.empty());
        EXPECT_NEAR(timing.duration, length, 0.05);
        int shortest = 100;
        for (auto const& [pts, delay] : timing.frames)
            shortest = std::min(shortest, delay);
        EXPECT_GE(shortest, 2);
        // Below 50 fps every frame of the composition; above, 50 a second, evenly.
        auto const frames = std::int64_t(timing.frames.size());
        if (rate <= 50) {
            EXPECT_EQ(frames, renderedFrames(*composition));
        } else {
            EXPECT_EQ(frames, std::int64_t(std::ceil(length * 50 - 1e-9)));
            for (std::size_t index = 0; index < timing.frames.size(); ++index)
                EXPECT_EQ(timing.frames[index].first, int(2 * index)) << index;
        }
        for (MediaFormat format : { MediaFormat::mp4, MediaFormat::mov }) {
            SCOPED_TRACE(std::string(format.rawValue()));
            auto const [movie, movieComposition] = exported(rate, format);
            auto const json = probe(movie);
            EXPECT_EQ(std::int64_t(json["frames"].size()), renderedFrames(*movieComposition));
            EXPECT_NEAR(std::stod(json["format"]["duration"].get<std::string>()), length, 0.05);
        }
    }
    EXPECT_TRUE(leftovers().empty());
}

// A MOV export is one whole movie: its index first, with every frame and the full
// duration, and no fragments; a reader that ignores any index still finds it all.
TEST_F(ExportTask, AMOVIsWrittenWholeWithItsIndexFirst)
{
    auto const source = fixtureMovie("testsrc-4s-64x36-30", "testsrc2=size=64x36:rate=30:duration=4");
    ASSERT_FALSE(source.empty());
    auto composition = studio::Composition::make(studio::QuickTime::make(source));
    composition->setFrameRate(30);
    fs::path const destination = fs::path(output.path()) / "whole.mov";
    auto task = exportTask({}, document(composition), MediaFormat::mov, destination);
    task->start();
    ASSERT_TRUE(ends(task));
    ASSERT_EQ(task->state(), State::finished) << media::describeError(task->error());

    std::string const bytes = read(destination);
    auto const top = boxes(bytes, 0, bytes.size());
    std::vector<std::string> types;
    std::uint64_t covered = 0;
    for (auto const& [type, size] : top) {
        types.push_back(type);
        covered += size;
    }
    EXPECT_EQ(covered, bytes.size()) << "the boxes cover the file";
    EXPECT_EQ(std::count(types.begin(), types.end(), "moof"), 0);
    EXPECT_EQ(std::count(types.begin(), types.end(), "mfra"), 0);
    auto const moov = std::find(types.begin(), types.end(), "moov");
    auto const mdat = std::find(types.begin(), types.end(), "mdat");
    ASSERT_NE(moov, types.end());
    ASSERT_NE(mdat, types.end());
    EXPECT_LT(moov, mdat) << "the index comes before the media";
    EXPECT_EQ(bytes.find("mvex"), std::string::npos) << "no movie extends box announces fragments";

    auto const text = support::ffprobe({ "-fflags", "+ignidx", "-print_format", "json", "-count_frames", "-show_streams", "-show_format",
        "-select_streams", "v:0", destination.string() });
    auto const json = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    EXPECT_NEAR(std::stod(json["format"]["duration"].get<std::string>()), 4.0, 0.05);
    ASSERT_FALSE(json["streams"].empty());
    EXPECT_EQ(json["streams"][0]["nb_read_frames"], "120");
}

}}
