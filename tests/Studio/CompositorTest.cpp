#include "FakeSource.hpp"
#include "MovieFixture.hpp"

#include "Studio/Media/Image.hpp"
#include "Studio/Media/QuickTime.hpp"
#include "Studio/Output/AssetComposition.hpp"
#include "Studio/Output/Compositor.hpp"
#include "Studio/Output/VideoComposition.hpp"
#include "Studio/Studio/Track.hpp"

#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Graphics/ImageSource.hpp"
#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/SampleBuffer.hpp"
#include "Platform/Media/VideoCompositionSession.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <latch>
#include <tuple>

namespace { namespace TAVRO_TEST_FILE {

using namespace studio;
using platform::media::AssetSize;
using platform::media::MediaTime;
using platform::media::MediaTimeRange;
using platform::media::PersistentTrackID;
using platform::media::PixelBuffer;
using platform::media::VideoCompositionRenderContext;
using platform::media::VideoCompositionRequest;
using Outcome = VideoCompositionRequest::Outcome;
using Pixel = std::array<int, 4>;

MediaTime seconds(double value)
{
    return MediaTime::makeWithSeconds(value, 600);
}

MediaTimeRange range(double start, double end)
{
    return MediaTimeRange::fromTo(seconds(start), seconds(end));
}

// A, R, G, B of the pixel at x, with y counted from the bottom row.
Pixel pixel(const PixelBuffer& buffer, int x, int y)
{
    const auto* p = static_cast<const std::uint8_t*>(buffer.baseAddress()) + std::size_t(buffer.height() - 1 - y) * buffer.bytesPerRow() + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

bool near(Pixel actual, Pixel expected, int tolerance)
{
    for (int channel = 0; channel < 4; ++channel) {
        if (std::abs(actual[channel] - expected[channel]) > tolerance)
            return false;
    }
    return true;
}

std::string text(Pixel pixel)
{
    return "(" + std::to_string(pixel[0]) + ", " + std::to_string(pixel[1]) + ", " + std::to_string(pixel[2]) + ", " + std::to_string(pixel[3]) + ")";
}

// 1 s of 160×120 at 10 fps, lossless: a pixel's red is its x, its green its row
// counted from the bottom.
std::filesystem::path gradientMovie()
{
    return movieFixture::movie("gradient-png.mov", { "-f", "lavfi", "-i",
        "color=black:size=160x120:rate=10:duration=1,format=gbrp,geq=r='X':g='H-1-Y':b='0'", "-c:v", "png" });
}

std::filesystem::path rotatedMovie()
{
    const auto plain = movieFixture::colourIndexedH264();
    return movieFixture::movie("indexed-rotated.mov", { "-i", plain.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90" });
}

std::shared_ptr<const platform::graphics::Image> redStill()
{
    const auto path = movieFixture::movie("red-32x24.png", { "-f", "lavfi", "-i", "color=red:size=32x24", "-frames:v", "1" });
    return path.empty() ? nullptr : platform::graphics::ImageSource::loadImage(path);
}

// A hand-built composition: platform tracks over movie segments, and the layer
// instruction's source for each, as a composition's rebuild would make them.
struct Scene {
    std::shared_ptr<AssetComposition> asset = AssetComposition::make();
    std::shared_ptr<VideoComposition> video = VideoComposition::make();
    VideoComposition::LayerInstruction::Sources sources;

    // `track` shows on platform track `id` from `at` for `duration` composition seconds;
    // the platform track carries `segment` (source seconds of `movie`) from `segmentAt`.
    void add(PersistentTrackID id, std::shared_ptr<Track> track, int index, double at, double duration, const std::filesystem::path& movie,
        MediaTimeRange segment, double segmentAt, double sourceStart = 0)
    {
        auto platformTrack = asset->addMutableTrack(platform::media::MediaType::video, id);
        ASSERT_TRUE(platformTrack);
        auto fileTrack = platform::media::URLAsset::make(movie)->tracksWithMediaType(platform::media::MediaType::video).front();
        platformTrack->insertTimeRange(segment, *fileTrack, seconds(segmentAt));
        sources[id] = { std::move(track), index, seconds(at) - seconds(sourceStart), range(at, at + duration) };
    }

    void addMovie(PersistentTrackID id, int index, const std::filesystem::path& movie, double at, double duration, Track::Transform::Image transform = {})
    {
        auto track = Track::make(QuickTime::make(movie));
        track->transform().setImage(transform);
        add(id, track, index, at, duration, movie, range(0, duration), at);
    }

    std::vector<std::shared_ptr<PixelBuffer>> read(AssetSize renderSize, double framesPerSecond = 10, VideoPresentation presentation = VideoPresentation::play())
    {
        video->setRenderSize(renderSize);
        video->setFrameDuration(MediaTime::make(1, std::int32_t(framesPerSecond)));
        video->instruction()->setTimeRange(MediaTimeRange::fromTo(MediaTime::zero(), asset->duration()));
        video->instruction()->setSources(sources);
        video->instruction()->setPresentation(presentation);
        return readThrough(video->copy());
    }

    std::vector<std::shared_ptr<PixelBuffer>> readThrough(std::shared_ptr<const platform::media::VideoCompositionDescription> description)
    {
        auto composition = asset->copy();
        session = platform::media::VideoCompositionSession::make(composition, description);
        session->setPassThroughPixelFormat(passThrough);
        reader = platform::media::AssetReader::make(composition);
        auto output = platform::media::AssetReaderVideoCompositionOutput::make(composition->tracks(), VideoCompositor::pixelBufferAttributes());
        output->setVideoComposition(session);
        reader->addOutput(output);
        EXPECT_TRUE(reader->startReading());
        std::vector<std::shared_ptr<PixelBuffer>> frames;
        while (auto sample = output->copyNextSampleBuffer())
            frames.push_back(sample->imageBuffer());
        return frames;
    }

    std::shared_ptr<platform::media::AssetReader> reader;
    std::shared_ptr<platform::media::VideoCompositionSession> session;
    // The planar format unedited frames are read in (0: every frame drawn).
    platform::media::FourCharCode passThrough = 0;
};

// Drives a compositor directly with requests of one render context.
struct Driver {
    explicit Driver(AssetSize size = { 8, 6 })
        : context(VideoCompositionRenderContext::make(size, platform::media::kCVPixelFormatType_32ARGB, MediaTime::make(1, 10)))
    {
        compositor->renderContextChanged(context);
    }

    std::shared_ptr<VideoCompositionRequest> start(std::shared_ptr<platform::media::VideoCompositionInstruction> instruction, double time = 0)
    {
        auto request = VideoCompositionRequest::make(context, seconds(time), { 1, 2 }, std::move(instruction),
            [](PersistentTrackID) { return std::shared_ptr<PixelBuffer>(); });
        compositor->startRequest(request);
        return request;
    }

    static Outcome wait(const std::shared_ptr<VideoCompositionRequest>& request)
    {
        return request->wait(std::chrono::steady_clock::now() + std::chrono::seconds(20));
    }

    std::shared_ptr<VideoCompositor> compositor = VideoCompositor::make();
    std::shared_ptr<VideoCompositionRenderContext> context;
};

class OtherInstruction final : public platform::media::VideoCompositionInstruction {
public:
    MediaTimeRange timeRange() const override { return range(0, 100); }
    bool enablePostProcessing() const override { return false; }
    bool containsTweening() const override { return true; }
    std::optional<std::vector<PersistentTrackID>> requiredSourceTrackIDs() const override { return std::nullopt; }
    PersistentTrackID passthroughTrackID() const override { return 0; }
};

bool allBytes(const PixelBuffer& buffer, const std::function<bool(int x, int channel, std::uint8_t byte)>& predicate)
{
    for (int row = 0; row < buffer.height(); ++row) {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer.baseAddress()) + std::size_t(row) * buffer.bytesPerRow();
        for (int index = 0; index < buffer.width() * 4; ++index) {
            if (!predicate(index / 4, index % 4, bytes[index]))
                return false;
        }
    }
    return true;
}

TEST(VideoCompositor, EveryVideoCompositionNamesIt)
{
    auto compositor = VideoComposition::make()->customVideoCompositorClass()();
    ASSERT_TRUE(std::dynamic_pointer_cast<VideoCompositor>(compositor));
    const auto attributes = compositor->requiredPixelBufferAttributesForRenderContext();
    EXPECT_EQ(compositor->sourcePixelBufferAttributes()->size(), attributes.size());
    EXPECT_EQ(platform::media::pixelFormat(attributes), platform::media::kCVPixelFormatType_32ARGB);
    EXPECT_EQ(std::any_cast<bool>(attributes.at(platform::media::kCVPixelBufferOpenGLCompatibilityKey)), true);
    EXPECT_EQ(std::dynamic_pointer_cast<VideoCompositor>(compositor)->queue()->label(), "VideoCompositor");
}

TEST(VideoCompositor, NothingVisibleIsTransparentAndClearIsOpaqueBlack)
{
    Driver driver;
    auto instruction = VideoComposition::LayerInstruction::make();
    instruction->setSources({ { 1, { Track::make(studioTest::FakeSource::make()), 0, MediaTime::zero(), range(1, 2) } } });
    auto empty = driver.start(instruction, 0.5);
    auto clear = driver.start(VideoComposition::ClearInstruction::make());
    ASSERT_EQ(Driver::wait(empty), Outcome::composed);
    ASSERT_EQ(Driver::wait(clear), Outcome::composed);
    EXPECT_TRUE(driver.compositor->ciContext());
    EXPECT_TRUE(allBytes(*empty->composedFrame(), [](int, int, std::uint8_t byte) { return byte == 0; }));
    EXPECT_TRUE(allBytes(*clear->composedFrame(), [](int, int channel, std::uint8_t byte) { return byte == (channel == 0 ? 0xFF : 0); }));
}

TEST(VideoCompositor, ARecycledRenderBufferIsDrawnWhole)
{
    // Render buffers are not cleared for their taker: one that held an earlier
    // frame must come out as the new frame alone. A size no other test draws in,
    // so the one dirty buffer is all its pool holds.
    Driver driver({ 7, 5 });
    const PixelBuffer* dirty = nullptr;
    {
        auto buffer = driver.context->newPixelBuffer();
        ASSERT_TRUE(buffer);
        std::memset(buffer->baseAddress(), 0xAB, buffer->dataSize());
        dirty = buffer.get();
    }
    auto instruction = VideoComposition::LayerInstruction::make();
    instruction->setSources({ { 1, { Track::make(studioTest::FakeSource::make()), 0, MediaTime::zero(), range(1, 2) } } });
    auto empty = driver.start(instruction, 0.5);
    ASSERT_EQ(Driver::wait(empty), Outcome::composed);
    EXPECT_EQ(empty->composedFrame().get(), dirty);
    EXPECT_TRUE(allBytes(*empty->composedFrame(), [](int, int, std::uint8_t byte) { return byte == 0; }));
}

TEST(VideoCompositor, CropAndTransformPlaceTheSourcePixels)
{
    const auto movie = gradientMovie();
    ASSERT_FALSE(movie.empty());
    Track::Transform::Image cropped;
    cropped.crop = petrin::Rect::make(10, 20, 100, 50);

    {
        SCOPED_TRACE("play shows the crop at the origin");
        Scene scene;
        scene.addMovie(1, 0, movie, 0, 1, cropped);
        auto frames = scene.read({ 100, 50 });
        ASSERT_EQ(frames.size(), 10u);
        for (auto [x, y] : { std::pair { 0, 0 }, { 99, 49 }, { 37, 11 }, { 0, 49 }, { 99, 0 } })
            EXPECT_EQ(pixel(*frames[3], x, y), (Pixel { 255, 10 + x, 20 + y, 0 })) << x << ", " << y;
    }
    {
        SCOPED_TRACE("editing the crop shows the whole picture");
        Scene scene;
        scene.addMovie(1, 0, movie, 0, 1, cropped);
        auto frames = scene.read({ 160, 120 }, 10, VideoPresentation::edit(VideoPresentation::Edit::crop));
        ASSERT_EQ(frames.size(), 10u);
        EXPECT_EQ(pixel(*frames[0], 10, 20), (Pixel { 255, 10, 20, 0 }));
        EXPECT_EQ(pixel(*frames[0], 0, 0), (Pixel { 255, 0, 0, 0 }));
        EXPECT_EQ(pixel(*frames[0], 159, 119), (Pixel { 255, 159, 119, 0 }));
    }
    {
        SCOPED_TRACE("scale 2 after a move of 5");
        Track::Transform::Image scaled;
        scaled.scale = { 2, 2 };
        scaled.translate = { 5, 0 };
        Scene scene;
        scene.addMovie(1, 0, movie, 0, 1, scaled);
        auto frames = scene.read({ 160, 120 });
        ASSERT_FALSE(frames.empty());
        for (int x : { 12, 13 }) {
            for (int y : { 2, 3 })
                EXPECT_TRUE(near(pixel(*frames[0], x, y), { 255, 1, 1, 0 }, 1)) << x << ", " << y << ": " << text(pixel(*frames[0], x, y));
        }
        // Left of the moved picture nothing is drawn.
        EXPECT_EQ(pixel(*frames[0], 5, 40), (Pixel { 0, 0, 0, 0 }));
    }
}

TEST(VideoCompositor, AMovieFillingTheCanvasAsDecodedIsHandedOnUncopied)
{
    const auto movie = gradientMovie();
    ASSERT_FALSE(movie.empty());
    Track::Transform::Image moved;
    moved.translate = { 1, 0 };
    struct Case {
        const char* name;
        AssetSize canvas;
        Track::Transform::Image transform;
        int shift;
        bool handedOn;
    };
    for (const Case& c : { Case { "as decoded", { 160, 120 }, {}, 0, true }, Case { "on a wider canvas", { 170, 120 }, {}, 0, false },
             Case { "moved by a pixel", { 160, 120 }, moved, 1, false } }) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.addMovie(1, 0, movie, 0, 1, c.transform);
        // 20 frames a second over a 10 fps movie: each decoded frame covers two.
        auto frames = scene.read(c.canvas, 20);
        ASSERT_EQ(frames.size(), 20u);
        for (int k : { 0, 1, 19 })
            EXPECT_EQ(pixel(*frames[k], 37 + c.shift, 11), (Pixel { 255, 37, 11, 0 })) << k;
        // Handed on, both times show the decoded frame itself; drawn, each its own buffer.
        EXPECT_EQ(frames[0] == frames[1], c.handedOn);
    }
}

TEST(VideoCompositor, LaterTracksOfTheListCoverEarlierOnes)
{
    const auto movie = gradientMovie();
    const auto coloured = movieFixture::colourIndexedH264();
    ASSERT_FALSE(movie.empty());
    ASSERT_FALSE(coloured.empty());
    Scene scene;
    // Ids in reverse order of the list: the higher id lies below.
    scene.addMovie(2, 0, movie, 0, 1);
    Track::Transform::Image moved;
    moved.translate = { 100, 0 };
    scene.addMovie(1, 1, coloured, 0, 1, moved);
    auto frames = scene.read({ 160, 120 });
    ASSERT_EQ(frames.size(), 10u);
    for (int k : { 0, 4, 9 }) {
        EXPECT_TRUE(near(pixel(*frames[k], 120, 10), { 255, (20 * k) % 256, 128, 0 }, 8)) << k << ": " << text(pixel(*frames[k], 120, 10));
        EXPECT_EQ(pixel(*frames[k], 99, 10), (Pixel { 255, 99, 10, 0 })) << k;
        EXPECT_EQ(pixel(*frames[k], 120, 60), (Pixel { 255, 120, 60, 0 })) << k;
    }
}

TEST(VideoCompositor, RotatedMoviesArriveUpright)
{
    // The flat colour frames show the turned shape; the gradient shows the direction.
    const auto gradient = gradientMovie();
    ASSERT_FALSE(gradient.empty());
    const auto rotatedGradient = movieFixture::movie("gradient-rotated.mov", { "-i", gradient.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90" });
    for (const auto& [movie, width, height] : { std::tuple { rotatedMovie(), 48, 64 }, std::tuple { rotatedGradient, 120, 160 } }) {
        SCOPED_TRACE(movie.filename().string());
        ASSERT_FALSE(movie.empty());
        Scene scene;
        scene.addMovie(1, 0, movie, 0, 1);
        auto frames = scene.read({ double(width), double(height) });
        ASSERT_FALSE(frames.empty());

        support::TemporaryDirectory folder;
        const auto raw = folder.file("upright.argb");
        ASSERT_TRUE(support::ffmpeg({ "-i", movie.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "argb", raw }));
        std::ifstream file(raw, std::ios::binary);
        const std::string expected(std::istreambuf_iterator<char>(file), {});
        ASSERT_EQ(expected.size(), std::size_t(width * height * 4));
        int worst = 0;
        for (int row = 0; row < height; ++row) {
            const auto* actual = static_cast<const std::uint8_t*>(frames[0]->baseAddress()) + std::size_t(row) * frames[0]->bytesPerRow();
            for (int index = 0; index < width * 4; ++index)
                worst = std::max(worst, std::abs(int(actual[index]) - int(std::uint8_t(expected[std::size_t(row) * width * 4 + index]))));
        }
        EXPECT_LE(worst, 8);
    }
}

TEST(VideoCompositor, StillOverMovieWithATrackLeftOutWhereItHasNoFrame)
{
    const auto movie = movieFixture::colourIndexedH264();
    auto still = redStill();
    ASSERT_FALSE(movie.empty());
    ASSERT_TRUE(still);
    Scene scene;
    scene.addMovie(1, 0, movie, 0, 3);
    // The still's platform track stands in for its placeholder over [1, 2).
    scene.add(2, Track::make(Image::make(platform::graphics::CIImage::withImage(still), 1.0)), 1, 1, 1, movie, range(0, 1), 1, 0);
    // Shown from 0 on, but its platform track only has media from 2 s: before that the
    // platform has no frame of it, and the layer is left out.
    scene.add(3, Track::make(QuickTime::make(movie)), 2, 0, 3, movie, range(0, 1), 2, -2);
    auto frames = scene.read({ 64, 48 });
    ASSERT_EQ(frames.size(), 30u);
    for (int k = 0; k < 30; ++k) {
        const int shown = k < 20 ? k : k - 20;
        const Pixel movieColour { 255, (20 * shown) % 256, 128, 0 };
        const bool red = k >= 10 && k < 20;
        EXPECT_TRUE(near(pixel(*frames[k], 5, 5), red ? Pixel { 255, 255, 0, 0 } : movieColour, 8)) << k << ": " << text(pixel(*frames[k], 5, 5));
        EXPECT_TRUE(near(pixel(*frames[k], 31, 23), red ? Pixel { 255, 255, 0, 0 } : movieColour, 8)) << k;
        EXPECT_TRUE(near(pixel(*frames[k], 32, 24), movieColour, 8)) << k << ": " << text(pixel(*frames[k], 32, 24));
        EXPECT_TRUE(near(pixel(*frames[k], 50, 40), movieColour, 8)) << k;
    }
}

TEST(VideoCompositor, CancelAllEndsTheQueuedRequestsOnly)
{
    Driver driver;
    std::latch gate(1);
    driver.compositor->queue()->async([&gate] { gate.wait(); });
    std::vector<std::shared_ptr<VideoCompositionRequest>> queued;
    for (int index = 0; index < 3; ++index)
        queued.push_back(driver.start(VideoComposition::ClearInstruction::make()));
    driver.compositor->cancelAllPendingVideoCompositionRequests();
    EXPECT_TRUE(driver.compositor->needsCancelAllRequests());
    auto later = driver.start(VideoComposition::ClearInstruction::make());
    gate.count_down();
    for (auto& request : queued)
        EXPECT_EQ(Driver::wait(request), Outcome::cancelled);
    EXPECT_EQ(Driver::wait(later), Outcome::composed);
    EXPECT_FALSE(driver.compositor->needsCancelAllRequests());
}

TEST(VideoCompositor, RequestsWithoutContextOrCompositorEndCancelled)
{
    auto compositor = VideoCompositor::make();
    auto context = VideoCompositionRenderContext::make({ 8, 6 }, platform::media::kCVPixelFormatType_32ARGB, MediaTime::make(1, 10));
    auto request = VideoCompositionRequest::make(context, MediaTime::zero(), {}, VideoComposition::ClearInstruction::make(), nullptr);
    compositor->startRequest(request);
    EXPECT_EQ(Driver::wait(request), Outcome::cancelled);

    compositor->renderContextChanged(context);
    std::latch gate(1);
    compositor->queue()->async([&gate] { gate.wait(); });
    auto orphan = VideoCompositionRequest::make(context, MediaTime::zero(), {}, VideoComposition::ClearInstruction::make(), nullptr);
    compositor->startRequest(orphan);
    compositor.reset();
    gate.count_down();
    EXPECT_EQ(Driver::wait(orphan), Outcome::cancelled);
}

TEST(VideoCompositor, AnotherInstructionFailsTheRead)
{
    const auto movie = gradientMovie();
    ASSERT_FALSE(movie.empty());
    Scene scene;
    scene.addMovie(1, 0, movie, 0, 1);
    scene.video->setRenderSize({ 160, 120 });
    scene.video->setFrameDuration(MediaTime::make(1, 10));
    auto description = scene.video->mutableCopy();
    description->setInstructions({ std::make_shared<OtherInstruction>() });
    EXPECT_TRUE(scene.readThrough(description).empty());
    EXPECT_EQ(scene.reader->status(), platform::media::AssetReader::Status::failed);
    try {
        std::rethrow_exception(scene.reader->error());
    } catch (const VideoCompositor::Error& error) {
        EXPECT_EQ(error.kind(), VideoCompositor::Error::Kind::invalidCompositionInstruction);
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
}

TEST(VideoCompositor, StillThatNeverAnswersIsLeftOutAfterTheBound)
{
    auto still = redStill();
    ASSERT_TRUE(still);
    Driver driver({ 64, 48 });
    driver.compositor->setStillImageBound(std::chrono::milliseconds(100));
    auto instruction = VideoComposition::LayerInstruction::make();
    instruction->setSources({
        { 2, { Track::make(Image::make(platform::graphics::CIImage::withImage(still))), 0, MediaTime::zero(), range(0, 1) } },
        { 1, { Track::make(studioTest::FakeSource::make(10, Size(64, 48), studioTest::FakeSource::Answer::never)), 1, MediaTime::zero(), range(0, 1) } },
    });
    const auto started = std::chrono::steady_clock::now();
    auto request = driver.start(instruction, 0.5);
    ASSERT_EQ(Driver::wait(request), Outcome::composed);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
    EXPECT_TRUE(near(pixel(*request->composedFrame(), 3, 3), { 255, 255, 0, 0 }, 8)) << text(pixel(*request->composedFrame(), 3, 3));
    EXPECT_EQ(pixel(*request->composedFrame(), 40, 30), (Pixel { 0, 0, 0, 0 }));
}

TEST(VideoCompositor, OneUneditedMovieFrameGoesOutAsItsDecodedPictureWhenTheReaderTakesThose)
{
    // 1 s of 160×120 at 10 fps in H.264 4:2:0, tagged BT.709 as recordings are.
    const auto tagged = movieFixture::movie("testsrc-h264-bt709.mp4", { "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=1",
        "-c:v", "libx264", "-pix_fmt", "yuv420p", "-colorspace", "bt709" });
    ASSERT_FALSE(tagged.empty());
    ASSERT_FALSE(gradientMovie().empty());
    Track::Transform::Image cropped;
    cropped.crop = petrin::Rect::make(10, 20, 100, 50);
    Track::Transform::Image moved;
    moved.translate = petrin::Point { 4, 0 };
    const struct {
        const char* name;
        std::filesystem::path movie;
        Track::Transform::Image transform;
        AssetSize renderSize;
        platform::media::FourCharCode passThrough;
        bool secondLayer;
        bool decoded;
    } cases[] = {
        { "unedited", tagged, {}, { 160, 120 }, platform::media::kCVPixelFormatType_420YpCbCr8Planar, false, true },
        { "unedited, in the other planar format", tagged, {}, { 160, 120 }, platform::media::kCVPixelFormatType_422YpCbCr10Planar, false, true },
        { "reader takes 32-bit frames only", tagged, {}, { 160, 120 }, 0, false, false },
        { "cropped", tagged, cropped, { 160, 120 }, platform::media::kCVPixelFormatType_420YpCbCr8Planar, false, false },
        { "moved", tagged, moved, { 160, 120 }, platform::media::kCVPixelFormatType_420YpCbCr8Planar, false, false },
        { "another render size", tagged, {}, { 80, 60 }, platform::media::kCVPixelFormatType_420YpCbCr8Planar, false, false },
        { "two layers", tagged, {}, { 160, 120 }, platform::media::kCVPixelFormatType_420YpCbCr8Planar, true, false },
        { "RGB source", gradientMovie(), {}, { 160, 120 }, platform::media::kCVPixelFormatType_420YpCbCr8Planar, false, false },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        Scene scene;
        scene.passThrough = entry.passThrough;
        scene.addMovie(1, 0, entry.movie, 0, 1, entry.transform);
        if (entry.secondLayer)
            scene.addMovie(2, 1, gradientMovie(), 0, 1, cropped);
        const auto frames = scene.read(entry.renderSize);
        ASSERT_EQ(frames.size(), 10u);
        for (const auto& frame : frames) {
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->planeCount(), entry.decoded ? 3u : 0u);
            EXPECT_EQ(frame->pixelFormat(), entry.decoded ? entry.passThrough : platform::media::kCVPixelFormatType_32ARGB);
            EXPECT_EQ(frame->width(), int(entry.renderSize.width));
        }
        EXPECT_EQ(scene.session->passedThroughFrameCount(), entry.decoded ? 10 : 0);
        EXPECT_EQ(scene.session->drawnFrameCount(), entry.decoded ? 0 : 10);
    }
}

}}
