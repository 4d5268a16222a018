#include "Vistrel/Interaction/Interaction.Manager.View.hpp"
#include "Vistrel/Interaction/Interaction.Manager.hpp"
#include "Vistrel/Interaction/Interaction.Renderer.Metal.hpp"
#include "Vistrel/Interaction/Interaction.Renderer.OpenGL.hpp"
#include "Vistrel/Interaction/VirtualTimers.hpp"

#include "Platform/Display/DisplayClock.hpp"
#include "Platform/Display/EventMonitor.hpp"
#include "Platform/Display/Screen.hpp"
#include "Platform/Graphics/GLContext.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/Xvfb.hpp"
#include "Support/XvfbInput.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace vistrel;
using platform::graphics::LayerItem;
using platform::graphics::LayerSnapshot;
using platform::graphics::Pixel;
using Kind = KeyboardInteraction::Kind;

std::shared_ptr<platform::media::PixelBuffer> pixels(const platform::graphics::CIImage& image)
{
    auto buffer = image.pixelBuffer();
    EXPECT_TRUE(buffer);
    return buffer;
}

// Two markers mid-animation and two labels, as the manager would publish them.
std::shared_ptr<const LayerSnapshot> busySnapshot(KeyboardView& labelA, KeyboardView& labelB)
{
    auto snapshot = std::make_shared<LayerSnapshot>();
    snapshot->size = {320, 180};
    snapshot->scale = 1;
    auto disc = [&](double x, double y, double side) {
        LayerItem item;
        item.kind = LayerItem::Kind::oval;
        item.rect = platform::graphics::Rect::make(x, y, side, side);
        item.red = 1;
        item.alpha = 0.8;
        snapshot->items.push_back(item);
    };
    disc(40, 100, 50);
    disc(200, 90, 30);
    auto label = [&](KeyboardView& view, double y) {
        auto size = view.intrinsicSize();
        LayerItem capsule;
        capsule.kind = LayerItem::Kind::roundedRectangle;
        capsule.rect = platform::graphics::Rect::make((320 - size.width) / 2, y, size.width, size.height);
        capsule.cornerRadius = size.height / 2;
        capsule.alpha = 0.8;
        snapshot->items.push_back(capsule);
        LayerItem text;
        text.kind = LayerItem::Kind::image;
        text.rect = capsule.rect;
        text.image = view.textImage(1);
        snapshot->items.push_back(text);
    };
    label(labelA, 52);
    label(labelB, 20);
    return snapshot;
}

// A red 32×32 square at (x, y) of a 64×64 overlay (y up).
std::shared_ptr<const LayerSnapshot> redSquare(double x, double y)
{
    auto snapshot = std::make_shared<LayerSnapshot>();
    snapshot->size = {64, 64};
    LayerItem square;
    square.kind = LayerItem::Kind::roundedRectangle;
    square.rect = platform::graphics::Rect::make(x, y, 32, 32);
    square.red = 1;
    snapshot->items.push_back(square);
    return snapshot;
}

class ManagerTest : public support::WidgetTest {
protected:
    void SetUp() override { platform::display::ScreenSource::setCurrent(nullptr); }
    std::shared_ptr<test::VirtualTimers> timers = std::make_shared<test::VirtualTimers>();
};

