#include "Media/Writer/Writer.GIF.Dither.hpp"

#include "Avwrap/Decoder.hpp"
#include "Avwrap/FilterGraph.hpp"
#include "Avwrap/InputFormat.hpp"
#include "Avwrap/Packet.hpp"
#include "Avwrap/Frame.hpp"
#include "Avwrap/Result.hpp"
#include "Avwrap/VideoBufferSinkFilter.hpp"
#include "Avwrap/VideoBufferSourceFilter.hpp"
#include "Platform/Foundation/StageClock.hpp"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <bit>
#include <iterator>
#include <cstring>
#include <stdexcept>

namespace media {

namespace {

// Colours asked of paletteuse at once: the frame it dithers without dithering.
constexpr int questionWidth = 128;
constexpr int questionHeight = 64;
// Pixels to map again below which the calling thread maps them alone.
constexpr std::size_t inlinePixels = 1 << 16;

void check(int result)
{
    avwrap::handle(result, false, false, std::nullopt);
}

// paletteuse's 8×8 Bayer matrix entry for position `p` ((y & 7) << 3 | (x & 7)).
int ditherValue(int p)
{
    const int q = p ^ (p >> 3);
    return (p & 4) >> 2 | (q & 4) >> 1 | (p & 2) << 1 | (q & 2) << 2 | (p & 1) << 4 | (q & 1) << 5;
}

// Of a word loaded from memory: the index of the first (last) byte that is not zero.
std::size_t lowestByte(std::uint64_t word)
{
    if constexpr (std::endian::native == std::endian::little)
        return std::size_t(std::countr_zero(word) / 8);
    else
        return std::size_t(std::countl_zero(word) / 8);
}

std::size_t highestByte(std::uint64_t word)
{
    if constexpr (std::endian::native == std::endian::little)
        return std::size_t(7 - std::countl_zero(word) / 8);
    else
        return std::size_t(7 - std::countr_zero(word) / 8);
}

// The offset of the first byte where `a` and `b` differ; they differ somewhere
// in their `size` bytes. Eight bytes a step, as a byte loop is several times slower.
std::size_t firstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t size)
{
    std::size_t offset = 0;
    for (; offset + 8 <= size; offset += 8) {
        std::uint64_t left = 0;
        std::uint64_t right = 0;
        std::memcpy(&left, a + offset, 8);
        std::memcpy(&right, b + offset, 8);
        if (left != right)
            return offset + lowestByte(left ^ right);
    }
    while (offset < size && a[offset] == b[offset])
        ++offset;
    return offset;
}

// The offset of the last byte where `a` and `b` differ; they differ somewhere.
std::size_t lastDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t size)
{
    std::size_t end = size;
    for (; end >= 8; end -= 8) {
        std::uint64_t left = 0;
        std::uint64_t right = 0;
        std::memcpy(&left, a + end - 8, 8);
        std::memcpy(&right, b + end - 8, 8);
        if (left != right)
            return end - 8 + highestByte(left ^ right);
    }
    while (end > 0 && a[end - 1] == b[end - 1])
        --end;
    return end - 1;
}

std::uint8_t clip(int value)
{
    return std::uint8_t(std::clamp(value, 0, 255));
}

// Byte offsets of red, green, blue and alpha in an 8-bit packed RGB pixel.
struct Layout {
    int red;
    int green;
    int blue;
    int alpha;
    int step;
};

std::optional<Layout> layout(avwrap::PixelFormat format)
{
    switch (AVPixelFormat(format.rawValue)) {
    case AV_PIX_FMT_RGB24:
        return Layout {0, 1, 2, -1, 3};
    case AV_PIX_FMT_BGR24:
        return Layout {2, 1, 0, -1, 3};
    case AV_PIX_FMT_ARGB:
        return Layout {1, 2, 3, 0, 4};
    case AV_PIX_FMT_RGBA:
        return Layout {0, 1, 2, 3, 4};
    case AV_PIX_FMT_ABGR:
        return Layout {3, 2, 1, 0, 4};
    case AV_PIX_FMT_BGRA:
        return Layout {2, 1, 0, 3, 4};
    default:
        return std::nullopt;
    }
}

}

