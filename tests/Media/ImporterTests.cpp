#include "Fakes.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Provider/Provider.Importer.Reader.hpp"
#include "Media/Provider/Provider.Importer.Video.hpp"
#include "Media/Queue.hpp"
#include "Media/Reader/GIFAsset.hpp"
#include "Media/Reader/GIFReader.hpp"
#include "Media/Reader/ImageSetAsset.hpp"
#include "Media/Reader/ImageSetReader.hpp"
#include "Media/Writer/Writer.Asset.hpp"

#include "Platform/Foundation/SerialQueue.hpp"

#include "Support/EventLoop.hpp"
#include "Support/Samples.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <utility>

#include <fstream>
#include <functional>
#include <stdexcept>

namespace { namespace TAVRO_TEST_FILE {

using namespace mediatest;
using namespace std::chrono_literals;
using State = media::Provider::State;

struct Observed {
    std::mutex mutex;
    std::vector<State> states;
    std::vector<std::optional<double>> progress;
    std::atomic<bool> completed = false;
    std::vector<platform::reactive::DisposablePtr> subscriptions;

    explicit Observed(const std::shared_ptr<media::Provider>& provider)
    {
        subscriptions.push_back(provider->reactiveState()->signal().observe(platform::reactive::Handlers<State, platform::reactive::NoError> {
            .value = [this](const State& state) {
                std::lock_guard guard(mutex);
                states.push_back(state);
            },
            .completed = [this] { completed = true; },
        }));
        subscriptions.push_back(provider->reactiveProgress()->signal().observeValues([this](const std::optional<double>& value) {
            std::lock_guard guard(mutex);
            progress.push_back(value);
        }));
    }
    ~Observed()
    {
        for (auto& subscription : subscriptions)
            subscription->dispose();
    }
    std::vector<State> statesSeen()
    {
        std::lock_guard guard(mutex);
        return states;
    }
    std::vector<std::optional<double>> progressSeen()
    {
        std::lock_guard guard(mutex);
        return progress;
    }
};

std::vector<char> bytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::shared_ptr<media::Queue> serialQueue(const std::string& label)
{
    return media::Queue::of(platform::foundation::SerialQueue::make(label));
}

std::shared_ptr<media::Reader> gifReader(const std::string& path)
{
    return media::GIFReader::make(media::GIFAsset::make(path));
}

TEST(VideoImporterProvider, CopiesAReadableMovieUnchanged)
{
    support::TemporaryDirectory folder;
    const std::string source = folder.file("source.mp4");
    ASSERT_TRUE(support::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "0.5", "-c:v", "libx264", source}));
    const std::string destination = folder.file("copy.mp4");
    auto provider = media::VideoImporterProvider::make(source, destination);
    Observed observed(provider);
    provider->start();
    ASSERT_TRUE(support::pumpUntil([&] { return observed.completed.load(); }, 60s));
    EXPECT_EQ(observed.statesSeen(), (std::vector {State::providing, State::finished}));
    EXPECT_EQ(observed.progressSeen(), (std::vector<std::optional<double>> {0.0, 1.0}));
    EXPECT_EQ(bytes(destination), bytes(source));
    provider->cleanup();
    EXPECT_FALSE(std::filesystem::exists(destination));
    provider->cleanup();
}

TEST(VideoImporterProvider, RefusesWhatIsNoReadableMovie)
{
    support::TemporaryDirectory folder;
    const std::string movie = folder.file("movie.mp4");
    ASSERT_TRUE(support::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "0.3", "-c:v", "libx264", movie}));
    std::ofstream(folder.file("x.mov")) << "not a movie";
    std::ofstream(folder.file("list.m3u8")) << "#EXTM3U\n#EXTINF:0.3,\n" << movie << "\n#EXT-X-ENDLIST\n";
    const std::string gif = folder.file("animation.mov");
    ASSERT_TRUE(support::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "0.3", "-f", "gif", gif}));
    for (const std::string name : {"x.mov", "missing.mov", "list.m3u8", "animation.mov"}) {
        SCOPED_TRACE(name);
        const std::string destination = folder.file("copy of " + name);
        auto provider = media::VideoImporterProvider::make(folder.file(name), destination, serialQueue("import"));
        Observed observed(provider);
        provider->start();
        ASSERT_TRUE(support::pumpUntil([&] { return observed.completed.load(); }, 60s));
        EXPECT_EQ(provider->state(), State::failed);
        EXPECT_EQ(media::describeError(provider->error()), "cannotCreateAVAsset");
        EXPECT_FALSE(std::filesystem::exists(destination));
    }

    // An existing destination: the copy fails and the file stays as it was, also after a cancel.
    const std::string taken = folder.file("taken.mp4");
    std::ofstream(taken) << "older file";
    auto provider = media::VideoImporterProvider::make(movie, taken);
    Observed observed(provider);
    provider->start();
    ASSERT_TRUE(support::pumpUntil([&] { return observed.completed.load(); }, 60s));
    EXPECT_EQ(provider->state(), State::failed);
    provider->cancel();
    EXPECT_EQ(std::string(bytes(taken).data(), bytes(taken).size()), "older file");
}