TEST_F(ManagerTest, BothRenderersDrawTheSameOverlay)
{
    InteractionView view({320, 180}, timers);
    view.addKeyboardInteraction({Kind::modifier, "\u2318"});
    view.addKeyboardInteraction({Kind::hotkey, "\u2318C"});
    timers->advance(0.6);
    view.addKeyboardInteraction({Kind::localized, "abc"});
    ASSERT_EQ(view.keyboardViews().size(), 2u);
    auto snapshot = busySnapshot(*view.keyboardViews()[0], *view.keyboardViews()[1]);
    auto source = [snapshot] { return snapshot; };
    MetalInteractionRenderer metal(source, {320.75, 180.5});
    OpenGLInteractionRenderer openGL(source, {320.75, 180.5});
    auto a = pixels(metal.render());
    auto b = pixels(openGL.render());
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->width(), 320);
    ASSERT_EQ(a->height(), 180);
    ASSERT_EQ(b->width(), 320);
    // Antialiased edges and glyph outlines may round differently; wherever the
    // raster image is uniform around a pixel, the two agree to 2 levels.
    auto uniform = [&](int x, int y) {
        auto p = platform::graphics::readPixel(*a, x, y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (!(platform::graphics::readPixel(*a, x + dx, y + dy) == p))
                    return false;
        return true;
    };
    int compared = 0, differing = 0, drawn = 0;
    for (int y = 1; y < 179; ++y) {
        for (int x = 1; x < 319; ++x) {
            auto p = platform::graphics::readPixel(*a, x, y);
            auto q = platform::graphics::readPixel(*b, x, y);
            drawn += p.alpha > 0;
            if (!uniform(x, y))
                continue;
            ++compared;
            if (std::abs(p.red - q.red) > 2 || std::abs(p.green - q.green) > 2 || std::abs(p.blue - q.blue) > 2
                || std::abs(p.alpha - q.alpha) > 2)
                ++differing;
        }
    }
    EXPECT_GT(drawn, 2000);
    EXPECT_GT(compared, 40000);
    EXPECT_EQ(differing, 0);
    auto centre = platform::graphics::readPixel(*a, 65, 180 - 125);
    EXPECT_NEAR(centre.red, 204, 2);
    EXPECT_NEAR(centre.alpha, 204, 2);
}

TEST_F(ManagerTest, ScaleAndEmptiness)
{
    auto manager = InteractionManager::make(std::nullopt, {64, 32}, 2.0, InteractionManager::Renderer::metal, timers);
    auto image = pixels(manager->render());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 128);
    EXPECT_EQ(image->height(), 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(platform::graphics::readPixel(*image, x, y).alpha, 0);
    auto plain = InteractionManager::make(petrin::Rect::make(0, 0, 64, 32), std::nullopt);
    EXPECT_EQ(pixels(plain->render())->width(), 64);
    EXPECT_EQ(InteractionManager::defaultRenderer, InteractionManager::Renderer::metal);
}

TEST_F(ManagerTest, RendersFromAWorkerWhileTheMainThreadChangesTheOverlay)
{
    auto manager = InteractionManager::make(std::nullopt, {200, 100}, 1.0, InteractionManager::Renderer::metal, timers);
    std::atomic<bool> done {false};
    std::atomic<int> inconsistent {0};
    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i) {
            auto snapshot = manager->snapshot();
            auto image = manager->render();
            // Every label is a capsule and its text, together.
            if (snapshot->items.size() % 2 != 0)
                ++inconsistent;
            if (!image.pixelBuffer())
                ++inconsistent;
        }
        done = true;
    });
    int round = 0;
    while (!done) {
        manager->view().addKeyboardInteraction({Kind::universal, "F" + std::to_string(round++ % 12 + 1)});
        manager->step();
        timers->advance(0.7);
        manager->step();
        support::EventLoop::processPending();
    }
    worker.join();
    EXPECT_EQ(inconsistent.load(), 0);
}

