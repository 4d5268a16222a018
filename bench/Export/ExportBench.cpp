// The export filter's cost per frame: 300 frames of 2560×1440 32ARGB (a 2× recording)
// through the filter with fit 1280×720 and the watermark on, beside libswscale's
// area filter of the same frames into 1280×720 buffers from one pool, alternately in
// one run so both sides see the same load. Targets: at most 1.5× the reference's
// time; no heap allocation per frame once warm (operator new counted); an untouched
// frame under 1 µs.

#include "Support/CountedAllocations.hpp"
#include "Support/Measure.hpp"

#include "Internal/Extension/PixelBuffer.hpp"
#include "Internal/Extension/SampleBuffer.hpp"
#include "Platform/Media/Attributes.hpp"
#include "Platform/Media/PixelBufferPool.hpp"
#include "Tavro/Accessory/Accessory.Image.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Media/Media.Task.Export.Filter.hpp"

#include <cstdio>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

using platform::media::PixelBuffer;

constexpr int sourceWidth = 2560;
constexpr int sourceHeight = 1440;
constexpr int frames = 300;

std::shared_ptr<platform::media::SampleBuffer> frame(int index)
{
    auto buffer = internal::CVBuffer::create(sourceWidth, sourceHeight, platform::media::kCVPixelFormatType_32ARGB);
    auto* base = static_cast<std::uint8_t*>(buffer->baseAddress());
    for (int y = 0; y < sourceHeight; ++y)
        for (int x = 0; x < sourceWidth; ++x) {
            std::uint8_t* pixel = base + std::size_t(y) * buffer->bytesPerRow() + std::size_t(x) * 4;
            pixel[0] = 255;
            pixel[1] = std::uint8_t(x + index);
            pixel[2] = std::uint8_t(y);
            pixel[3] = std::uint8_t((x + y) / 2);
        }
    return internal::CMSampleBuffer::create(buffer, index / 30.0);
}

template<typename T>
void keep(const T& value)
{
    asm volatile("" : : "g"(&value) : "memory");
}

}

int main()
{
    tavro::registerResources();
    std::vector<std::shared_ptr<platform::media::SampleBuffer>> ring;
    for (int index = 0; index < 4; ++index)
        ring.push_back(frame(index));

    persist::Setting::Resize size;
    size.mode = persist::Setting::Resize::Mode::fit;
    size.width = 1280;
    size.height = 720;
    tavro::exportFilter::Filter filter(*ring.front(), size, 2.0, tavro::construct(tavro::Image::UI::watermark));

    platform::media::Dictionary const attributes {
        { platform::media::kCVPixelBufferWidthKey, 1280 },
        { platform::media::kCVPixelBufferHeightKey, 720 },
        { platform::media::kCVPixelBufferPixelFormatTypeKey, platform::media::kCVPixelFormatType_32ARGB },
    };
    auto pool = internal::CVPixelBufferPool::create(std::nullopt, attributes);
    SwsContext* scaler = sws_getContext(sourceWidth, sourceHeight, AV_PIX_FMT_ARGB, 1280, 720, AV_PIX_FMT_ARGB, SWS_AREA, nullptr, nullptr, nullptr);

    int filtered = 0, referenced = 0;
    auto const result = bench::sideBySide(
        frames,
        [&] {
            auto out = filter.process(ring[std::size_t(filtered++) % ring.size()]);
            keep(out);
        },
        [&] {
            auto const& source = *ring[std::size_t(referenced++) % ring.size()]->imageBuffer();
            auto out = internal::CVPixelBufferPool::pixelBuffer(*pool);
            const std::uint8_t* sourcePlanes[4] = { static_cast<const std::uint8_t*>(source.baseAddress()) };
            int const sourceStrides[4] = { int(source.bytesPerRow()) };
            std::uint8_t* planes[4] = { static_cast<std::uint8_t*>(out->baseAddress()) };
            int const strides[4] = { int(out->bytesPerRow()) };
            sws_scale(scaler, sourcePlanes, sourceStrides, 0, sourceHeight, planes, strides);
            keep(out);
        },
        &bench::allocationCount);
    sws_freeContext(scaler);

    // A frame that needs nothing: a movie pass without the watermark.
    tavro::exportFilter::Filter untouched(*ring.front(), std::nullopt, std::nullopt, std::nullopt);
    constexpr int calls = 1'000'000;
    auto const start = std::chrono::steady_clock::now();
    for (int index = 0; index < calls; ++index) {
        auto out = untouched.process(ring[std::size_t(index) & 3]);
        keep(out);
    }
    double const untouchedMicroseconds
        = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / calls;

    double const ratio = result.measuredMicroseconds / result.referenceMicroseconds;
    std::printf("load average: %s\n", bench::loadAverage().c_str());
    std::printf("filter (fit 1280x720, watermark):   %9.1f us/frame, %.2f heap allocations/frame\n", result.measuredMicroseconds,
        result.allocations);
    std::printf("sws_scale SWS_AREA into a pool:     %9.1f us/frame\n", result.referenceMicroseconds);
    std::printf("ratio %.2f (target <= 1.5): %s\n", ratio, ratio <= 1.5 ? "met" : "NOT met");
    std::printf("allocations per frame (target 0): %s\n", result.allocations == 0 ? "met" : "NOT met");
    std::printf("untouched frame: %.4f us (target < 1): %s\n", untouchedMicroseconds, untouchedMicroseconds < 1 ? "met" : "NOT met");
    return 0;
}