BandedPaletteUse::Palette BandedPaletteUse::readPalette(const std::filesystem::path& path)
{
    auto format = avwrap::InputFormat::make(path.string());
    std::shared_ptr<avwrap::InputFormatStream> stream;
    for (const auto& candidate : format->streams()) {
        if (candidate->pointer()->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            stream = candidate;
            break;
        }
    }
    if (!stream)
        throw std::invalid_argument("the palette image has no picture");
    auto decoder = avwrap::Decoder::make(*stream);
    decoder->setTimeBase(stream->timeBase());
    decoder->open();
    BandedPaletteUse::Palette still {decoder->width(), decoder->height(), decoder->pixelFormat(), decoder->timeBase(), nullptr};
    bool flushed = false;
    for (;;) {
        auto received = decoder->receive();
        if (received.isSuccess()) {
            // The decoder uses its frame objects again: keep the data in one of our own.
            still.frame = avwrap::Frame::make();
            avwrap::handle(av_frame_ref(still.frame->pointer(), received.value()->pointer()), false, false, std::nullopt);
            return still;
        }
        received.rethrowIfError();
        if (received.isEof() || flushed)
            throw std::invalid_argument("the palette image has no picture");
        auto packet = format->read();
        if (packet.isEof()) {
            decoder->flush().rethrowIfError();
            flushed = true;
            continue;
        }
        packet.rethrowIfError();
        if (packet.isSuccess() && packet.value()->stream() == stream->index())
            decoder->send(packet.value()).rethrowIfError();
    }
}

bool BandedPaletteUse::takes(avwrap::PixelFormat format)
{
    return layout(format).has_value();
}

