#include "AssetFixture.hpp"
#include "SegmentFixture.hpp"

#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/FrameDecoder.hpp"
#include "Platform/Media/MutableComposition.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/SampleBuffer.hpp"
#include "Platform/Media/VideoCompositionSession.hpp"

#include "Support/Wait.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::media;
using segmentFixture::range;
using segmentFixture::seconds;
using segmentFixture::videoTrack;


class WholeRange final : public VideoCompositionInstruction {
public:
    MediaTimeRange timeRange() const override { return range(0, 2.0); }
    bool enablePostProcessing() const override { return false; }
    bool containsTweening() const override { return true; }
    std::optional<std::vector<PersistentTrackID>> requiredSourceTrackIDs() const override { return std::nullopt; }
    PersistentTrackID passthroughTrackID() const override { return kCMPersistentTrackID_Invalid; }
};

// Draws track 1's frame into the left half and track 2's into the right half (on
// the calling thread, or later on a thread of its own), or fails, never answers, or
// holds requests until they are cancelled.
class HalvesCompositor final : public VideoCompositing {
public:
    enum class Mode { draw, drawLater, fail, never, hold };
    std::atomic<Mode> mode { Mode::draw };

    ~HalvesCompositor()
    {
        for (auto& thread : drawing)
            thread.join();
    }

    std::optional<Dictionary> sourcePixelBufferAttributes() const override
    {
        return Dictionary {{kCVPixelBufferPixelFormatTypeKey, double(kCVPixelFormatType_32ARGB)}};
    }
    Dictionary requiredPixelBufferAttributesForRenderContext() const override
    {
        return {{kCVPixelBufferPixelFormatTypeKey, double(kCVPixelFormatType_32ARGB)}};
    }
    void renderContextChanged(const std::shared_ptr<VideoCompositionRenderContext>&) override { ++contextChanges; }
    void startRequest(const std::shared_ptr<VideoCompositionRequest>& request) override
    {
        {
            std::lock_guard guard(mutex);
            startedTimes.push_back(request->compositionTime());
        }
        switch (mode.load()) {
        case Mode::draw:
            compose(*request);
            return;
        case Mode::drawLater: {
            // The reading thread is past `startRequest` before the frame is drawn.
            std::lock_guard guard(mutex);
            drawing.emplace_back([this, request] { compose(*request); });
            return;
        }
        case Mode::fail:
            request->finishWithError(std::make_exception_ptr(std::runtime_error("compositor broke")));
            return;
        case Mode::never:
        case Mode::hold: {
            std::lock_guard guard(mutex);
            held.push_back(request);
            return;
        }
        }
    }
    void cancelAllPendingVideoCompositionRequests() override
    {
        std::vector<std::shared_ptr<VideoCompositionRequest>> cancelled;
        {
            std::lock_guard guard(mutex);
            cancelled.swap(held);
        }
        for (auto& request : cancelled)
            request->finishCancelledRequest();
    }
    std::size_t heldCount()
    {
        std::lock_guard guard(mutex);
        return held.size();
    }

    std::vector<MediaTime> started()
    {
        std::lock_guard guard(mutex);
        return startedTimes;
    }

    std::atomic<int> contextChanges { 0 };

    // Whether `buffer` is one the compositor drew a frame into (frames may be drawn
    // ahead, so not always the last one).
    bool drewInto(const PixelBuffer* buffer)
    {
        std::lock_guard guard(mutex);
        return std::find(composedBuffers.begin(), composedBuffers.end(), buffer) != composedBuffers.end();
    }

private:
    void compose(VideoCompositionRequest& request)
    {
        auto output = request.renderContext()->newPixelBuffer();
        std::memset(output->baseAddress(), 0, output->bytesPerRow() * output->height());
        const int half = output->width() / 2;
        for (PersistentTrackID trackID : {1, 2}) {
            auto frame = request.sourceFrameByTrackID(trackID);
            if (!frame)
                continue;
            for (int row = 0; row < std::min(frame->height(), output->height()); ++row) {
                std::memcpy(static_cast<std::uint8_t*>(output->baseAddress()) + row * output->bytesPerRow() + (trackID - 1) * half * 4,
                    static_cast<const std::uint8_t*>(frame->baseAddress()) + row * frame->bytesPerRow(), std::size_t(std::min(frame->width(), half)) * 4);
            }
        }
        {
            std::lock_guard guard(mutex);
            composedBuffers.push_back(output.get());
        }
        request.finishWithComposedVideoFrame(output);
    }

    std::mutex mutex;
    std::vector<std::shared_ptr<VideoCompositionRequest>> held;
    std::vector<MediaTime> startedTimes;
    std::vector<std::thread> drawing;
    // Compared, never read.
    std::vector<const PixelBuffer*> composedBuffers;
};

