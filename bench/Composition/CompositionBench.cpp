// One recorded frame's own work at 1920×1080: the recipe composed from a captured
// area, an overlay with three click markers and the cursor, and rendered in one
// pass into a pooled 32ARGB buffer — beside a memcpy of the same bytes in the same
// run. The pictures come ready from a source (capture and overlay drawing are
// measured by their own benchmarks). Heap allocations per frame are counted once
// warm. Targets: ≤ 1.5× the memcpy; 0 allocations per frame.

#include "Platform/Display/Screen.hpp"
#include "Platform/Graphics/ColorSpace.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Graphics/LayerSnapshot.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PixelBufferPool.hpp"
#include "Platform/Media/PixelFormat.hpp"
#include "Support/CountedAllocations.hpp"
#include "Support/Measure.hpp"
#include "Support/WidgetApplication.hpp"
#include "Vistrel/Captor/Captor.Screen.hpp"
#include "Vistrel/Interaction/Interaction.Renderer.Metal.hpp"
#include "Vistrel/Screen/Screen.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using namespace vistrel;
using platform::graphics::CIImage;

constexpr int width = 1920;
constexpr int height = 1080;


std::shared_ptr<platform::media::PixelBuffer> filled(int w, int h, std::uint32_t (*colour)(int, int))
{
    std::shared_ptr<platform::media::PixelBuffer> buffer;
    platform::media::PixelBuffer::create(w, h, platform::media::kCVPixelFormatType_32BGRA, nullptr, buffer);
    buffer->lockBaseAddress(0);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(buffer->baseAddress())
            + std::size_t(y) * buffer->bytesPerRow());
        for (int x = 0; x < w; ++x)
            row[x] = colour(x, y);
    }
    buffer->unlockBaseAddress(0);
    return buffer;
}

std::shared_ptr<const platform::graphics::ColorSpace> sRGB()
{
    return platform::graphics::ColorSpace::createWithName(platform::graphics::kCGColorSpaceSRGB);
}

// The pictures of one frame, made once: a screen-like capture, the overlay's render
// with three markers, and a 32×32 cursor.
class ReadySource final : public ScreenCaptorSource {
public:
    ReadySource()
    {
        m_area = CIImage::withImage(platform::graphics::Image::make(filled(width, height, [](int x, int y) {
            return 0xff000000u | ((x / 24 + y / 24) % 2 ? 0xf0f0f0u : 0x203040u);
        }), sRGB()));
        auto snapshot = std::make_shared<platform::graphics::LayerSnapshot>();
        snapshot->size = {width, height};
        for (auto [x, y, side] : {std::tuple {300.0, 700.0, 50.0}, {900.0, 500.0, 40.0}, {1500.0, 300.0, 30.0}}) {
            platform::graphics::LayerItem item;
            item.rect = platform::graphics::Rect::make(x, y, side, side);
            item.red = 1;
            item.alpha = 0.8;
            snapshot->items.push_back(item);
        }
        MetalInteractionRenderer renderer([snapshot] { return snapshot; }, {width, height});
        m_overlay = renderer.render();
        m_snapshot = snapshot;
        auto arrow = CIImage::withImage(platform::graphics::Image::make(filled(32, 32, [](int x, int y) {
            return x <= y ? 0xff000000u : 0u;
        }), sRGB()));
        m_cursor = filling(arrow, petrin::Rect::make(640, 400, 32, 32));
    }

    std::shared_ptr<InteractionManager> interactionManager() const override { return nullptr; }
    void setInteractionManager(std::shared_ptr<InteractionManager>) override { }
    using ScreenCaptorSource::area;
    std::optional<Image> area(std::optional<petrin::Rect>, std::optional<WindowId>, std::optional<std::uint32_t>,
        std::optional<std::uint32_t>) override
    {
        return m_area;
    }
    std::optional<Image> area(std::optional<petrin::Rect>, const std::vector<WindowId>&, std::optional<std::uint32_t>) override
    {
        return m_area;
    }
    std::optional<Image> cursor(std::optional<petrin::Rect>) override { return m_cursor; }
    std::optional<Image> interaction() override
    {
        // As the default source hands it over: cut to what it shows.
        return withOverlay ? std::optional<Image>(overlayContent(m_overlay, *m_snapshot)) : std::nullopt;
    }

    bool withOverlay = true;

private:
    CIImage m_area, m_overlay, m_cursor;
    std::shared_ptr<const platform::graphics::LayerSnapshot> m_snapshot;
};

}

int main()
{
    support::WidgetApplication::application();
    platform::display::ScreenSource::setCurrent(
        platform::display::FakeScreenSource::make({{"main", platform::graphics::Rect::make(0, 0, width, height), 1.0, 60.0, true}}));
    std::printf("Load average before: %s\n", bench::loadAverage().c_str());

    ReadySource source;
    auto selection = ScreenSelection::withFrame(petrin::Rect::make(0, 0, width, height), Screen::main());
    auto sRGB = platform::graphics::ColorSpace::createWithName(platform::graphics::kCGColorSpaceSRGB);
    auto context = platform::graphics::ImageContext::make({sRGB, sRGB});
    platform::media::Dictionary attributes {{platform::media::kCVPixelBufferWidthKey, width},
        {platform::media::kCVPixelBufferHeightKey, height},
        {platform::media::kCVPixelBufferPixelFormatTypeKey, platform::media::kCVPixelFormatType_32ARGB}};
    std::shared_ptr<platform::media::PixelBufferPool> pool;
    if (platform::media::PixelBufferPool::create(nullptr, &attributes, pool) != platform::media::kCVReturnSuccess)
        return 1;
    const auto capture = ScreenCaptorCapture::defaultCapture();

    auto frame = [&] {
        auto recipe = composeFrame(selection, selection, capture, source);
        std::shared_ptr<platform::media::PixelBuffer> buffer;
        pool->createPixelBuffer(buffer);
        renderFrame(*context, recipe, *buffer);
    };
    bench::FrameCopy copy(std::size_t(width) * height * 4);
    for (int i = 0; i < 5; ++i)
        frame();

    auto measure = [&](const char* name) {
        constexpr int rounds = 200;
        auto r = bench::sideBySide(rounds, frame, copy, &bench::allocationCount);
        std::printf("\n1920×1080 %s, µs per frame (mean of %d)\n", name, rounds);
        std::printf("  compose + render into a pooled 32ARGB buffer   %8.0f\n", r.measuredMicroseconds);
        std::printf("  memcpy of the same 8.3 MB                      %8.0f\n", r.referenceMicroseconds);
        std::printf("  ratio                                          %8.2f×   ≤ 1.5×: %s\n",
            r.measuredMicroseconds / r.referenceMicroseconds,
            r.measuredMicroseconds <= 1.5 * r.referenceMicroseconds ? "met" : "NOT met");
        std::printf("  heap allocations per frame                     %8.1f   0: %s\n", r.allocations,
            r.allocations == 0 ? "met" : "NOT met");
    };
    measure("with 3 markers and the cursor");
    // What the overlay's blend costs.
    source.withOverlay = false;
    measure("with the cursor only (for comparison)");
    std::printf("Load average after: %s\n", bench::loadAverage().c_str());
    return 0;
}
