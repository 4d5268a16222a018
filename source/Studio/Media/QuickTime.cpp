#include "Studio/Media/QuickTime.hpp"

#include "Studio/Extension/Decimal.hpp"
#include "Studio/Extension/MediaTime.hpp"
#include "Studio/Studio/AudiovisualPreviewRequest.hpp"
#include "Studio/Studio/RequestOperation.hpp"

#include "Platform/Foundation/OperationQueue.hpp"
#include "Platform/Foundation/Semaphore.hpp"
#include "Platform/Foundation/SystemLog.hpp"
#include "Platform/Graphics/AssetImageGenerator.hpp"
#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/Attributes.hpp"
#include "Platform/Media/FrameDecoder.hpp"
#include "Platform/Media/PixelBuffer.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace studio {

using platform::foundation::OperationQueue;
using platform::foundation::QualityOfService;
using platform::foundation::systemLog;
using platform::graphics::AssetImageGenerator;
using platform::graphics::CIImage;
using platform::media::AssetTrack;
using platform::media::FrameDecoder;
using platform::media::MediaTime;
using platform::media::MediaType;
using platform::media::URLAsset;
using namespace std::chrono_literals;

namespace {

constexpr auto fetchTimeout = 5.0;
constexpr int fetchAttempts = 25;

std::string seconds3(double seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "%0.3f", seconds);
    return text;
}

// Natural size through the track's matrix, both sides positive.
petrin::Size displaySize(const AssetTrack& track)
{
    const auto natural = track.naturalSize();
    const auto& m = track.preferredTransform();
    return { std::abs(m.a * natural.width + m.c * natural.height), std::abs(m.b * natural.width + m.d * natural.height) };
}

Size sizeAtDensity(petrin::Size size, std::optional<double> density)
{
    if (!density)
        return Size(size.width, size.height, 1.0);
    return Size(size.width / *density, size.height / *density, *density);
}

}

std::string description(ItemStatus status)
{
    switch (status) {
    case ItemStatus::readyToPlay:
        return "readyToPlay";
    case ItemStatus::failed:
        return "failed";
    case ItemStatus::unknown:
        break;
    }
    return "unknown";
}

std::optional<double> pixelDensity(const AssetTrack& track)
{
    for (const auto& item : track.metadata()) {
        if (item.keySpace != platform::media::AVMetadataKeySpaceQuickTimeMetadata || item.key != platform::media::kPixelDensityMetadataKey
            || item.dataType != platform::media::kPixelDensityDataType)
            continue;
        // The first matching item alone decides.
        const auto* values = std::any_cast<platform::media::Dictionary>(&item.value);
        if (!values)
            return std::nullopt;
        auto widthPixels = platform::media::numberValue(*values, "widthPixels");
        auto heightPixels = platform::media::numberValue(*values, "heightPixels");
        auto widthPoints = platform::media::numberValue(*values, "widthPoints");
        auto heightPoints = platform::media::numberValue(*values, "heightPoints");
        if (!widthPixels || !heightPixels || !widthPoints || !heightPoints)
            return std::nullopt;
        const double horizontal = *widthPixels / *widthPoints;
        const double vertical = *heightPixels / *heightPoints;
        if (horizontal != vertical)
            systemLog(track.debugDescription() + " horizontal (" + decimalText(horizontal) + ") and vertical (" + decimalText(vertical)
                + ") pixel density don't match.");
        const double density = (horizontal + vertical) * 0.5;
        // A zero point size would make every size infinite: no density then.
        if (!std::isfinite(density) || !(density > 0))
            return std::nullopt;
        return density;
    }
    return std::nullopt;
}

// What the source's operations share. The decoder is opened once, before the image
// queue runs anything, and then used by one fetch at a time.
struct QuickTime::Shared {
    std::filesystem::path url;
    std::shared_ptr<URLAsset> asset;
    std::optional<Size> videoTrackSize;
    std::shared_ptr<OperationQueue> imageQueue;
    std::shared_ptr<OperationQueue> previewQueue;

    std::mutex mutex; // guards status and error
    ItemStatus status = ItemStatus::unknown;
    std::string error;

    std::unique_ptr<FrameDecoder> decoder;
    std::shared_ptr<AssetTrack> videoTrack;
    std::atomic<bool> holdsPreviews { false };

    ItemStatus itemStatus()
    {
        std::lock_guard guard(mutex);
        return status;
    }