struct Fixture {
    std::shared_ptr<CompositionAsset> asset;
    std::shared_ptr<VideoCompositionDescription> description;
    std::shared_ptr<HalvesCompositor> compositor = std::make_shared<HalvesCompositor>();
};

Fixture twoTrackComposition()
{
    const auto a = segmentFixture::movieA();
    const auto b = segmentFixture::movieB();
    auto trackA = videoTrack(a);
    auto trackB = videoTrack(b);
    EXPECT_TRUE(trackA && trackB);
    auto composition = MutableComposition::make();
    auto first = composition->addMutableTrack(MediaType::video, 0);
    auto second = composition->addMutableTrack(MediaType::video, 0);
    first->insertTimeRange(range(0.5, 1.5), *trackA, seconds(0));
    first->insertTimeRange(range(0, 1.0), *trackB, seconds(1.0));
    second->insertTimeRange(range(0, 1.0), *trackB, seconds(0));
    second->scaleTimeRange(range(0, 1.0), seconds(2.0));

    Fixture fixture;
    fixture.asset = composition->copy();
    fixture.description = VideoCompositionDescription::make();
    fixture.description->setRenderSize({128, 48});
    fixture.description->setFrameDuration(MediaTime::make(1, 10));
    fixture.description->setInstructions({std::make_shared<WholeRange>()});
    auto compositor = fixture.compositor;
    fixture.description->setCustomVideoCompositorClass([compositor] { return compositor; });
    return fixture;
}

struct Reading {
    std::shared_ptr<AssetReader> reader;
    std::shared_ptr<AssetReaderVideoCompositionOutput> output;
};

Reading startReading(const Fixture& fixture, const std::shared_ptr<VideoCompositionSession>& session,
    Dictionary settings = {{kCVPixelBufferPixelFormatTypeKey, double(kCVPixelFormatType_32ARGB)}})
{
    Reading reading;
    reading.reader = AssetReader::make(fixture.asset);
    reading.output = AssetReaderVideoCompositionOutput::make(fixture.asset->tracks(), std::move(settings));
    reading.output->setVideoComposition(session);
    reading.reader->addOutput(reading.output);
    EXPECT_TRUE(reading.reader->startReading());
    return reading;
}

// A, R, G, B of the pixel in the middle of one half.
std::array<int, 4> pixel(const PixelBuffer& buffer, int half)
{
    const auto* row = static_cast<const std::uint8_t*>(buffer.baseAddress()) + 24 * buffer.bytesPerRow();
    const auto* p = row + (half * 64 + 32) * 4;
    return {p[0], p[1], p[2], p[3]};
}

void expectNear(std::array<int, 4> actual, std::array<int, 4> expected, int k)
{
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_NEAR(actual[channel], expected[channel], 8) << "frame " << k << " channel " << channel;
}

TEST(VideoCompositionSession, ReadsTwoTracksOfSegmentsThroughTheCompositor)
{
    FrameDecoderCache::shared().clear();
    auto fixture = twoTrackComposition();
    EXPECT_EQ(fixture.asset->duration(), seconds(2.0));
    auto session = VideoCompositionSession::make(fixture.asset, fixture.description);
    EXPECT_EQ(fixture.compositor->contextChanges.load(), 1);
    auto reading = startReading(fixture, session);

    int k = 0;
    while (auto sample = reading.output->copyNextSampleBuffer()) {
        auto buffer = sample->imageBuffer();
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->width(), 128);
        const int left = k < 10 ? (20 * (5 + k)) % 256 : (20 * (k - 10)) % 256;
        const int right = (20 * (k / 2)) % 256;
        if (k < 10)
            expectNear(pixel(*buffer, 0), {255, left, 0, 0}, k);
        else
            expectNear(pixel(*buffer, 0), {255, 0, 0, left}, k);
        expectNear(pixel(*buffer, 1), {255, 0, 0, right}, k);
        ++k;
    }
    EXPECT_EQ(k, 20);
    EXPECT_EQ(reading.reader->status(), AssetReader::Status::completed);
    // Each of track 2's ten frames is decoded once for its two outputs; the decoder
    // reads one frame ahead to know where the last one's interval ends.
    EXPECT_GE(session->decodedFrameCount(2), 10);
    EXPECT_LE(session->decodedFrameCount(2), 11);

    // A second session over the same files borrows the decoders the first gave back.
    const auto opened = FrameDecoderCache::shared().openCount();
    session.reset();
    reading = {};
    auto second = VideoCompositionSession::make(fixture.asset, fixture.description);
    auto again = startReading(fixture, second);
    while (again.output->copyNextSampleBuffer()) { }
    EXPECT_EQ(again.reader->status(), AssetReader::Status::completed);
    EXPECT_EQ(FrameDecoderCache::shared().openCount(), opened);
}