TEST_F(ManagerTest, GlobalClicksAndKeysReachTheOverlay)
{
    support::Xvfb::ensure();
    // The area: root (100, 100, 400, 300) on the 800-high screen.
    auto manager = InteractionManager::make(petrin::Point {100, 400}, {400, 300});
    auto token = platform::display::EventMonitor::addGlobalMonitor(
        platform::display::EventMasks::leftMouseDown | platform::display::EventMasks::keyboard,
        [&](const platform::display::Event& event) { manager->handle(event); });
    support::XvfbInput input;
    input.movePointer(300, 250);
    input.buttonPress(1);
    input.buttonRelease(1);
    // The disc around (200, 150) of the overlay (y up).
    auto discShows = [&] {
        auto image = manager->render().pixelBuffer();
        int red = 0, total = 0;
        for (int dy = -15; dy <= 15; ++dy) {
            for (int dx = -15; dx <= 15; ++dx) {
                auto p = platform::graphics::readPixel(*image, 200 + dx, 150 + dy);
                ++total;
                red += p.red >= 200 && std::abs(p.alpha - 204) <= 3;
            }
        }
        return red >= total * 8 / 10;
    };
    // How soon the marker shows is measured beside a reference in a benchmark, not here.
    ASSERT_TRUE(support::EventLoop::pumpUntil(discShows, std::chrono::seconds(60)));
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return manager->snapshot()->isEmpty(); }, std::chrono::seconds(60)))
        << "the marker is gone a second later";
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return manager->view().mouseViews().empty(); }, std::chrono::seconds(60)));

    input.chord({37, 54}); // Ctrl+C
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return manager->snapshot()->items.size() == 2; }, std::chrono::seconds(60)));
    auto capsule = manager->snapshot()->items.front().rect;
    EXPECT_NEAR(capsule.origin.x + capsule.size.width / 2, 200, 0.5) << "centred on the area";
    EXPECT_EQ(capsule.origin.y, 20);
    platform::display::EventMonitor::removeMonitor(token);
}

TEST_F(ManagerTest, AMarkerThatMovesLeavesNoTrace)
{
    // A disc that jumps across a 320×180 overlay, then goes: each image shows it
    // where it is now only, whether the pool hands back the same buffer or not.
    auto disc = [](double x, double y) {
        auto snapshot = std::make_shared<LayerSnapshot>();
        snapshot->size = {320, 180};
        LayerItem item;
        item.rect = platform::graphics::Rect::make(x, y, 40, 40);
        item.red = 1;
        item.alpha = 0.8;
        snapshot->items.push_back(item);
        return std::shared_ptr<const LayerSnapshot>(snapshot);
    };
    // Pixels drawn outside the disc whose centre is at (cx, cy), rows top down.
    auto strayPixels = [](const platform::media::PixelBuffer& image, std::optional<std::pair<int, int>> centre) {
        int stray = 0;
        for (int y = 0; y < 180; ++y) {
            for (int x = 0; x < 320; ++x) {
                bool near = centre && std::abs(x - centre->first) <= 21 && std::abs(y - centre->second) <= 21;
                stray += !near && platform::graphics::readPixel(image, x, y).alpha != 0;
            }
        }
        return stray;
    };
    std::shared_ptr<const LayerSnapshot> current = disc(20, 20);
    auto source = [&] { return current; };
    MetalInteractionRenderer metal(source, {320, 180});
    OpenGLInteractionRenderer openGL(source, {320, 180});
    for (InteractionRenderer* renderer : {static_cast<InteractionRenderer*>(&metal), static_cast<InteractionRenderer*>(&openGL)}) {
        SCOPED_TRACE(renderer == &metal ? "raster" : "OpenGL");
        current = disc(20, 20);
        {
            auto first = pixels(renderer->render());
            ASSERT_TRUE(first);
            EXPECT_EQ(platform::graphics::readPixel(*first, 40, 140).red, 204);
            EXPECT_EQ(strayPixels(*first, std::pair {40, 140}), 0);
        }
        // The first image is gone: its buffer comes back from the pool.
        current = disc(250, 110);
        auto second = pixels(renderer->render());
        ASSERT_TRUE(second);
        EXPECT_EQ(platform::graphics::readPixel(*second, 270, 50).red, 204);
        EXPECT_EQ(strayPixels(*second, std::pair {270, 50}), 0) << "nothing left where the disc was";

        // Held while the next is drawn: each keeps its own disc.
        current = disc(140, 60);
        auto third = pixels(renderer->render());
        ASSERT_TRUE(third);
        EXPECT_NE(second, third);
        EXPECT_EQ(strayPixels(*second, std::pair {270, 50}), 0);
        EXPECT_EQ(strayPixels(*third, std::pair {160, 100}), 0);
        second.reset();
        third.reset();

        current = std::make_shared<const LayerSnapshot>(LayerSnapshot {{320, 180}, 1, {}});
        // Held together, so that each comes in a buffer of its own, both drawn ones among them.
        std::vector<platform::graphics::CIImage> empties;
        for (int i = 0; i < 3; ++i) {
            empties.push_back(renderer->render());
            ASSERT_TRUE(empties.back().pixelBuffer());
            EXPECT_EQ(strayPixels(*empties.back().pixelBuffer(), std::nullopt), 0) << "an empty overlay is clear, " << i;
            EXPECT_TRUE(empties.back().layers().front().content && empties.back().layers().front().content->isEmpty());
        }
    }
}

