// The frame path's costs: a warm pool's take plus sample-buffer wrap (timed and
// counted in heap allocations), and rendering a 1920×1080 recipe into a buffer,
// each beside its reference in the same run with the ratio printed.

#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Media/PixelBufferPool.hpp"
#include "Platform/Media/SampleBuffer.hpp"

#include "Support/Run.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {
std::atomic<std::size_t> allocationCount {0};
}

// Every heap allocation of the process is counted.
void* operator new(std::size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* pointer = std::malloc(size ? size : 1))
        return pointer;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    void* pointer = nullptr;
    if (posix_memalign(&pointer, std::max(std::size_t(alignment), sizeof(void*)), size ? size : 1) == 0)
        return pointer;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try {
        return operator new(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* pointer) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { std::free(pointer); }

namespace {

using namespace platform::media;
using namespace platform::graphics;

constexpr int width = 1920;
constexpr int height = 1080;

std::shared_ptr<PixelBufferPool> makePool()
{
    Dictionary attributes {{kCVPixelBufferWidthKey, width}, {kCVPixelBufferHeightKey, height}};
    std::shared_ptr<PixelBufferPool> pool;
    if (PixelBufferPool::create(nullptr, &attributes, pool) != kCVReturnSuccess)
        std::abort();
    return pool;
}

void takeAndWrap(PixelBufferPool& pool, std::int64_t frame)
{
    std::shared_ptr<PixelBuffer> buffer;
    pool.createPixelBuffer(buffer);
    FormatDescription description;
    FormatDescription::createForImageBuffer(buffer.get(), description);
    std::shared_ptr<SampleBuffer> sample;
    SampleBuffer::createReadyWithImageBuffer(buffer, description,
        {MediaTime::invalidTime(), MediaTime::make(frame, 60), MediaTime::invalidTime()}, sample);
    benchmark::DoNotOptimize(sample.get());
}

void BM_WarmPoolTakeAndWrap(benchmark::State& state)
{
    auto pool = makePool();
    takeAndWrap(*pool, 0);
    std::int64_t frame = 1;
    auto before = allocationCount.load();
    for (auto _ : state)
        takeAndWrap(*pool, frame++);
    auto allocations = allocationCount.load() - before;
    state.counters["allocations_per_frame"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_WarmPoolTakeAndWrap);

// Reference: a fresh buffer per frame, as without a pool.
void BM_FreshBufferAndWrap(benchmark::State& state)
{
    std::int64_t frame = 0;
    for (auto _ : state) {
        std::shared_ptr<PixelBuffer> buffer;
        PixelBuffer::create(width, height, kCVPixelFormatType_32BGRA, nullptr, buffer);
        benchmark::DoNotOptimize(buffer->baseAddress());
        benchmark::DoNotOptimize(frame++);
    }
}
BENCHMARK(BM_FreshBufferAndWrap);

std::shared_ptr<PixelBuffer> filled(FourCharCode format)
{
    std::shared_ptr<PixelBuffer> buffer;
    if (PixelBuffer::create(width, height, format, nullptr, buffer) != kCVReturnSuccess)
        std::abort();
    auto* bytes = static_cast<std::uint8_t*>(buffer->baseAddress());
    for (std::size_t i = 0; i < buffer->dataSize(); ++i)
        bytes[i] = std::uint8_t(i * 7);
    return buffer;
}

// Mean seconds of a plain memcpy of one frame's bytes, measured the same way as
// the renders it is compared with (mean over a run, same buffer sizes).
double memcpySeconds()
{
    auto source = filled(kCVPixelFormatType_32ARGB);
    auto destination = filled(kCVPixelFormatType_32ARGB);
    constexpr int runs = 200;
    auto start = std::chrono::steady_clock::now();
    for (int run = 0; run < runs; ++run) {
        std::memcpy(destination->baseAddress(), source->baseAddress(), source->dataSize());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

void BM_Memcpy(benchmark::State& state)
{
    auto source = filled(kCVPixelFormatType_32ARGB);
    auto destination = filled(kCVPixelFormatType_32ARGB);
    for (auto _ : state) {
        std::memcpy(destination->baseAddress(), source->baseAddress(), source->dataSize());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source->dataSize()));
}
BENCHMARK(BM_Memcpy);

void renderBeside(benchmark::State& state, FourCharCode from, FourCharCode to, const AffineTransform& transform, bool highQuality)
{
    auto context = ImageContext::make();
    auto source = filled(from);
    auto destination = filled(to);
    auto recipe = CIImage::withPixelBuffer(source).transformed(transform, highQuality);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        context->render(recipe, *destination);
        benchmark::ClobberMemory();
    }
    double perFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    state.counters["ratio_to_memcpy"] = perFrame / memcpySeconds();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source->dataSize()));
}

void BM_RenderSameOrder(benchmark::State& state)
{
    renderBeside(state, kCVPixelFormatType_32ARGB, kCVPixelFormatType_32ARGB, {}, false);
}
BENCHMARK(BM_RenderSameOrder);

void BM_RenderArgbToBgra(benchmark::State& state)
{
    renderBeside(state, kCVPixelFormatType_32ARGB, kCVPixelFormatType_32BGRA, {}, false);
}
BENCHMARK(BM_RenderArgbToBgra);

void BM_RenderArgbToRgba(benchmark::State& state)
{
    renderBeside(state, kCVPixelFormatType_32ARGB, kCVPixelFormatType_32RGBA, {}, false);
}
BENCHMARK(BM_RenderArgbToRgba);

void BM_RenderTranslatedBgraToArgb(benchmark::State& state)
{
    renderBeside(state, kCVPixelFormatType_32BGRA, kCVPixelFormatType_32ARGB, AffineTransform::translation(10, 10), false);
}
BENCHMARK(BM_RenderTranslatedBgraToArgb);

void BM_RenderScaledBilinear(benchmark::State& state)
{
    renderBeside(state, kCVPixelFormatType_32BGRA, kCVPixelFormatType_32BGRA, AffineTransform::scale(1.5, 1.5), false);
}
BENCHMARK(BM_RenderScaledBilinear);

void BM_RenderHalvedHighQuality(benchmark::State& state)
{
    renderBeside(state, kCVPixelFormatType_32BGRA, kCVPixelFormatType_32BGRA, AffineTransform::scale(0.5, 0.5), true);
}
BENCHMARK(BM_RenderHalvedHighQuality);

}

int main(int argc, char** argv)
{
    return bench::benchmarkMain(argc, argv);
}