std::shared_ptr<BandedPaletteUse> BandedPaletteUse::make(int width, int height, avwrap::PixelFormat format, const Palette& palette,
    std::optional<int> bayerScale, std::size_t bandCount)
{
    const auto pixel = layout(format);
    if (!pixel)
        throw std::invalid_argument("the banded palette filter takes 8-bit packed RGB only");
    if (width <= 0 || height <= 0 || !palette.frame)
        throw std::invalid_argument("the banded palette filter needs a size and a palette");
    if (bayerScale && (*bayerScale < 0 || *bayerScale > 5))
        throw std::invalid_argument("Bayer scale out of range");

    std::shared_ptr<BandedPaletteUse> filter(new BandedPaletteUse());
    filter->m_width = width;
    filter->m_height = height;
    filter->m_red = pixel->red;
    filter->m_green = pixel->green;
    filter->m_blue = pixel->blue;
    filter->m_alpha = pixel->alpha;
    filter->m_step = pixel->step;
    if (bayerScale) {
        // As paletteuse scales it, less luma shift for a larger scale.
        const int delta = 1 << (5 - *bayerScale);
        for (int index = 0; index < 64; ++index)
            filter->m_dither[index] = (ditherValue(index) >> *bayerScale) - delta;
    }

    // Bands of whole 8-row periods of the matrix, so every band sees it as the whole frame does.
    const int periods = (height + 7) / 8;
    const int threads = std::clamp(int(std::min<std::size_t>(bandCount, std::size_t(periods))), 1, periods);
    const int count = threads == 1 ? 1 : std::min(periods, threads * 4);
    const int rows = (periods + count - 1) / count * 8;
    for (int top = 0; top < height; top += rows) {
        auto band = std::make_unique<Band>();
        band->top = top;
        band->bottom = std::min(top + rows, height);
        band->first.resize(std::size_t(band->bottom - top));
        band->last.resize(std::size_t(band->bottom - top));
        filter->m_bands.push_back(std::move(band));
    }
    filter->m_pageIndex.resize(std::size_t(1) << (24 - pageBits));
    // Page 0 stays empty: the page of every colour not met yet.
    filter->m_pageBlocks.push_back(std::make_unique<Page[]>(std::size_t(1) << blockBits));
    filter->m_pageCount = 1;

    auto& graph = filter->m_graph;
    graph = avwrap::FilterGraph::make();
    graph->pointer()->nb_threads = 1;
    filter->m_source = avwrap::VideoBufferSourceFilter::make(graph, "in", questionWidth, questionHeight,
        avwrap::avwrapped(AV_PIX_FMT_BGRA), avwrap::Rational(1, 1));
    auto paletteSource = avwrap::VideoBufferSourceFilter::make(graph, "palette", palette.width, palette.height, palette.format, palette.timeBase);
    filter->m_sink = avwrap::VideoBufferSinkFilter::make(graph, "out");
    graph->parse("[in][palette] paletteuse=dither=none:diff_mode=none", {{"in", filter->m_source}, {"palette", paletteSource}},
        {{"out", filter->m_sink}});
    graph->configure();
    paletteSource->push(palette.frame).rethrowIfError();
    paletteSource->push(nullptr).rethrowIfError();
    filter->m_question = avwrap::Frame::make();
    filter->m_question->setWidth(questionWidth);
    filter->m_question->setHeight(questionHeight);
    filter->m_question->setPixelFormat(avwrap::avwrapped(AV_PIX_FMT_BGRA));
    filter->m_question->buffer(0);
    // The palette the output frames carry comes with the first answer.
    filter->m_asked.push_back(0xff000000);
    filter->m_answers.resize(1);
    filter->resolve(0, 1);
    filter->m_asked.clear();

    filter->m_stride = (width + 63) & ~63;
    filter->m_pool = av_buffer_pool_init(std::size_t(filter->m_stride) * std::size_t(height) + AVPALETTE_SIZE, av_buffer_alloc);
    if (!filter->m_pool)
        check(AVERROR(ENOMEM));
    filter->m_output = avwrap::Frame::make();
    filter->m_previousInput = avwrap::Frame::make();
    filter->m_previousOutput = avwrap::Frame::make();
    for (int index = 1; index < threads; ++index) {
        filter->m_threads.emplace_back([filter = filter.get()] {
            pthread_setname_np(pthread_self(), "PaletteBand");
            filter->work();
        });
    }
    return filter;
}

BandedPaletteUse::~BandedPaletteUse()
{
    {
        std::lock_guard guard(m_mutex);
        m_stopping = true;
    }
    m_started.notify_all();
    for (auto& thread : m_threads)
        thread.join();
    // Freed once the last picture handed on comes back.
    av_buffer_pool_uninit(&m_pool);
    // paletteuse's end writes every entry of its 16 MiB colour cache, bringing all of
    // its pages back: the export's memory freed so far goes back to the system first.
    ::malloc_trim(0);
    m_sink.reset();
    m_source.reset();
    m_graph.reset();
}

void BandedPaletteUse::work()
{
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock guard(m_mutex);
            m_started.wait(guard, [&] { return m_stopping || m_round != seen; });
            if (m_stopping)
                return;
            seen = m_round;
        }
        mapBands(seen);
    }
}