    MediaTime timeFor(double seconds) const { return MediaTime::makeWithSeconds(seconds, asset->duration().timescale); }

    // What editing sees of the movie: from the file's zero to the end of its first
    // video track. Sound that outlasts the picture adds no time, and a picture that
    // starts late keeps its place after the gap.
    MediaTime videoEnd() const
    {
        auto tracks = asset->tracksWithMediaType(MediaType::video);
        if (tracks.empty())
            return asset->duration();
        return tracks.front()->timeRange().end();
    }
    double duration() const { return videoEnd().seconds(); }

    std::vector<std::pair<std::string, std::optional<std::string>>> summary()
    {
        std::lock_guard guard(mutex);
        const std::string range = "[" + seconds3(0) + " - " + seconds3(asset->duration().seconds()) + "]";
        return {
            { "status", description(status) },
            { "error", error.empty() ? std::nullopt : std::optional(error) },
            { "loadedTimeRanges", status == ItemStatus::readyToPlay ? std::optional(range) : std::nullopt },
            { "seekableTimeRanges", range },
            { "isPlaybackBufferEmpty", std::string("false") },
            { "isPlaybackBufferFull", std::string("true") },
            { "asset", asset->debugDescription() },
        };
    }

    std::string summaryText()
    {
        std::string text;
        for (const auto& [key, value] : summary()) {
            if (!value)
                continue;
            if (!text.empty())
                text += '\n';
            text += "    " + key + ": " + *value;
        }
        return text;
    }

    std::string summaryList()
    {
        std::string text = "[";
        for (const auto& [key, value] : summary()) {
            if (text.size() > 1)
                text += ", ";
            text += "(\"" + key + "\", " + (value ? "Optional(" + *value + ")" : std::string("nil")) + ")";
        }
        return text + "]";
    }

    // Opens the first video track's decoder: the item becomes ready, or failed.
    void open()
    {
        std::string failure = asset->loadError();
        auto tracks = asset->tracksWithMediaType(MediaType::video);
        if (failure.empty() && tracks.empty())
            failure = "The movie has no video track.";
        if (failure.empty()) {
            try {
                decoder = FrameDecoder::open(*tracks.front(), platform::media::kCVPixelFormatType_32BGRA, std::nullopt, std::nullopt,
                    FrameDecoder::Access::random);
                videoTrack = tracks.front();
            } catch (const platform::media::AssetReaderError& openError) {
                failure = openError.description();
            }
        }
        {
            std::lock_guard guard(mutex);
            status = failure.empty() ? ItemStatus::readyToPlay : ItemStatus::failed;
            error = failure;
        }
        if (!failure.empty())
            systemLog("The player item failed to initialize: " + summaryList());
    }

    // An enabled video track whose time range holds the time.
    bool hasData(const MediaTime& time) const
    {
        for (const auto& track : asset->tracksWithMediaType(MediaType::video)) {
            if (track->isEnabled() && track->timeRange().containsTime(time))
                return true;
        }
        return false;
    }

    // The exact frame, retried after decode errors within the deadline; none at the
    // end of the data, on failure or when cancelled.
    std::optional<FrameDecoder::Frame> fetch(const MediaTime& time, const std::atomic<bool>& cancelled)
    {
        if (!decoder)
            return std::nullopt;
        decoder->setCancelFlag(&cancelled);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(fetchTimeout);
        int attempts = 0;
        while (attempts < fetchAttempts && std::chrono::steady_clock::now() < deadline && !cancelled) {
            ++attempts;
            try {
                auto frame = decoder->frame(time);
                if (frame || cancelled)
                    return frame;
                // The data ends before the time: no retry can help.
                systemLog("Copying CVPixelBuffer @" + seconds3(time.seconds()) + " failed after " + decimalText(fetchTimeout) + " s deadline:\n"
                    + summaryText());
                return std::nullopt;
            } catch (const platform::media::AssetReaderError&) {
                std::this_thread::sleep_for(std::chrono::duration<double>(fetchTimeout / fetchAttempts));
            }
        }
        if (cancelled)
            return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline)
            systemLog("Seeking " + seconds3(time.seconds()) + " timed out after " + decimalText(fetchTimeout) + " s deadline and "
                + std::to_string(attempts) + " attempts:\n" + summaryText());
        else
            systemLog("Seeking " + seconds3(time.seconds()) + " failed after " + std::to_string(attempts) + " attempts:\n" + summaryText());
        return std::nullopt;
    }
};