TEST(OpenGLSupport, ErrorCodeTables)
{
    EXPECT_EQ(OpenGL::OGLError::make(0x0501)->kind(), OpenGL::OGLErrorKind::invalidValue);
    EXPECT_EQ(OpenGL::OGLError::make(0x0500)->kind(), OpenGL::OGLErrorKind::invalidEnum);
    EXPECT_EQ(OpenGL::OGLError::make(0x0502)->kind(), OpenGL::OGLErrorKind::invalidOperation);
    EXPECT_EQ(OpenGL::OGLError::make(0x0505)->kind(), OpenGL::OGLErrorKind::outOfMemory);
    EXPECT_EQ(OpenGL::OGLError::make(0x0506)->kind(), OpenGL::OGLErrorKind::unknown);
    EXPECT_FALSE(OpenGL::OGLError::make(0));
}

// The preferred format asks for alpha and multisampling, the fallback for neither,
// and each gives a context here.
TEST_F(ManagerTest, OpenGLPreferredAndFallbackPixelFormatsEachMakeAContext)
{
    EXPECT_EQ(OpenGL::preferredPixelFormat().alphaBufferSize(), 8);
    EXPECT_GT(OpenGL::preferredPixelFormat().samples(), 1);
    EXPECT_LE(OpenGL::fallbackPixelFormat().alphaBufferSize(), 0);
    EXPECT_LE(OpenGL::fallbackPixelFormat().samples(), 0);
    for (const auto& format : { OpenGL::preferredPixelFormat(), OpenGL::fallbackPixelFormat() }) {
        std::string failure;
        auto context = platform::graphics::GLContext::make(failure, format);
        ASSERT_TRUE(context) << failure;
        EXPECT_EQ(context->format().alphaBufferSize() > 0, format.alphaBufferSize() > 0);
    }
}

TEST_F(ManagerTest, OpenGLKeepsTheThreadsContextAndEachImageItsContent)
{
    std::string failure;
    auto other = platform::graphics::GLContext::make(failure);
    ASSERT_TRUE(other) << failure;
    ASSERT_TRUE(other->makeCurrent());

    std::shared_ptr<const LayerSnapshot> current = redSquare(0, 0);
    OpenGLInteractionRenderer renderer([&] { return current; }, {64, 64});
    auto first = pixels(renderer.render());
    EXPECT_EQ(platform::graphics::GLContext::current(), other.get()) << "the thread's context is current again";

    current = redSquare(32, 32);
    auto second = pixels(renderer.render());
    EXPECT_NE(first, second);
    EXPECT_EQ(platform::graphics::readPixel(*first, 10, 50).red, 255) << "bottom-left of the first";
    EXPECT_EQ(platform::graphics::readPixel(*first, 50, 10).alpha, 0);
    EXPECT_EQ(platform::graphics::readPixel(*second, 50, 10).red, 255) << "top-right of the second";
    EXPECT_EQ(platform::graphics::readPixel(*second, 10, 50).alpha, 0);
    other->release();
}