void BandedPaletteUse::mapBands(std::uint64_t round)
{
    const std::uint64_t tag = (round & 0xffffffff) << 32;
    for (;;) {
        std::uint64_t claim = m_claim.load();
        do {
            // Another round, or none left: a band is only taken in its own round.
            if ((claim & ~std::uint64_t(0xffffffff)) != tag || (claim & 0xffffffff) >= m_bands.size())
                return;
        } while (!m_claim.compare_exchange_weak(claim, claim + 1));
        std::exception_ptr failure;
        try {
            runBand(std::size_t(claim & 0xffffffff));
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard guard(m_mutex);
        if (failure && !m_failure)
            m_failure = failure;
        if (++m_doneCount == m_bands.size())
            m_done.notify_all();
    }
}

void BandedPaletteUse::runBand(std::size_t index)
{
    // The round's frames, phase and pages were set before it started, under the
    // lock this thread took since; nothing writes them until every band is done.
    if (m_phase == Phase::map)
        mapBand(*m_bands[index]);
    else
        mapBandAgain(*m_bands[index]);
}

void BandedPaletteUse::mapBand(Band& band)
{
    band.colors.clear();
    band.translucent.clear();
    band.againPixels = 0;
    std::fill(std::begin(band.recent), std::end(band.recent), 0);
    const AVFrame* input = m_input;
    const AVFrame* previousInput = m_previousInput->pointer()->data[0] ? m_previousInput->pointer() : nullptr;
    const AVFrame* previousCanvas = m_previousOutput->pointer();
    AVFrame* output = m_canvas;
    const std::size_t rowBytes = std::size_t(m_width) * std::size_t(m_step);
    for (int y = band.top; y < band.bottom; ++y) {
        const std::uint8_t* source = input->data[0] + std::ptrdiff_t(y) * input->linesize[0];
        std::uint8_t* target = output->data[0] + std::ptrdiff_t(y) * output->linesize[0];
        int first = 0;
        int last = m_width - 1;
        band.first[std::size_t(y - band.top)] = -1;
        if (previousInput) {
            // Only the pixels that changed since the last frame: the others map as
            // they did then (as paletteuse's own difference modes find too).
            const std::uint8_t* before = previousInput->data[0] + std::ptrdiff_t(y) * previousInput->linesize[0];
            const std::uint8_t* previousOutput = previousCanvas->data[0] + std::ptrdiff_t(y) * previousCanvas->linesize[0];
            // Most rows of a screen stay as they were: one library compare says so.
            if (std::memcmp(source, before, rowBytes) == 0) {
                std::memcpy(target, previousOutput, std::size_t(m_width));
                continue;
            }
            first = int(firstDifference(source, before, rowBytes) / std::size_t(m_step));
            last = int(lastDifference(source, before, rowBytes) / std::size_t(m_step));
            std::memcpy(target, previousOutput, std::size_t(first));
            std::memcpy(target + last + 1, previousOutput + last + 1, std::size_t(m_width - last - 1));
        }
        bool missed = false;
        const int* dither = m_dither + ((y & 7) << 3);
        source += std::ptrdiff_t(first) * m_step;
        for (int x = first; x <= last; ++x, source += m_step) {
            const int shift = dither[x & 7];
            const std::uint32_t rgb = std::uint32_t(clip(source[m_red] + shift)) << 16 | std::uint32_t(clip(source[m_green] + shift)) << 8
                | clip(source[m_blue] + shift);
            const std::uint32_t alpha = m_alpha < 0 ? 255 : source[m_alpha];
            if (alpha != 255) {
                band.translucent.push_back({std::uint32_t(y), std::uint32_t(x), alpha << 24 | rgb});
                continue;
            }
            if (const Page& known = page(rgb); known.has(rgb)) {
                target[x] = known.entry(rgb);
                continue;
            }
            missed = true;
            // Tagged, so that black is told from an empty slot.
            auto& slot = band.recent[(rgb * 2654435761u) >> 24];
            if (slot != (rgb | 0x1000000)) {
                slot = rgb | 0x1000000;
                band.colors.push_back(rgb);
            }
        }
        if (missed) {
            band.first[std::size_t(y - band.top)] = first;
            band.last[std::size_t(y - band.top)] = last;
            band.againPixels += std::size_t(last - first + 1);
        }
    }
}

void BandedPaletteUse::mapBandAgain(Band& band)
{
    AVFrame* output = m_canvas;
    for (int y = band.top; y < band.bottom; ++y) {
        const int first = band.first[std::size_t(y - band.top)];
        if (first < 0)
            continue;
        const int last = band.last[std::size_t(y - band.top)];
        const std::uint8_t* source = m_input->data[0] + std::ptrdiff_t(y) * m_input->linesize[0] + std::ptrdiff_t(first) * m_step;
        std::uint8_t* target = output->data[0] + std::ptrdiff_t(y) * output->linesize[0];
        const int* dither = m_dither + ((y & 7) << 3);
        for (int x = first; x <= last; ++x, source += m_step) {
            // Translucent pixels were written with their answers.
            if (m_alpha >= 0 && source[m_alpha] != 255)
                continue;
            const int shift = dither[x & 7];
            const std::uint32_t rgb = std::uint32_t(clip(source[m_red] + shift)) << 16 | std::uint32_t(clip(source[m_green] + shift)) << 8
                | clip(source[m_blue] + shift);
            const Page& known = page(rgb);
            if (!known.has(rgb))
                throw std::logic_error("a colour was left unasked");
            target[x] = known.entry(rgb);
        }
    }
}

BandedPaletteUse::Page& BandedPaletteUse::pageToWrite(std::uint32_t rgb)
{
    std::uint32_t& index = m_pageIndex[rgb >> pageBits];
    if (index == 0) {
        if ((m_pageCount >> blockBits) == m_pageBlocks.size())
            m_pageBlocks.push_back(std::make_unique<Page[]>(std::size_t(1) << blockBits));
        index = m_pageCount++;
    }
    return m_pageBlocks[index >> blockBits][index & ((1u << blockBits) - 1)];
}

void BandedPaletteUse::resolve(std::size_t first, std::size_t count)
{
    AVFrame* question = m_question->pointer();
    check(av_frame_make_writable(question));
    // paletteuse reads BGRA as native 32-bit words 0xAARRGGBB.
    for (int y = 0; y < questionHeight; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(question->data[0] + std::ptrdiff_t(y) * question->linesize[0]);
        for (int x = 0; x < questionWidth; ++x) {
            const std::size_t index = std::size_t(y) * questionWidth + std::size_t(x);
            row[x] = m_asked[first + (index < count ? index : 0)];
        }
    }
    m_question->setPts(m_questionCount++);
    m_source->push(m_question).rethrowIfError();
    auto answer = m_sink->pull();
    if (answer.isUnavailable()) {
        m_graph->request().rethrowIfError();
        answer = m_sink->pull();
    }
    answer.rethrowIfError();
    if (!answer.isSuccess())
        throw std::runtime_error("paletteuse gave no frame for the colours asked");
    const AVFrame* entries = answer.value()->pointer();
    if (entries->format != AV_PIX_FMT_PAL8 || !entries->data[1])
        throw std::runtime_error("paletteuse gave no paletted frame");
    for (std::size_t index = 0; index < count; ++index)
        m_answers[first + index] = entries->data[0][std::ptrdiff_t(index / questionWidth) * entries->linesize[0] + std::ptrdiff_t(index % questionWidth)];
    std::memcpy(m_paletteColors, entries->data[1], sizeof m_paletteColors);
    m_resolvedCount += count;
}

bool BandedPaletteUse::resolveMisses()
{
    m_asked.clear();
    bool again = false;
    for (const auto& band : m_bands) {
        again = again || !band->colors.empty();
        for (const std::uint32_t rgb : band->colors) {
            Page& held = pageToWrite(rgb);
            if (!held.has(rgb)) {
                held.asked |= std::uint32_t(1) << (rgb & (pageSize - 1));
                m_asked.push_back(0xff000000 | rgb);
            }
        }
    }
    const std::size_t opaque = m_asked.size();
    for (const auto& band : m_bands) {
        for (const auto& miss : band->translucent)
            m_asked.push_back(miss.color);
    }
    m_answers.resize(m_asked.size());
    const std::size_t chunk = std::size_t(questionWidth) * questionHeight;
    try {
        for (std::size_t first = 0; first < m_asked.size(); first += chunk)
            resolve(first, std::min(chunk, m_asked.size() - first));
    } catch (...) {
        // Asked again with the next frame.
        for (std::size_t index = 0; index < opaque; ++index)
            pageToWrite(m_asked[index] & 0xffffff).asked &= ~(std::uint32_t(1) << (m_asked[index] & (pageSize - 1)));
        throw;
    }
    for (std::size_t index = 0; index < opaque; ++index)
        pageToWrite(m_asked[index] & 0xffffff).entry(m_asked[index]) = m_answers[index];
    std::size_t answer = opaque;
    for (const auto& band : m_bands) {
        for (const auto& miss : band->translucent)
            m_canvas->data[0][std::ptrdiff_t(miss.row) * m_canvas->linesize[0] + miss.column] = m_answers[answer++];
    }
    return again;
}

void BandedPaletteUse::mapAgain()
{
    std::size_t pixels = 0;
    for (const auto& band : m_bands)
        pixels += band->againPixels;
    // A few rows (new colours where a small part of the screen changed) cost less
    // here than waking the other threads and waiting for the last of them.
    if (pixels > inlinePixels) {
        runRound(Phase::mapAgain);
        return;
    }
    for (const auto& band : m_bands) {
        if (band->againPixels > 0)
            mapBandAgain(*band);
    }
}

void BandedPaletteUse::runRound(Phase phase)
{
    std::uint64_t round = 0;
    {
        std::lock_guard guard(m_mutex);
        m_phase = phase;
        round = ++m_round;
        m_doneCount = 0;
        m_claim.store((round & 0xffffffff) << 32);
    }
    m_started.notify_all();
    mapBands(round);
    std::unique_lock guard(m_mutex);
    m_done.wait(guard, [&] { return m_doneCount == m_bands.size(); });
    const std::exception_ptr failure = m_failure;
    m_failure = nullptr;
    guard.unlock();
    if (failure)
        std::rethrow_exception(failure);
}

void BandedPaletteUse::receive(const std::shared_ptr<avwrap::Frame>& frame)
{
    if (m_finished || !frame)
        return;
    const AVFrame* input = frame->pointer();
    if (input->width != m_width || input->height != m_height || !layout(frame->pixelFormat())
        || layout(frame->pixelFormat())->step != m_step)
        throw std::invalid_argument("the banded palette filter got a frame of another size or format");
    // A picture from the pool: one the receivers are done with comes back to it.
    AVFrame* canvas = m_output->pointer();
    canvas->buf[0] = av_buffer_pool_get(m_pool);
    if (!canvas->buf[0])
        check(AVERROR(ENOMEM));
    canvas->data[0] = canvas->buf[0]->data;
    canvas->linesize[0] = m_stride;
    canvas->data[1] = canvas->buf[0]->data + std::ptrdiff_t(m_stride) * m_height;
    canvas->linesize[1] = 4;
    canvas->width = m_width;
    canvas->height = m_height;
    canvas->format = AV_PIX_FMT_PAL8;
    {
        std::lock_guard guard(m_mutex);
        m_input = input;
        m_canvas = canvas;
    }
    struct Release {
        BandedPaletteUse& filter;
        bool mapped = false;
        ~Release()
        {
            // A picture left half written is no base for the next frame.
            if (!mapped) {
                filter.m_previousInput->unref();
                filter.m_previousOutput->unref();
            }
            filter.m_output->unref();
            std::lock_guard guard(filter.m_mutex);
            filter.m_input = nullptr;
            filter.m_canvas = nullptr;
        }
    } release {*this};
    std::optional<platform::foundation::StageClock::Span> dithering(std::in_place, platform::foundation::StageClock::Stage::dither);
    runRound(Phase::map);
    if (resolveMisses())
        mapAgain();
    std::memcpy(canvas->data[1], m_paletteColors, sizeof m_paletteColors);
    // What the next frame is compared with.
    m_previousInput->unref();
    check(av_frame_ref(m_previousInput->pointer(), input));
    m_previousOutput->unref();
    check(av_frame_ref(m_previousOutput->pointer(), canvas));
    release.mapped = true;
    check(av_frame_copy_props(canvas, input));
    dithering.reset();
    for (const auto& receiver : m_receivers)
        receiver->receive(m_output);
}

void BandedPaletteUse::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_previousInput->unref();
    m_previousOutput->unref();
    for (const auto& receiver : m_receivers)
        receiver->finish();
}

}