TEST(VideoImporterProvider, ACancelledImportRemovesItsCopy)
{
    support::TemporaryDirectory folder;
    const std::string source = folder.file("source.mp4");
    ASSERT_TRUE(support::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "0.3", "-c:v", "libx264", source}));
    const std::string destination = folder.file("copy.mp4");
    // A queue that runs the copy only when the test says so.
    struct HeldQueue final : media::Queue {
        std::function<void()> block;
        void async(std::function<void()> work) override { block = std::move(work); }
    };
    auto queue = std::make_shared<HeldQueue>();
    auto provider = media::VideoImporterProvider::make(source, destination, queue);
    provider->start();
    provider->cancel();
    EXPECT_EQ(provider->state(), State::cancelled);
    // Taken out of the queue, so the block and its provider are released after it ran.
    auto work = std::exchange(queue->block, nullptr);
    work();
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_EQ(provider->state(), State::cancelled);
}

TEST(ReaderImporterProvider, TranscodesAGIFIntoAnHEVCMovie)
{
    support::TemporaryDirectory folder;
    const std::string gif = folder.file("animation.gif");
    ASSERT_TRUE(support::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-frames:v", "12", gif}));
    const std::string movie = folder.file("movie.mov");
    auto provider = media::ReaderImporterProvider::make(gifReader(gif), {320.9, 240.5}, movie, serialQueue("transcode"));
    auto writer = std::dynamic_pointer_cast<media::AssetWriter>(provider->transcoder()->writer());
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->configuration().size, media::Configuration::Size::make(320, 240));
    Observed observed(provider);
    provider->start();
    ASSERT_TRUE(support::pumpUntil([&] { return observed.completed.load(); }, 30s));
    EXPECT_EQ(observed.statesSeen(), (std::vector {State::providing, State::finished}));
    double previous = 0;
    for (auto& value : observed.progressSeen()) {
        ASSERT_TRUE(value);
        EXPECT_GE(*value, previous);
        EXPECT_LE(*value, 0.6 + 1e-9);
        previous = *value;
    }
    auto probe = support::probeMovie(movie);
    auto stream = probe["streams"][0];
    EXPECT_EQ(stream["codec_name"], "hevc");
    EXPECT_EQ(stream["codec_tag_string"], "hvc1");
    EXPECT_EQ(stream["width"], 320);
    EXPECT_EQ(stream["height"], 240);
    ASSERT_EQ(probe["frames"].size(), 12u);
    for (std::size_t k = 0; k < 12; ++k)
        EXPECT_NEAR(std::stod(probe["frames"][k]["pts_time"].get<std::string>()), double(k) / 10, 1.0 / 90000 + 1e-9);
    provider->start();
    EXPECT_EQ(provider->state(), State::finished);
}