TEST_F(ManagerTest, OpenGLStaysOnItsRenderingThreadAndLetsGoWhenItEnds)
{
    std::shared_ptr<const LayerSnapshot> current = redSquare(0, 0);
    auto source = [&] { return current; };
    auto renderer = std::make_unique<OpenGLInteractionRenderer>(source, petrin::Size {64, 64});
    auto context = renderer->context().get();
    auto redAt = [](const platform::graphics::CIImage& image) {
        auto buffer = image.pixelBuffer();
        return buffer ? platform::graphics::readPixel(*buffer, 10, 50).red : -1;
    };

    // A rendering thread keeps the context between calls, and lets go of it when it ends.
    std::thread([&] {
        EXPECT_EQ(redAt(renderer->render()), 255);
        EXPECT_EQ(platform::graphics::GLContext::current(), context) << "kept for the next call";
        EXPECT_EQ(redAt(renderer->render()), 255);
    }).join();
    EXPECT_FALSE(context->isHeldElsewhere()) << "let go when its thread ended";

    // The main thread takes it and never keeps it.
    EXPECT_EQ(redAt(renderer->render()), 255);
    EXPECT_EQ(platform::graphics::GLContext::current(), nullptr);

    // Dropped on the main thread while a live thread keeps it: no wait, and that
    // thread lets go of it at its next use of a context.
    OpenGLInteractionRenderer other(source, {64, 64});
    std::promise<void> kept, dropped;
    std::thread worker([&] {
        EXPECT_EQ(redAt(renderer->render()), 255);
        kept.set_value();
        dropped.get_future().wait();
        EXPECT_EQ(redAt(other.render()), 255);
        EXPECT_EQ(platform::graphics::GLContext::current(), other.context().get());
    });
    kept.get_future().wait();
    EXPECT_TRUE(context->isHeldElsewhere());
    renderer.reset();
    dropped.set_value();
    worker.join();
    EXPECT_FALSE(other.context()->isHeldElsewhere());
}

// Only a guard against a hang: ends the process when not released in time, for a
// wait that nothing else could break.
class HangGuard {
public:
    explicit HangGuard(const char* what)
        : m_thread([this, what] {
            std::unique_lock lock(m_mutex);
            if (!m_released.wait_for(lock, std::chrono::seconds(60), [this] { return m_done; })) {
                std::fprintf(stderr, "Hung: %s\n", what);
                std::abort();
            }
        })
    {
    }
    ~HangGuard()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_released.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_done = false;
    std::thread m_thread;
};

// An OpenGL overlay made on a display clock's tick while the main thread stops that
// clock, which joins the clock's thread: making it never waits for the main thread.
TEST(OverlayX11Test, AnOpenGLOverlayIsMadeOnAClockTickWhileTheMainThreadStopsThatClock)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs Qt on xcb: run alone, as ctest does";
    platform::media::CVReturn status = 0;
    auto clock = platform::display::DisplayClock::make(std::nullopt, status);
    ASSERT_TRUE(clock) << status;
    std::shared_ptr<const LayerSnapshot> current = redSquare(0, 0);
    std::promise<void> entered;
    std::atomic<bool> first {true};
    std::unique_ptr<OpenGLInteractionRenderer> renderer;
    std::string failure;
    clock->setOutputHandler([&](const platform::display::DisplayTimeStamp&) {
        if (!first.exchange(false))
            return;
        entered.set_value();
        try {
            renderer = std::make_unique<OpenGLInteractionRenderer>([&] { return current; }, petrin::Size {64, 64});
        } catch (const sturdel::Error& error) {
            failure = error.description();
        }
    });
    {
        HangGuard guard("the main thread's stop of a clock whose tick makes an OpenGL overlay");
        ASSERT_EQ(clock->start(), 0);
        entered.get_future().wait();
        // The main thread waits for the tick without running its loop.
        clock->stop();
    }
    ASSERT_TRUE(renderer) << failure;
    auto image = renderer->render();
    ASSERT_TRUE(image.pixelBuffer());
    EXPECT_EQ(platform::graphics::readPixel(*image.pixelBuffer(), 10, 50).red, 255);
}

}}