// One frame fetch. Its completion runs once, on the thread that ends the operation,
// also when the operation was cancelled before it ran.
class QuickTime::ImageOperation final : public platform::foundation::Operation {
public:
    ImageOperation(double time, std::shared_ptr<Shared> state, ImageCompletion completion)
        : m_time(time)
        , m_state(std::move(state))
        , m_completion(std::move(completion))
    {
    }

    // A fetch that ran answers at the end of its work, before the queue starts the
    // next one, so answers keep the order of the calls; a cancelled one answers
    // once its queue has let it finish.
    void start() override
    {
        Operation::start();
        complete();
    }

    void cancel() override
    {
        m_cancelled.store(true, std::memory_order_release);
        Operation::cancel();
    }

    void main() override
    {
        fetch();
        complete();
    }

private:
    void complete()
    {
        if (m_completed.exchange(true))
            return;
        auto completion = std::move(m_completion);
        completion(m_time, m_image);
    }

    void fetch()
    {
        if (isCancelled())
            return;
        const MediaTime time = m_state->timeFor(m_time);
        // The seekable range is the movie's editing span, its end excluded.
        if (!platform::media::MediaTimeRange { MediaTime::zero(), m_state->videoEnd() }.containsTime(time))
            return;
        if (!m_state->hasData(time))
            return;
        auto frame = m_state->fetch(time, m_cancelled);
        if (!frame || isCancelled())
            return;
        m_image = platform::graphics::orientedByTrackTransform(CIImage::withPixelBuffer(frame->buffer), m_state->videoTrack->preferredTransform());
    }

    const double m_time;
    const std::shared_ptr<Shared> m_state;
    ImageCompletion m_completion;
    std::atomic<bool> m_completed { false };
    std::atomic<bool> m_cancelled { false };
    std::optional<CIImage> m_image;
};

// Previews through an image generator of the movie, all times in one generation.
class QuickTime::PreviewRequest final : public AudiovisualPreviewRequest {
public:
    static std::shared_ptr<PreviewRequest> make(const std::shared_ptr<QuickTime>& source, std::vector<double> times, std::optional<petrin::Size> maximumSize)
    {
        return adoptPreviewRequest(new PreviewRequest(source, std::move(times), maximumSize));
    }

    const std::shared_ptr<AssetImageGenerator>& generator() const { return m_generator; }

    void operate() override
    {
        const std::int32_t timescale = m_asset->duration().timescale;
        std::vector<MediaTime> times;
        auto pending = std::make_shared<std::pair<std::mutex, std::unordered_map<std::size_t, double>>>();
        for (double seconds : this->times()) {
            const MediaTime time = MediaTime::makeWithSeconds(seconds, timescale);
            times.push_back(time);
            pending->second[platform::media::MediaTimeHash {}(time)] = seconds;
        }
        auto semaphore = platform::foundation::Semaphore::make(0);
        statusSignal().observe(platform::reactive::Handlers<Status, platform::reactive::NoError> {
            .completed = [semaphore] { semaphore->signal(); },
            .interrupted = [semaphore] { semaphore->signal(); },
        });
        std::weak_ptr<PreviewRequest> weakSelf = std::static_pointer_cast<PreviewRequest>(shared_from_this());
        m_generator->generateImagesAsynchronously(times,
            [weakSelf, pending, semaphore](MediaTime requested, std::shared_ptr<const platform::graphics::Image> image, MediaTime,
                AssetImageGenerator::Result result, std::optional<std::string>) {
                auto self = weakSelf.lock();
                if (!self)
                    return;
                if (result == AssetImageGenerator::Result::cancelled && isProcessable(self->status()))
                    self->setStatus(Status::cancelled);
                if (self->isCancelled())
                    return;
                const std::size_t key = platform::media::MediaTimeHash {}(requested);
                double seconds = requested.seconds();
                bool emptied = false;
                {
                    std::lock_guard guard(pending->first);
                    if (auto found = pending->second.find(key); found != pending->second.end()) {
                        seconds = found->second;
                        pending->second.erase(found);
                    }
                    emptied = pending->second.empty();
                }
                Previews batch;
                batch.emplace(seconds, image ? std::optional(CIImage::withImage(image)) : std::nullopt);
                self->didRender(batch);
                if (emptied)
                    semaphore->signal();
            });
        const auto limit = std::chrono::duration<double>(0.25 + 0.25 * double(times.size()));
        if (!semaphore->wait(std::chrono::duration_cast<std::chrono::nanoseconds>(limit)) && isProcessable(status()))
            setStatus(Status::cancelled);
    }

protected:
    void didCancel() override
    {
        m_generator->cancelAllImageGeneration();
        AudiovisualPreviewRequest::didCancel();
    }

private:
    PreviewRequest(const std::shared_ptr<QuickTime>& source, std::vector<double> times, std::optional<petrin::Size> maximumSize)
        : AudiovisualPreviewRequest(source, std::move(times), maximumSize)
        , m_asset(source->m_state->asset)
        , m_generator(AssetImageGenerator::make(m_asset))
    {
        if (maximumSize)
            m_generator->setMaximumSize(platform::graphics::Size { maximumSize->width, maximumSize->height });
        m_generator->setAppliesPreferredTrackTransform(true);
        m_generator->setHeldBack(source->m_state->holdsPreviews.load());
    }