TEST(VideoCompositionSession, ReaderHasTheNextFrameDrawnAheadOnlyOffItsThreadAndEveryFrameOnce)
{
    struct Case {
        HalvesCompositor::Mode mode;
        // Asked of the compositor by the time frame 0 is handed out.
        std::vector<MediaTime> startedFirst;
    };
    // A compositor drawing on the reading thread gets nothing ahead: it would only
    // hold one more composed frame.
    for (const Case& c : {Case {HalvesCompositor::Mode::drawLater, {MediaTime::make(0, 10), MediaTime::make(1, 10)}},
             Case {HalvesCompositor::Mode::draw, {MediaTime::make(0, 10)}}}) {
        auto fixture = twoTrackComposition();
        fixture.compositor->mode = c.mode;
        auto session = VideoCompositionSession::make(fixture.asset, fixture.description);
        auto reading = startReading(fixture, session);
        auto first = reading.output->copyNextSampleBuffer();
        ASSERT_TRUE(first);
        EXPECT_EQ(fixture.compositor->started(), c.startedFirst);
        EXPECT_EQ(session->compositorDrawsInline(), c.mode == HalvesCompositor::Mode::draw);
        int count = 1;
        while (auto sample = reading.output->copyNextSampleBuffer()) {
            const int k = count++;
            const int right = (20 * (k / 2)) % 256;
            expectNear(pixel(*sample->imageBuffer(), 1), {255, 0, 0, right}, k);
        }
        EXPECT_EQ(count, 20);
        // In order, none twice, none past the end.
        const auto started = fixture.compositor->started();
        ASSERT_EQ(started.size(), 20u);
        for (int k = 0; k < 20; ++k)
            EXPECT_EQ(started[std::size_t(k)], MediaTime::make(k, 10)) << k;
    }
}

TEST(VideoCompositionSession, FrameAskedOutOfOrderIsTheOneAskedFor)
{
    auto fixture = twoTrackComposition();
    auto session = VideoCompositionSession::make(fixture.asset, fixture.description);
    std::shared_ptr<PixelBuffer> buffer;
    ASSERT_EQ(PixelBuffer::create(128, 48, kCVPixelFormatType_32ARGB, nullptr, buffer), kCVReturnSuccess);
    struct Case {
        std::vector<int> prepared;
        int asked;
    };
    // Frames of track 1 (left half): frame k shows level 20 × (5 + k) while k < 10.
    for (const Case& c : {Case {{1, 2}, 4}, Case {{6, 7}, 6}, Case {{8, 9}, 3}, Case {{}, 2}}) {
        for (int k : c.prepared)
            session->prepareFrame(MediaTime::make(k, 10));
        buffer->lockBaseAddress();
        ASSERT_TRUE(session->renderFrame(MediaTime::make(c.asked, 10), *buffer));
        expectNear(pixel(*buffer, 0), {255, (20 * (5 + c.asked)) % 256, 0, 0}, c.asked);
        buffer->unlockBaseAddress();
    }
}

TEST(VideoCompositionSession, FailuresOfTheCompositorFailTheReader)
{
    struct Case {
        HalvesCompositor::Mode mode;
        std::string error;
    };
    for (const Case& c : {Case {HalvesCompositor::Mode::fail, "compositor broke"}, Case {HalvesCompositor::Mode::never, "did not finish a frame in time"}}) {
        auto fixture = twoTrackComposition();
        fixture.compositor->mode = c.mode;
        auto session = VideoCompositionSession::make(fixture.asset, fixture.description);
        session->setRequestBound(std::chrono::milliseconds(200));
        auto reading = startReading(fixture, session);
        EXPECT_FALSE(reading.output->copyNextSampleBuffer());
        EXPECT_EQ(reading.reader->status(), AssetReader::Status::failed);
        try {
            std::rethrow_exception(reading.reader->error());
        } catch (const sturdel::Error& error) {
            EXPECT_NE(error.description().find(c.error), std::string::npos) << error.description();
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
        }
    }
}

TEST(VideoCompositionSession, CancelledRequestsAreAskedForAgain)
{
    auto fixture = twoTrackComposition();
    fixture.compositor->mode = HalvesCompositor::Mode::hold;
    auto session = VideoCompositionSession::make(fixture.asset, fixture.description);
    auto reading = startReading(fixture, session);
    auto compositor = fixture.compositor;
    std::thread canceller([compositor] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (compositor->heldCount() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        compositor->mode = HalvesCompositor::Mode::draw;
        compositor->cancelAllPendingVideoCompositionRequests();
    });
    EXPECT_FALSE(reading.output->copyNextSampleBuffer());
    canceller.join();
    EXPECT_EQ(reading.reader->status(), AssetReader::Status::reading);
    auto sample = reading.output->copyNextSampleBuffer();
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->presentationTimeStamp(), MediaTime::zero());
    expectNear(pixel(*sample->imageBuffer(), 0), {255, 100, 0, 0}, 0);
}

