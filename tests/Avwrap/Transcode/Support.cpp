#include "Support.hpp"

#include "Avwrap/FFmpeg.hpp"
#include "Avwrap/FilterGraph.hpp"
#include "Avwrap/Log.hpp"
#include "Avwrap/VideoBufferSinkFilter.hpp"
#include "Avwrap/VideoBufferSourceFilter.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quillex::test {

namespace {

std::string readText(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

}

std::vector<std::uint8_t> readFile(const std::string& path)
{
    auto text = readText(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

StandardOutputCapture::StandardOutputCapture()
{
    avwrap::Log::defaultInstance()->queue()->sync([] { });
    m_capture.emplace(support::OutputCapture::Stream::standardOutput);
}

StandardOutputCapture::~StandardOutputCapture()
{
    finish();
}

std::vector<std::string> StandardOutputCapture::finish()
{
    if (!m_capture)
        return {};
    avwrap::Log::defaultInstance()->queue()->sync([] { });
    std::istringstream text(m_capture->finish());
    m_capture.reset();
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

VerboseLog::VerboseLog()
    : m_previous(static_cast<int>(avwrap::Log::defaultInstance()->level()))
{
    avwrap::Log::defaultInstance()->setLevel(avwrap::Log::Level::verbose);
}

VerboseLog::~VerboseLog()
{
    avwrap::Log::defaultInstance()->setLevel(static_cast<avwrap::Log::Level>(m_previous));
}

std::shared_ptr<avwrap::Frame> makeArgbFrame(int width, int height, int seed, std::optional<std::int64_t> pts)
{
    auto frame = avwrap::Frame::make();
    frame->setWidth(width);
    frame->setHeight(height);
    frame->setPixelFormat(avwrap::PixelFormat(AV_PIX_FMT_ARGB));
    frame->setPts(pts);
    frame->buffer(32);
    AVFrame* native = frame->pointer();
    // Flat 16-pixel tiles, like screen content: a few hundred colours, so the
    // palette filters stay quick.
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = native->data[0] + y * native->linesize[0];
        for (int x = 0; x < width; ++x) {
            int tileX = x / 16;
            int tileY = y / 16;
            row[x * 4 + 0] = 255;
            row[x * 4 + 1] = static_cast<std::uint8_t>(tileX * 24 + seed * 8);
            row[x * 4 + 2] = static_cast<std::uint8_t>(tileY * 32 + seed * 5);
            row[x * 4 + 3] = static_cast<std::uint8_t>((tileX ^ tileY) * 40 + seed);
        }
    }
    return frame;
}

NullGraph makeNullGraph(int width, int height, const std::vector<avwrap::PixelFormat>& sinkFormats)
{
    auto primitive = avwrap::FilterGraph::make();
    auto source = avwrap::VideoBufferSourceFilter::make(primitive, "in", width, height, avwrap::PixelFormat(AV_PIX_FMT_ARGB),
        avwrap::Rational(1, 100), avwrap::Rational(1, 1));
    auto sink = avwrap::VideoBufferSinkFilter::make(primitive, "out",
        sinkFormats.empty() ? std::nullopt : std::optional<std::vector<avwrap::PixelFormat>>(sinkFormats));
    primitive->parse("null", { { "in", source } }, { { "out", sink } });
    primitive->configure();
    NullGraph result;
    result.graph = FilterGraph::make(primitive);
    result.input = InputFilter::make(result.graph, source);
    result.output = OutputFilter::make(result.graph, sink);
    result.graph->inputs().push_back(result.input);
    result.graph->outputs().push_back(result.output);
    return result;
}

void RecordingReceiver::receive(const std::shared_ptr<avwrap::Frame>& frame)
{
    if (m_journal)
        m_journal->push_back(m_name + " receive");
    if (!throwOnReceive.empty())
        throw TestError(throwOnReceive);
    std::lock_guard guard(m_mutex);
    m_frames.push_back(frame);
}

void RecordingReceiver::finish()
{
    if (m_journal)
        m_journal->push_back(m_name + " finish");
    if (onFinish)
        onFinish();
    ++finishCount;
    if (!throwOnFinish.empty())
        throw TestError(throwOnFinish);
    finished = true;
}

std::vector<std::shared_ptr<avwrap::Frame>> RecordingReceiver::frames() const
{
    std::lock_guard guard(m_mutex);
    return m_frames;
}

void ScriptedProvider::provide()
{
    ++provideCount;
    if (!throwOnProvide.empty())
        throw TestError(throwOnProvide);
    if (m_finished)
        return;
    if (m_remaining > 0) {
        --m_remaining;
        auto frame = makeArgbFrame(16, 16, m_remaining);
        for (const auto& receiver : m_receivers)
            receiver->receive(frame);
        return;
    }
    for (const auto& receiver : m_receivers)
        receiver->finish();
    m_finished = true;
}

Watchdog::Watchdog(std::chrono::milliseconds bound, std::string what)
{
    m_thread = std::thread([this, bound, what = std::move(what)] {
        std::unique_lock lock(m_mutex);
        if (!m_condition.wait_for(lock, bound, [this] { return m_disarmed; })) {
            std::fprintf(stderr, "Watchdog: %s did not end within the bound\n", what.c_str());
            std::abort();
        }
    });
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard guard(m_mutex);
        m_disarmed = true;
    }
    m_condition.notify_all();
    m_thread.join();
}

}