    const std::shared_ptr<URLAsset> m_asset;
    const std::shared_ptr<AssetImageGenerator> m_generator;
};

std::shared_ptr<QuickTime> QuickTime::make(std::filesystem::path url)
{
    auto source = std::shared_ptr<QuickTime>(new QuickTime());
    auto state = std::make_shared<Shared>();
    state->url = url;
    state->imageQueue = OperationQueue::make();
    state->imageQueue->setMaxConcurrentOperationCount(1);
    state->imageQueue->setQualityOfService(QualityOfService::userInitiated);
    state->imageQueue->setSuspended(true);
    state->previewQueue = OperationQueue::make();
    state->previewQueue->setQualityOfService(QualityOfService::background);
    state->asset = URLAsset::make(std::move(url));
    auto tracks = state->asset->tracksWithMediaType(MediaType::video);
    if (tracks.size() == 1)
        state->videoTrackSize = sizeAtDensity(displaySize(*tracks.front()), pixelDensity(*tracks.front()));
    source->m_state = state;
    // The queue's first operation opens the decoder, which decides the item's
    // status; the fetches run after it, one at a time, in the order they were asked for.
    source->m_open = state->imageQueue->addOperation([state] { state->open(); });
    state->imageQueue->setSuspended(false);
    return source;
}

QuickTime::~QuickTime()
{
    m_state->imageQueue->cancelAllOperations();
    m_state->previewQueue->cancelAllOperations();
    // The opening calls nothing back, so it can be waited for from any thread; a
    // source is never left with its decoder half made (at process exit, above all).
    m_open->waitUntilFinished();
}

const std::filesystem::path& QuickTime::url() const
{
    return m_state->url;
}

std::shared_ptr<platform::media::Asset> QuickTime::asset() const
{
    return m_state->asset;
}

double QuickTime::duration() const
{
    return m_state->duration();
}

Size QuickTime::size() const
{
    if (m_state->videoTrackSize)
        return *m_state->videoTrackSize;
    auto tracks = m_state->asset->tracksWithMediaType(MediaType::video);
    if (tracks.empty())
        return Size(0.0, 0.0, 1.0);
    return sizeAtDensity(displaySize(*tracks.front()), pixelDensity(*tracks.front()));
}

void QuickTime::image(double time, ImageCompletion completion)
{
    m_state->imageQueue->addOperation(std::make_shared<ImageOperation>(time, m_state, std::move(completion)));
}

std::shared_ptr<AudiovisualPreviewRequest> QuickTime::requestPreviewAt(std::vector<double> times, std::optional<petrin::Size> maximumSize)
{
    return PreviewRequest::make(std::static_pointer_cast<QuickTime>(shared_from_this()), std::move(times), maximumSize);
}

bool QuickTime::queue(const std::shared_ptr<AudiovisualPreviewRequest>& request)
{
    if (!request || request->audiovisual().get() != this || !request->isPending())
        return false;
    if (holdsOperation(*m_state->previewQueue, *request))
        return false;
    m_state->previewQueue->addOperation(RequestOperation::make(request));
    return true;
}

std::int64_t QuickTime::decodedFrameCount() const
{
    return m_state->decoder && m_state->itemStatus() != ItemStatus::unknown ? m_state->decoder->decodedFrameCount() : 0;
}

void QuickTime::setPreviewGenerationHeldBack(bool held)
{
    m_state->holdsPreviews.store(held);
}

std::int64_t QuickTime::seekCount() const
{
    return m_state->decoder && m_state->itemStatus() != ItemStatus::unknown ? m_state->decoder->seekCount() : 0;
}

}