TEST(VideoCompositionSession, TimesNoInstructionCoversAreTransparent)
{
    auto fixture = twoTrackComposition();
    fixture.description->setInstructions({});
    auto session = VideoCompositionSession::make(fixture.asset, fixture.description);
    auto reading = startReading(fixture, session);
    auto sample = reading.output->copyNextSampleBuffer();
    ASSERT_TRUE(sample);
    expectNear(pixel(*sample->imageBuffer(), 0), {0, 0, 0, 0}, 0);
    EXPECT_EQ(fixture.compositor->heldCount(), 0u);
}

TEST(VideoCompositionDescription, CopiesShareInstructionsButNotFields)
{
    auto description = VideoCompositionDescription::make();
    auto instruction = std::make_shared<WholeRange>();
    description->setInstructions({instruction});
    description->setRenderSize({10, 20});
    auto copy = description->copy();
    description->setRenderSize({30, 40});
    EXPECT_EQ(copy->renderSize(), (AssetSize {10, 20}));
    ASSERT_EQ(copy->instructions().size(), 1u);
    EXPECT_EQ(copy->instructions().front(), instruction);
    EXPECT_EQ(copy->instruction(seconds(1.0)), instruction);
    EXPECT_EQ(copy->instruction(seconds(2.0)), nullptr);
    // Without a compositor there is nothing to drive.
    EXPECT_THROW(VideoCompositionSession::make(CompositionAsset::make(MediaTime::zero(), {}), copy), AssetReaderError);
}

// The composed buffer itself becomes the sample, unless the reader asks for buffers
// the compositor's are not (here rows on a wider alignment): then a copy.
TEST(VideoCompositionSession, HandsTheComposedBufferOnWhenTheReaderCouldHaveMadeIt)
{
    const struct {
        const char* name;
        Dictionary settings;
        bool handedOn;
    } cases[] = {
        {"plain", {{kCVPixelBufferPixelFormatTypeKey, double(kCVPixelFormatType_32ARGB)}}, true},
        {"aligned rows", {{kCVPixelBufferPixelFormatTypeKey, double(kCVPixelFormatType_32ARGB)}, {kCVPixelBufferBytesPerRowAlignmentKey, 2048}}, false},
        {"other order", {{kCVPixelBufferPixelFormatTypeKey, double(kCVPixelFormatType_32BGRA)}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fixture = twoTrackComposition();
        auto session = VideoCompositionSession::make(fixture.asset, fixture.description);
        auto reading = startReading(fixture, session, c.settings);
        auto sample = reading.output->copyNextSampleBuffer();
        ASSERT_TRUE(sample);
        auto buffer = sample->imageBuffer();
        EXPECT_EQ(fixture.compositor->drewInto(buffer.get()), c.handedOn);
        const PixelLayout layout = pixelLayout(buffer->pixelFormat());
        const auto* p = static_cast<const std::uint8_t*>(buffer->baseAddress()) + 24 * buffer->bytesPerRow() + 32 * 4;
        expectNear({p[layout.alpha], p[layout.red], p[layout.green], p[layout.blue]}, {255, 100, 0, 0}, 0);
    }
}


// Threads of this process now.
std::size_t threadCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

TEST(FrameDecoderCache, ClosesIdleDecodersOnItsOwnAfterTheirLifetimeAndKeepsThreadsBounded)
{
    using namespace std::chrono_literals;
    // Long enough that a slow (sanitized) run reaches the checks below before it ends.
    FrameDecoderCache cache(2s);
    const FrameDecoderCache::Key a {segmentFixture::movieA(), 0, kCVPixelFormatType_32ARGB};
    const FrameDecoderCache::Key b {segmentFixture::movieB(), 0, kCVPixelFormatType_32ARGB};

    // An H.264 decoder reading in order runs a few frame threads, not one a processor.
    const auto before = threadCount();
    auto decoder = cache.take(a);
    EXPECT_LE(threadCount() - before, 4u);
    ASSERT_TRUE(decoder->next());

    // Given back and taken again within its lifetime: the same decoder, nothing opened.
    cache.giveBack(a, std::move(decoder));
    decoder = cache.take(a);
    EXPECT_EQ(cache.openCount(), 1);
    cache.giveBack(a, std::move(decoder));
    cache.giveBack(b, cache.take(b));
    EXPECT_EQ(cache.idleCount(), 2u);

    // No later take or give-back comes: the cache closes both by itself.
    ASSERT_TRUE(support::waitUntil([&] { return cache.idleCount() == 0; }));
    EXPECT_EQ(cache.openCount(), 2);
}

}}
