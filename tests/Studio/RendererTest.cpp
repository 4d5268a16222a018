#include "CompositionFixture.hpp"
#include "ExportFixture.hpp"
#include "MovieFixture.hpp"

#include "Studio/Media/Image.hpp"
#include "Studio/Media/QuickTime.hpp"
#include "Studio/Output/Compositor.hpp"

#include "Studio/Renderer/Renderer.hpp"
#include "Studio/Renderer/RendererCache.hpp"
#include "Studio/Renderer/RendererRequestQueue.hpp"
#include "Studio/Studio/RequestOperation.hpp"

#include "Platform/Foundation/OperationQueue.hpp"
#include "Platform/Graphics/ColorSpace.hpp"
#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/SampleBuffer.hpp"
#include "Platform/Media/VideoCompositionSession.hpp"
#include "Support/Environment.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/Wait.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>

namespace { namespace TAVRO_TEST_FILE {

using namespace studio;
using platform::foundation::QualityOfService;
using platform::foundation::QueuePriority;
using studioTest::FakeSource;
using Tracks = Composition::Tracks;

// Renders kept in memory; records the frames written, in order.
class MemoryCache final : public RendererCache {
public:
    bool contains(std::int64_t frame) const override
    {
        std::lock_guard guard(m_mutex);
        return m_renders.contains(frame);
    }
    std::shared_ptr<Composition::Render> read(std::int64_t frame) override
    {
        std::lock_guard guard(m_mutex);
        auto found = m_renders.find(frame);
        return found == m_renders.end() ? nullptr : found->second;
    }
    void write(std::shared_ptr<Composition::Render> render, std::int64_t frame) override
    {
        std::lock_guard guard(m_mutex);
        m_renders[frame] = std::move(render);
        m_written.push_back(frame);
    }
    void clear(std::int64_t frame) override
    {
        std::lock_guard guard(m_mutex);
        m_renders.erase(frame);
    }
    void clearAll() override
    {
        std::lock_guard guard(m_mutex);
        m_renders.clear();
    }
    std::vector<std::int64_t> written() const
    {
        std::lock_guard guard(m_mutex);
        return m_written;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::int64_t, std::shared_ptr<Composition::Render>> m_renders;
    std::vector<std::int64_t> m_written;
};

// A queue suspended by a test holds itself and its operations until it runs them (as the
// platform's queues do), so a test that suspends one lets it run out before it ends.
void drain(Renderer& renderer)
{
    renderer.queue()->cancelAllOperations();
    renderer.queue()->setSuspended(false);
    ASSERT_TRUE(support::waitUntil([&] { return renderer.queue()->operationCount() == 0; }));
}

std::shared_ptr<Composition> compositionOf(double seconds, FakeSource::Answer answer = FakeSource::Answer::atOnce, double frameRate = 10)
{
    auto composition = Composition::make(Size(64, 48), frameRate, Tracks {Track::make(FakeSource::make(seconds, Size(64, 48), answer))});
    return composition;
}

std::shared_ptr<RequestOperation> operationOf(const Renderer& renderer, const std::shared_ptr<RendererRequest>& request)
{
    for (auto& [operation, queued] : renderer.queuedRequests()) {
        if (queued == request)
            return operation;
    }
    return nullptr;
}

platform::graphics::CIImage solid(platform::graphics::Color color, double width, double height)
{
    return platform::graphics::CIImage::withColor(color).cropped(platform::graphics::Rect::make(0, 0, width, height));
}

// R, G, B, A of a pixel of a 32ARGB buffer, row 0 at the top.
std::array<int, 4> pixel(const platform::media::PixelBuffer& buffer, int x, int y)
{
    const auto* p = static_cast<const std::uint8_t*>(buffer.baseAddress()) + y * buffer.bytesPerRow() + x * 4;
    return {p[1], p[2], p[3], p[0]};
}

std::shared_ptr<platform::media::PixelBuffer> draw(const Composition::Render& render)
{
    std::shared_ptr<platform::media::PixelBuffer> buffer;
    const auto extent = render.image.extent();
    platform::media::PixelBuffer::create(std::int64_t(extent.size.width), std::int64_t(extent.size.height), platform::media::kCVPixelFormatType_32ARGB, nullptr, buffer);
    platform::graphics::ImageContext::make()->render(render.image, *buffer);
    return buffer;
}

// The largest difference of any byte of two 32ARGB buffers of one size.
int largestDifference(const platform::media::PixelBuffer& lhs, const platform::media::PixelBuffer& rhs)
{
    int largest = 0;
    for (int row = 0; row < lhs.height(); ++row) {
        const auto* left = static_cast<const std::uint8_t*>(lhs.baseAddress()) + std::size_t(row) * lhs.bytesPerRow();
        const auto* right = static_cast<const std::uint8_t*>(rhs.baseAddress()) + std::size_t(row) * rhs.bytesPerRow();
        for (int index = 0; index < lhs.width() * 4; ++index)
            largest = std::max(largest, std::abs(int(left[index]) - int(right[index])));
    }
    return largest;
}

TEST(Renderer, WithoutCacheItQueuesNothingUntilAsked)
{
    auto composition = compositionOf(5);
    auto renderer = Renderer::make(composition);
    EXPECT_TRUE(renderer->isSuspended());
    EXPECT_TRUE(renderer->pendingFrames().empty());
    EXPECT_EQ(renderer->queue()->operationCount(), 0u);
    composition->setFrameRate(30);
    EXPECT_TRUE(renderer->pendingFrames().empty());
    EXPECT_EQ(renderer->queue()->operationCount(), 0u);
}

TEST(Renderer, OnDemandRequestsAreReusedAndRunInOrder)
{
    auto renderer = Renderer::make(compositionOf(5));
    renderer->queue()->setSuspended(true);
    auto first = renderer->render(std::int64_t(5));
    auto again = renderer->render(std::int64_t(5));
    EXPECT_EQ(first, again);
    EXPECT_EQ(renderer->offset(), 5);
    auto operation = operationOf(*renderer, first);
    ASSERT_TRUE(operation);
    EXPECT_EQ(operation->queuePriority(), QueuePriority::veryHigh);
    EXPECT_EQ(operation->qualityOfService(), QualityOfService::userInteractive);

    auto second = renderer->render(std::int64_t(6));
    auto secondOperation = operationOf(*renderer, second);
    ASSERT_TRUE(secondOperation);
    EXPECT_EQ(secondOperation->dependencies(), std::vector<std::shared_ptr<platform::foundation::Operation>> {operation});
    renderer->queue()->setSuspended(false);
    second->wait();
    EXPECT_TRUE(first->isFinished());
    EXPECT_TRUE(first->render());
    EXPECT_TRUE(second->render());
    EXPECT_TRUE(renderer->failedFrames().empty());
}

TEST(Renderer, FramesPastTheEndFailAndAreCounted)
{
    auto renderer = Renderer::make(compositionOf(5));
    auto first = renderer->render(std::int64_t(80));
    first->wait();
    EXPECT_FALSE(first->render());
    ASSERT_TRUE(support::waitUntil([&] { return renderer->failedFrames() == Renderer::FailedFrames {{80, 0}}; }));
    // A request still listed by the queue, even finished, would be handed out again.
    ASSERT_TRUE(support::waitUntil([&] { return renderer->queue()->operationCount() == 0; }));
    renderer->render(std::int64_t(80))->wait();
    ASSERT_TRUE(support::waitUntil([&] { return renderer->failedFrames() == Renderer::FailedFrames {{80, 1}}; }));
    auto request = renderer->render(100.0);
    request->wait();
    EXPECT_FALSE(request->render());
}

TEST(Renderer, ATrackThatNeverAnswersEndsTheRequestWithoutARender)
{
    auto renderer = Renderer::make(compositionOf(5, FakeSource::Answer::never));
    const auto start = std::chrono::steady_clock::now();
    auto request = renderer->render(std::int64_t(3));
    request->wait();
    EXPECT_TRUE(request->isFinished());
    EXPECT_FALSE(request->render());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
}

TEST(Renderer, PrefetchesEveryFrameFromTheOffsetOneAtATime)
{
    auto cache = std::make_shared<MemoryCache>();
    auto renderer = Renderer::make(compositionOf(5), cache);
    EXPECT_EQ(renderer->pendingFrames().size(), 50u);
    EXPECT_EQ(*renderer->pendingFrames().begin(), 0);
    EXPECT_EQ(*renderer->pendingFrames().rbegin(), 49);
    std::atomic<std::size_t> mostQueued {0};
    renderer->setOffset(40);
    auto observation = renderer->pendingFramesSignal().observeValues([&](const Renderer::FrameSet&) {
        mostQueued = std::max(mostQueued.load(), renderer->requests().size());
    });
    renderer->resume();
    ASSERT_TRUE(support::waitUntil([&] { return renderer->pendingFrames().empty(); }));
    std::vector<std::int64_t> expected;
    for (int frame = 40; frame < 50; ++frame)
        expected.push_back(frame);
    for (int frame = 0; frame < 40; ++frame)
        expected.push_back(frame);
    EXPECT_EQ(cache->written(), expected);
    EXPECT_LE(mostQueued.load(), 1u);
}

TEST(Renderer, PrefetchImportanceFollowsTheOffsetsSecond)
{
    struct Case {
        std::int64_t offset;
        QueuePriority priority;
        QualityOfService quality;
    };
    for (const Case& c : {Case {40, QueuePriority::high, QualityOfService::userInitiated}, Case {60, QueuePriority::low, QualityOfService::defaultClass}}) {
        auto renderer = Renderer::make(compositionOf(5), std::make_shared<MemoryCache>());
        renderer->queue()->setSuspended(true);
        renderer->setOffset(c.offset);
        renderer->resume();
        auto queued = renderer->queuedRequests();
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued.front().first->queuePriority(), c.priority) << c.offset;
        EXPECT_EQ(queued.front().first->qualityOfService(), c.quality) << c.offset;
        drain(*renderer);
    }
}

TEST(Renderer, SuspendingCancelsQueuedOnDemandWork)
{
    auto renderer = Renderer::make(compositionOf(5));
    renderer->queue()->setSuspended(true);
    auto kept = renderer->render(std::int64_t(1));
    renderer->suspend();
    EXPECT_FALSE(kept->isCancelled());
    renderer->resume();
    renderer->suspend();
    EXPECT_TRUE(kept->isCancelled());
    EXPECT_FALSE(kept->render());
    drain(*renderer);
}

TEST(Renderer, ACompositionChangeLetsAnExecutingRequestDeliver)
{
    struct Case {
        const char* name;
        std::function<void(Composition&)> change;
    };
    const Case cases[] {
        {"frame rate", [](Composition& composition) { composition.setFrameRate(20); }},
        {"tracks", [](Composition& composition) { composition.add(studioTest::track(1), nullptr, std::nullopt, 4.0); }},
        {"track transform", [](Composition& composition) {
             auto track = composition.tracks().front();
             auto image = track->transform().image();
             image.translate = {8, 0};
             track->transform().setImage(image);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = FakeSource::make(5);
        auto composition = Composition::make(Size(64, 48), 10, Tracks {Track::make(source)});
        // The source holds the rendering thread inside the request until the change is made.
        std::promise<void> asked;
        std::promise<void> release;
        auto released = release.get_future().share();
        source->reportedTime = [&asked, released](double time) {
            asked.set_value();
            released.wait_for(std::chrono::minutes(2));
            return time;
        };
        auto renderer = Renderer::make(composition);
        auto request = renderer->render(std::int64_t(3));
        std::vector<std::shared_ptr<Composition::Render>> sent;
        auto observation = request->result().observeValues([&](const std::shared_ptr<Composition::Render>& render) { sent.push_back(render); });
        ASSERT_EQ(asked.get_future().wait_for(std::chrono::minutes(2)), std::future_status::ready);
        auto operation = operationOf(*renderer, request);
        ASSERT_TRUE(operation);
        EXPECT_TRUE(operation->isExecuting());

        c.change(*composition);
        EXPECT_FALSE(request->isCancelled());
        release.set_value();
        request->wait();
        EXPECT_TRUE(request->isFinished());
        ASSERT_TRUE(request->render());
        EXPECT_EQ(sent, std::vector {request->render()});
        EXPECT_TRUE(renderer->failedFrames().empty());
    }
}

TEST(Renderer, RenderAtMatchesTheCompositorsFrame)
{
    support::PrivateCacheHome cacheHome;
    const auto movie = movieFixture::colourIndexedProRes();
    ASSERT_FALSE(movie.empty());
    auto composition = Composition::make(QuickTime::make(movie));
    composition->setFrameRate(10);
    composition->setMainStoryline(composition->storyline(composition->tracks()));
    // A red still over the lower left quarter from 1 s to 2 s.
    auto red = platform::graphics::CIImage::withColor({1, 0, 0, 1}).cropped(platform::graphics::Rect::make(0, 0, 32, 24));
    composition->add(Track::make(Image::make(red, 1.0)), nullptr, std::nullopt, 1.0);

    const auto played = exportFixture::frames(*composition);
    ASSERT_EQ(played.size(), 30u);
    auto renderer = Renderer::make(composition);
    struct Case {
        double time;
        bool red;
    };
    for (const Case& c : {Case {0.0, false}, Case {0.5, false}, Case {1.5, true}, Case {2.3, false}}) {
        const double time = c.time;
        SCOPED_TRACE(time);
        auto request = renderer->render(time);
        request->wait();
        ASSERT_TRUE(request->render());
        auto drawn = draw(*request->render());
        const auto& expected = *played[std::size_t(composition->frameForTime(time))];
        ASSERT_EQ(drawn->width(), expected.width());
        ASSERT_EQ(drawn->height(), expected.height());
        EXPECT_LE(largestDifference(*drawn, expected), 2);
        // Both could agree on an empty frame: the lower left shows the still or the movie.
        const int frame = int(composition->frameForTime(time));
        const auto lowerLeft = pixel(*drawn, 8, 40);
        const std::array<int, 4> shown = c.red ? std::array {255, 0, 0, 255} : std::array {(20 * frame) % 256, 128, 0, 255};
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_NEAR(lowerLeft[std::size_t(channel)], shown[std::size_t(channel)], 8) << "channel " << channel;
    }
}

TEST(RendererMerge, ScalesToTheDensityAndStacksInTrackOrder)
{
    auto composition = Composition::make(Size(10.0, 15.0, 2.0));
    const platform::graphics::Color red {1, 0, 0, 1};
    const platform::graphics::Color blue {0, 0, 1, 1};
    auto bottom = std::make_shared<Track::Render>(solid(red, 10, 15), Size(10.0, 15.0, 1.0));
    auto top = std::make_shared<Track::Render>(solid(blue, 5, 15), Size(5.0, 15.0, 1.0));
    auto render = RendererRequest::merge(*composition, {bottom, top});
    ASSERT_TRUE(render);
    EXPECT_EQ(render->size().width, 20);
    EXPECT_EQ(render->size().height, 30);
    auto buffer = draw(*render);
    EXPECT_EQ(pixel(*buffer, 2, 15), (std::array {0, 0, 255, 255}));
    EXPECT_EQ(pixel(*buffer, 9, 29), (std::array {0, 0, 255, 255}));
    EXPECT_EQ(pixel(*buffer, 10, 0), (std::array {255, 0, 0, 255}));
    EXPECT_EQ(pixel(*buffer, 19, 29), (std::array {255, 0, 0, 255}));
    EXPECT_FALSE(RendererRequest::merge(*composition, {}));
}

TEST(RendererMerge, TheCropMovesThePictureToTheOrigin)
{
    auto composition = Composition::make(Size(10.0, 15.0, 2.0));
    auto t = studioTest::track(1);
    auto image = t->transform().image();
    image.crop = petrin::Rect::make(4, 0, 20, 30);
    t->transform().setImage(image);
    // Red on the 4 pixel columns the crop cuts off, blue from there on.
    auto picture = solid({0, 0, 1, 1}, 30, 30).composited(solid({1, 0, 0, 1}, 4, 30));
    std::vector<std::shared_ptr<Track::Render>> renders {std::make_shared<Track::Render>(picture, std::nullopt, t->transform())};
    auto render = RendererRequest::merge(*composition, renders);
    ASSERT_TRUE(render);
    EXPECT_EQ(render->image.extent(), platform::graphics::Rect::make(0, 0, 20, 30));
    auto buffer = draw(*render);
    for (int x : {0, 3, 19})
        EXPECT_EQ(pixel(*buffer, x, 10), (std::array {0, 0, 255, 255})) << x;
}

TEST(RendererRequestQueue, ASuccessTakesItselfAndEarlierRequestsOut)
{
    auto composition = compositionOf(5);
    auto a = RendererRequest::make(composition, 0, 0);
    auto b = RendererRequest::make(composition, 1, 0.1);
    auto c = RendererRequest::make(composition, 2, 0.2);
    auto queue = RendererRequestQueue::make(std::vector {a, b, c});
    std::vector<std::shared_ptr<Composition::Render>> sent;
    auto observation = queue->render().observeValues([&](const std::shared_ptr<Composition::Render>& render) { sent.push_back(render); });
    b->setStatus(Request::Status::processing);
    b->operate();
    b->setStatus(Request::Status::finished);
    ASSERT_TRUE(b->render());
    EXPECT_EQ(queue->requests(), std::vector {c});
    EXPECT_EQ(sent, std::vector {b->render()});

    c->cancel();
    EXPECT_TRUE(queue->isEmpty());
    EXPECT_EQ(sent.size(), 1u);
}

TEST(RendererRequestQueue, EndedAndRepeatedRequests)
{
    auto composition = compositionOf(5);
    auto queue = RendererRequestQueue::make();
    EXPECT_TRUE(queue->isEmpty());
    auto a = RendererRequest::make(composition, 0, 0);
    auto b = RendererRequest::make(composition, 1, 0.1);
    queue->add(a);
    queue->add(b);
    queue->add(a);
    EXPECT_EQ(queue->requests(), (std::vector {b, a}));

    std::vector<std::shared_ptr<Composition::Render>> sent;
    auto observation = queue->render().observeValues([&](const std::shared_ptr<Composition::Render>& render) { sent.push_back(render); });
    auto done = RendererRequest::make(composition, 2, 0.2, nullptr, Composition::Render::make(studioTest::picture(2, 2)));
    EXPECT_TRUE(done->isFinished());
    queue->add(done);
    EXPECT_TRUE(queue->isEmpty());
    EXPECT_EQ(sent, std::vector {done->render()});
}

}}
