#include "Platform/Media/AssetReader.hpp"

#include "Platform/Media/FormatDescription.hpp"
#include "Platform/Media/FrameDecoder.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PixelBufferPool.hpp"
#include "Platform/Media/SampleBuffer.hpp"

#include <limits>

namespace platform::media {

namespace {

FourCharCode requestedFormat(const std::optional<Dictionary>& settings)
{
    if (settings)
        if (auto value = numberValue(*settings, kCVPixelBufferPixelFormatTypeKey))
            return FourCharCode(*value);
    return kCVPixelFormatType_32ARGB;
}

// The size the settings ask for, when both sides are given.
std::optional<AssetSize> requestedSize(const std::optional<Dictionary>& settings)
{
    if (!settings)
        return std::nullopt;
    auto width = numberValue(*settings, kCVPixelBufferWidthKey);
    auto height = numberValue(*settings, kCVPixelBufferHeightKey);
    if (!width || !height)
        return std::nullopt;
    return AssetSize {*width, *height};
}

std::shared_ptr<SampleBuffer> wrap(std::shared_ptr<PixelBuffer> buffer, const SampleTimingInfo& timing)
{
    FormatDescription description;
    std::shared_ptr<SampleBuffer> sample;
    if (FormatDescription::createForImageBuffer(buffer.get(), description) != 0
        || SampleBuffer::createReadyWithImageBuffer(std::move(buffer), description, timing, sample) != 0 || !sample)
        throw AssetReaderError(AssetReaderError::Kind::cannotDecode, "No sample buffer can be made.");
    return sample;
}

}

std::string AssetReaderError::description() const
{
    static const char* names[] = {"cannotOpen", "cannotDecode", "unsupported", "invalidState", "damaged"};
    return "AssetReaderError." + std::string(names[int(m_kind)]) + ": " + m_reason;
}

// --- Outputs

AssetReaderOutput::~AssetReaderOutput() = default;

std::shared_ptr<SampleBuffer> AssetReaderOutput::copyNextSampleBuffer()
{
    auto reader = m_reader.lock();
    if (!reader)
        return nullptr;
    std::shared_ptr<SampleBuffer> sample;
    std::exception_ptr failure;
    bool endedNow = false;
    {
        std::lock_guard guard(m_producing);
        if (m_ended || m_closed || reader->status() != AssetReader::Status::reading)
            return nullptr;
        try {
            bool ended = false;
            sample = produce(ended);
            if (!sample && ended) {
                m_ended = true;
                endedNow = true;
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Told with the output unlocked: the status change closes this output.
    if (failure)
        reader->changeStatus(AssetReader::Status::failed, failure);
    else if (endedNow)
        reader->outputEnded();
    return sample;
}

void AssetReaderOutput::prepareUnlessClosed(const Asset& asset, const MediaTimeRange& range)
{
    std::lock_guard guard(m_producing);
    if (!m_closed)
        prepare(asset, range);
}

void AssetReaderOutput::closeOnce()
{
    std::lock_guard guard(m_producing);
    if (m_closed)
        return;
    m_closed = true;
    close();
}

AssetReaderTrackOutput::AssetReaderTrackOutput(std::shared_ptr<AssetTrack> track, std::optional<Dictionary> outputSettings)
    : m_track(std::move(track))
    , m_outputSettings(std::move(outputSettings))
{
}

AssetReaderTrackOutput::~AssetReaderTrackOutput() = default;

std::shared_ptr<AssetReaderTrackOutput> AssetReaderTrackOutput::make(std::shared_ptr<AssetTrack> track, std::optional<Dictionary> outputSettings)
{
    return std::shared_ptr<AssetReaderTrackOutput>(new AssetReaderTrackOutput(std::move(track), std::move(outputSettings)));
}

std::string AssetReaderTrackOutput::debugDescription() const
{
    return "<AssetReaderTrackOutput: " + m_track->debugDescription() + ", pixel format "
        + fourCharCodeDescription(requestedFormat(m_outputSettings)) + ">";
}

void AssetReaderTrackOutput::prepare(const Asset&, const MediaTimeRange& range)
{
    auto decoder = FrameDecoder::open(*m_track, requestedFormat(m_outputSettings), requestedSize(m_outputSettings), m_outputSettings,
        FrameDecoder::Access::stream);
    m_start = range.start.isNumeric() ? range.start : MediaTime::zero();
    m_end = range.end().isNumeric() ? std::optional(range.end()) : std::nullopt;
    decoder->seek(m_start);
    m_decoder = std::move(decoder);
}

std::shared_ptr<SampleBuffer> AssetReaderTrackOutput::produce(bool& ended)
{
    ended = true;
    auto frame = m_decoder->next();
    if (!frame || (m_end && frame->time >= *m_end))
        return nullptr;
    return wrap(std::move(frame->buffer), {frame->duration, frame->time, MediaTime::invalidTime()});
}

void AssetReaderTrackOutput::close()
{
    m_decoder.reset();
}

std::shared_ptr<AssetReaderVideoCompositionOutput> AssetReaderVideoCompositionOutput::make(
    std::vector<std::shared_ptr<AssetTrack>> videoTracks, std::optional<Dictionary> videoSettings)
{
    return std::shared_ptr<AssetReaderVideoCompositionOutput>(
        new AssetReaderVideoCompositionOutput(std::move(videoTracks), std::move(videoSettings)));
}

std::string AssetReaderVideoCompositionOutput::debugDescription() const
{
    return "<AssetReaderVideoCompositionOutput: " + std::to_string(m_videoTracks.size()) + " video tracks, "
        + (m_videoComposition ? "with" : "without") + " a video composition>";
}

void AssetReaderVideoCompositionOutput::prepare(const Asset& asset, const MediaTimeRange& range)
{
    using Kind = AssetReaderError::Kind;
    if (!m_videoComposition)
        throw AssetReaderError(Kind::invalidState, "The output has no video composition.");
    const MediaTime frameDuration = m_videoComposition->frameDuration();
    if (!frameDuration.isNumeric() || frameDuration <= MediaTime::zero())
        throw AssetReaderError(Kind::unsupported, "The frame duration is not positive.");
    const AssetSize size = requestedSize(m_videoSettings).value_or(m_videoComposition->renderSize());
    m_pool = makeFramePool(size, requestedFormat(m_videoSettings), m_videoSettings);
    // Compositions that hand out their own buffers never take one from it: the
    // buffer it made up front would only add a frame to the reader's footprint.
    m_pool->flush();
    const MediaTime start = range.start.isNumeric() ? range.start : MediaTime::zero();
    const MediaTime end = range.end().isNumeric() ? range.end() : asset.duration();
    m_range = MediaTimeRange::fromTo(start, end);
    m_nextFrame = 0;
}

std::shared_ptr<SampleBuffer> AssetReaderVideoCompositionOutput::produce(bool& ended)
{
    const MediaTime frameDuration = m_videoComposition->frameDuration();
    const auto frameTime = [&](std::int64_t index) {
        return m_range.start + MediaTime::make(frameDuration.value * index, frameDuration.timescale);
    };
    const MediaTime time = frameTime(m_nextFrame);
    if (time >= m_range.end()) {
        ended = true;
        return nullptr;
    }
    // The next frame is drawn while this one is handed on.
    m_videoComposition->prepareFrame(time);
    const MediaTime next = frameTime(m_nextFrame + 1);
    if (next < m_range.end())
        m_videoComposition->prepareFrame(next);
    auto buffer = m_videoComposition->renderFrame(time, *m_pool);
    // A frame the composition cannot draw yet is asked for again on the next read.
    if (!buffer)
        return nullptr;
    ++m_nextFrame;
    return wrap(std::move(buffer), {frameDuration, time, MediaTime::invalidTime()});
}

void AssetReaderVideoCompositionOutput::close()
{
    m_pool.reset();
}

// --- Reader

std::string_view AssetReader::name(Status status)
{
    switch (status) {
    case Status::unknown:
        return "unknown";
    case Status::reading:
        return "reading";
    case Status::completed:
        return "completed";
    case Status::failed:
        return "failed";
    case Status::cancelled:
        return "cancelled";
    }
    return "unknown";
}

std::shared_ptr<AssetReader> AssetReader::make(std::shared_ptr<Asset> asset)
{
    if (!asset)
        throw AssetReaderError(AssetReaderError::Kind::cannotOpen, "There is no asset.");
    return std::shared_ptr<AssetReader>(new AssetReader(std::move(asset)));
}

AssetReader::~AssetReader() = default;

std::vector<std::shared_ptr<AssetReaderOutput>> AssetReader::outputs() const
{
    std::lock_guard guard(m_mutex);
    return m_outputs;
}

bool AssetReader::canAddOutput(const std::shared_ptr<AssetReaderOutput>& output) const
{
    std::lock_guard guard(m_mutex);
    return output && m_status == Status::unknown && !output->m_reader.lock();
}

void AssetReader::addOutput(const std::shared_ptr<AssetReaderOutput>& output)
{
    if (!canAddOutput(output))
        throw AssetReaderError(AssetReaderError::Kind::invalidState, "The output cannot be added.");
    std::lock_guard guard(m_mutex);
    output->m_reader = weak_from_this();
    m_outputs.push_back(output);
}

MediaTimeRange AssetReader::timeRange() const
{
    std::lock_guard guard(m_mutex);
    return m_timeRange.value_or(MediaTimeRange {MediaTime::zero(), MediaTime::positiveInfinityTime()});
}

void AssetReader::setTimeRange(const MediaTimeRange& range)
{
    std::lock_guard guard(m_mutex);
    if (m_status == Status::unknown)
        m_timeRange = range;
}

bool AssetReader::startReading()
{
    std::vector<std::shared_ptr<AssetReaderOutput>> outputs;
    MediaTimeRange range = timeRange();
    {
        std::lock_guard guard(m_mutex);
        if (m_status != Status::unknown)
            return false;
        outputs = m_outputs;
    }
    try {
        if (outputs.empty())
            throw AssetReaderError(AssetReaderError::Kind::invalidState, "The reader has no outputs.");
        for (auto& output : outputs)
            output->prepareUnlessClosed(*m_asset, range);
    } catch (...) {
        changeStatus(Status::failed, std::current_exception());
        return false;
    }
    changeStatus(Status::reading, nullptr);
    return status() == Status::reading;
}

void AssetReader::cancelReading()
{
    changeStatus(Status::cancelled, nullptr);
}

AssetReader::Status AssetReader::status() const
{
    std::lock_guard guard(m_mutex);
    return m_status;
}

std::exception_ptr AssetReader::error() const
{
    std::lock_guard guard(m_mutex);
    return m_error;
}

AssetReader::Observation AssetReader::observeStatus(std::function<void()> observer)
{
    auto held = std::make_shared<std::function<void()>>(std::move(observer));
    std::lock_guard guard(m_mutex);
    m_observers.push_back(held);
    return held;
}

void AssetReader::changeStatus(Status status, std::exception_ptr error)
{
    std::vector<std::shared_ptr<std::function<void()>>> observers;
    std::vector<std::shared_ptr<AssetReaderOutput>> ending;
    {
        std::lock_guard guard(m_mutex);
        if (m_status == status || (m_status != Status::unknown && m_status != Status::reading))
            return;
        m_status = status;
        m_error = std::move(error);
        if (status != Status::reading)
            ending = m_outputs;
        for (auto it = m_observers.begin(); it != m_observers.end();) {
            if (auto observer = it->lock()) {
                observers.push_back(std::move(observer));
                ++it;
            } else {
                it = m_observers.erase(it);
            }
        }
    }
    // Before the observers hear of the end, so that what they see ended holds nothing.
    for (auto& output : ending)
        output->closeOnce();
    for (auto& observer : observers)
        (*observer)();
}

void AssetReader::outputEnded()
{
    bool allEnded = true;
    {
        std::lock_guard guard(m_mutex);
        for (auto& output : m_outputs)
            allEnded = allEnded && output->m_ended;
    }
    if (allEnded)
        changeStatus(Status::completed, nullptr);
}

std::string AssetReader::debugDescription() const
{
    std::lock_guard guard(m_mutex);
    return "<AssetReader: status " + std::string(name(m_status)) + ", " + std::to_string(m_outputs.size()) + " outputs, "
        + m_asset->debugDescription() + ">";
}

}