TEST(ReaderImporterProvider, TheMovieLastsUntilTheLastFrameEnds)
{
    support::TemporaryDirectory folder;
    const std::string picture = folder.file("picture.png");
    const std::string gif = folder.file("three.gif");
    ASSERT_TRUE(support::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-frames:v", "1", picture}));
    ASSERT_TRUE(support::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=4", "-frames:v", "3", gif}));
    struct Case {
        const char* name;
        std::function<std::shared_ptr<media::Reader>()> reader;
        std::size_t frames;
        double duration;
    };
    const Case cases[] {
        {"one picture", [&] { return media::ImageSetReader::make(media::ImageSetAsset::make({picture}, 0.04)); }, 1, 0.04},
        {"three pictures", [&] { return media::ImageSetReader::make(media::ImageSetAsset::make({picture, picture, picture}, 0.04)); }, 3, 0.12},
        {"a GIF of three frames of 0.25 s", [&] { return gifReader(gif); }, 3, 0.75},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const std::string movie = folder.file(std::string(entry.name) + ".mov");
        auto provider = media::ReaderImporterProvider::make(entry.reader(), {64, 48}, movie, serialQueue("transcode"));
        Observed observed(provider);
        provider->start();
        ASSERT_TRUE(support::pumpUntil([&] { return observed.completed.load(); }, 30s));
        ASSERT_EQ(provider->state(), State::finished) << media::describeError(provider->error());
        auto probe = support::probeMovie(movie);
        EXPECT_EQ(probe["frames"].size(), entry.frames);
        ASSERT_TRUE(probe["format"].contains("duration"));
        EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), entry.duration, 0.002);
    }
}

TEST(ReaderImporterProvider, CancelStopsTheTranscodeAndCleanupRemovesTheMovie)
{
    support::TemporaryDirectory folder;
    const std::string gif = folder.file("long.gif");
    ASSERT_TRUE(support::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30", "-frames:v", "300", gif}));

    // Cancelled while transcoding: at once, and the transcode stops soon after.
    const std::string movie = folder.file("movie.mov");
    auto provider = media::ReaderImporterProvider::make(gifReader(gif), {320, 240}, movie, serialQueue("transcode"));
    Observed observed(provider);
    provider->start();
    ASSERT_TRUE(support::pumpUntil([&] { return observed.progressSeen().size() >= 3; }, 60s));
    provider->cancel();
    EXPECT_EQ(provider->state(), State::cancelled);
    // The bound only guards against a hang; that the transcode stopped early shows in
    // how far it got: a 300-frame transcode left to run would reach its end.
    EXPECT_TRUE(support::pumpUntil([&] { return media::Transcoder::isTerminated(provider->transcoder()->state()); }, 2min));
    EXPECT_EQ(provider->transcoder()->state(), media::Transcoder::State::cancelled);
    EXPECT_LT(provider->transcoder()->progress(), 1.0);
    EXPECT_EQ(provider->state(), State::cancelled);
    provider->cleanup();
    EXPECT_FALSE(std::filesystem::exists(movie));

    // An observer that cancels from its providing callback: no deadlock, and no transcode begins.
    auto early = media::ReaderImporterProvider::make(gifReader(gif), {320, 240}, folder.file("early.mov"), serialQueue("transcode"));
    std::weak_ptr<media::ReaderImporterProvider> weakProvider = early;
    auto subscription = early->reactiveState()->signal().observeValues([&](const State& state) {
        if (state == State::providing)
            if (auto self = weakProvider.lock())
                self->cancel();
    });
    early->start();
    EXPECT_EQ(early->state(), State::cancelled);
    EXPECT_NE(early->transcoder()->state(), media::Transcoder::State::transcoding);
    subscription->dispose();
}

TEST(ReaderImporterProvider, AFailingReaderFailsTheImport)
{
    support::TemporaryDirectory folder;
    std::vector<media::SampleBufferPtr> samples;
    for (int k = 0; k < 10; ++k)
        samples.push_back(makeSample(k / 10.0, 128));
    auto reader = FakeReader::make(samples, 1.0, 10.0, platform::graphics::Size {128, 128});
    reader->onRead = [](FakeReader& self) -> media::SampleBufferPtr {
        if (self.readCalls > 3) {
            self.report(media::Reader::State::failed, std::make_exception_ptr(std::runtime_error("broken frame")));
            return nullptr;
        }
        return self.next();
    };
    LoggerScope scope;
    auto provider = media::ReaderImporterProvider::make(reader, {128, 128}, folder.file("movie.mov"), serialQueue("transcode"));
    Observed observed(provider);
    provider->start();
    ASSERT_TRUE(support::pumpUntil([&] { return observed.completed.load(); }, 60s));
    EXPECT_EQ(provider->state(), State::failed);
    EXPECT_NE(media::describeError(provider->error()).find("broken frame"), std::string::npos) << media::describeError(provider->error());
}

}}
