#include "Studio/Output/Compositor.hpp"

#include "Studio/Extension/ImageContext.hpp"
#include "Studio/Output/VideoComposition.hpp"
#include "Studio/Studio/Audiovisual.hpp"
#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/Track.hpp"

#include "Platform/Foundation/ConcurrentPerform.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Foundation/StageClock.hpp"
#include "Platform/Graphics/AssetImageGenerator.hpp"
#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Media/Asset.hpp"
#include "Platform/Media/Attributes.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PixelFormat.hpp"
#include "Sturdel/Fatal.hpp"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace studio {

using platform::graphics::AffineTransform;
using platform::graphics::CIImage;
using platform::graphics::ImageContext;
using platform::graphics::Rect;
using platform::media::MediaTime;
using platform::media::PersistentTrackID;
using platform::media::PixelBuffer;
using platform::media::VideoCompositionRenderContext;
using platform::media::VideoCompositionRequest;

namespace {

// The output buffer's bytes are written only between these two.
class BaseAddressLock {
public:
    explicit BaseAddressLock(PixelBuffer& buffer) : m_buffer(buffer)
    {
        if (m_buffer.lockBaseAddress() != platform::media::kCVReturnSuccess)
            sturdel::fatal("Cannot lock pixel buffer base address.");
    }
    ~BaseAddressLock()
    {
        if (m_buffer.unlockBaseAddress() != platform::media::kCVReturnSuccess)
            sturdel::fatal("Cannot unlock pixel buffer base address.");
    }
    BaseAddressLock(const BaseAddressLock&) = delete;
    BaseAddressLock& operator=(const BaseAddressLock&) = delete;

private:
    PixelBuffer& m_buffer;
};

// Every pixel of the buffer's width and height becomes A, R, G, B = FF, 00, 00, 00.
void fillOpaqueBlack(PixelBuffer& buffer)
{
    auto* base = static_cast<std::uint8_t*>(buffer.baseAddress());
    for (int row = 0; row < buffer.height(); ++row) {
        auto* pixel = base + std::size_t(row) * buffer.bytesPerRow();
        std::fill_n(pixel, std::size_t(buffer.width()) * 4, std::uint8_t(0));
        for (int column = 0; column < buffer.width(); ++column)
            pixel[column * 4] = 0xFF;
    }
}

// Asks a still source for its picture and waits for the answer, at most `bound`. The
// answer may come on any thread, also after the wait has given up.
std::optional<CIImage> stillPicture(Audiovisual& audiovisual, double time, std::chrono::milliseconds bound)
{
    struct Answer {
        std::mutex mutex;
        std::condition_variable delivered;
        bool isDelivered = false;
        std::optional<CIImage> image;
    };
    auto answer = std::make_shared<Answer>();
    audiovisual.image(time, [answer](double, std::optional<CIImage> image) {
        std::lock_guard guard(answer->mutex);
        if (answer->isDelivered)
            return;
        answer->isDelivered = true;
        answer->image = std::move(image);
        answer->delivered.notify_all();
    });
    std::unique_lock guard(answer->mutex);
    if (!answer->delivered.wait_for(guard, bound, [&] { return answer->isDelivered; }))
        return std::nullopt;
    return std::move(answer->image);
}

Rect rect(const petrin::Rect& rect)
{
    return Rect::make(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

// One track's picture at its place on the canvas, in the presentation asked for.
CIImage placed(const CIImage& picture, const Track::Transform::Image& transform, VideoPresentation presentation)
{
    const AffineTransform matrix = transform.matrix();
    if (!transform.crop)
        return picture.transformed(matrix);
    if (presentation.isPlay())
        return picture.cropped(rect(*transform.crop)).transformed(matrix);
    // The crop's origin comes back: the whole picture lies where it would without a
    // crop, and the crop rectangle keeps its place inside it.
    const auto uncropped = AffineTransform::translation(transform.crop->origin.x, transform.crop->origin.y).concatenating(matrix);
    return picture.transformed(uncropped);
}

}

std::string VideoCompositor::Error::description() const
{
    switch (m_kind) {
    case Kind::invalidCompositionInstruction:
        return "invalidCompositionInstruction";
    case Kind::cannotCreatePixelBuffer:
        return "cannotCreatePixelBuffer";
    case Kind::failedRendererRequest:
        return "failedRendererRequest";
    }
    return "unknown";
}

std::shared_ptr<VideoCompositor> VideoCompositor::make()
{
    return std::shared_ptr<VideoCompositor>(new VideoCompositor());
}

VideoCompositor::VideoCompositor()
    : m_queue(platform::foundation::SerialQueue::make("VideoCompositor"))
{
}

const platform::media::Dictionary& VideoCompositor::pixelBufferAttributes()
{
    // Never destroyed: a player's pool thread may still be drawing a frame while the
    // process exits and its statics go.
    static const auto* attributes = new platform::media::Dictionary {
        {platform::media::kCVPixelBufferOpenGLCompatibilityKey, true},
        {platform::media::kCVPixelBufferPixelFormatTypeKey, double(platform::media::kCVPixelFormatType_32ARGB)},
    };
    return *attributes;
}

void VideoCompositor::renderContextChanged(const std::shared_ptr<VideoCompositionRenderContext>& context)
{
    m_avContext.set(context);
}

void VideoCompositor::startRequest(const std::shared_ptr<VideoCompositionRequest>& request)
{
    m_queue->async([weak = weak_from_this(), request] {
        auto self = weak.lock();
        // Left unfinished, the request would keep its reader waiting.
        if (!self) {
            request->finishCancelledRequest();
            return;
        }
        self->handle(request);
    });
}

void VideoCompositor::cancelAllPendingVideoCompositionRequests()
{
    m_needsCancelAllRequests.set(true);
    // Queued behind every request started so far: those find the flag set, later
    // ones run after this has cleared it.
    m_queue->async([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->m_needsCancelAllRequests.set(false);
    });
}

void VideoCompositor::handle(const std::shared_ptr<VideoCompositionRequest>& request)
{
    platform::foundation::StageClock::Span composing(platform::foundation::StageClock::Stage::composite);
    auto renderContext = m_avContext.get();
    if (!renderContext || m_needsCancelAllRequests.get()) {
        request->finishCancelledRequest();
        return;
    }
    const auto& instruction = request->videoCompositionInstruction();
    try {
        if (auto layer = std::dynamic_pointer_cast<VideoComposition::LayerInstruction>(instruction)) {
            compose(*request, *renderContext, *layer);
        } else if (std::dynamic_pointer_cast<VideoComposition::ClearInstruction>(instruction)) {
            clear(*request, *renderContext);
        } else {
            request->finishWithError(std::make_exception_ptr(Error(Error::Kind::invalidCompositionInstruction)));
        }
    } catch (...) {
        // A source frame that cannot be decoded fails the frame, as a broken movie
        // fails the platform's reader.
        request->finishWithError(std::current_exception());
    }
}

void VideoCompositor::clear(VideoCompositionRequest& request, VideoCompositionRenderContext& renderContext)
{
    auto buffer = renderContext.newPixelBuffer();
    if (!buffer) {
        request.finishWithError(std::make_exception_ptr(Error(Error::Kind::cannotCreatePixelBuffer)));
        return;
    }
    {
        BaseAddressLock lock(*buffer);
        fillOpaqueBlack(*buffer);
    }
    request.finishWithComposedVideoFrame(std::move(buffer));
}

std::shared_ptr<ImageContext> VideoCompositor::context()
{
    return m_ciContext.update([](std::shared_ptr<ImageContext>& context) {
        if (!context)
            context = defaultImageContext();
        return context;
    });
}

std::shared_ptr<PixelBuffer> VideoCompositor::decodedFrame(VideoCompositionRequest& request, VideoCompositionRenderContext& renderContext,
    PersistentTrackID trackID, const VideoComposition::LayerInstruction::Source& source)
{
    auto provider = std::dynamic_pointer_cast<AssetProvider>(source.track->container()->audiovisual());
    auto asset = provider ? provider->asset() : nullptr;
    auto videoTracks = asset ? asset->tracksWithMediaType(platform::media::MediaType::video)
                             : std::vector<std::shared_ptr<platform::media::AssetTrack>> {};
    if (videoTracks.empty() || videoTracks.front()->preferredTransform() != platform::media::TrackTransform {}
        || videoTracks.front()->naturalSize() != renderContext.size())
        return nullptr;
    const auto transform = Track::Transform { source.track }.image();
    if (transform.crop || !transform.matrix().isIdentity())
        return nullptr;
    auto frame = request.decodedSourceFrameByTrackID(trackID);
    if (!frame || double(frame->width()) != renderContext.size().width || double(frame->height()) != renderContext.size().height)
        return nullptr;
    return frame;
}

void VideoCompositor::compose(VideoCompositionRequest& request, VideoCompositionRenderContext& renderContext,
    const VideoComposition::LayerInstruction& instruction)
{
    const VideoPresentation presentation = instruction.presentation();
    const VideoComposition::LayerInstruction::Sources sources = instruction.sources();

    // Layers stack by their track's place in the composition, whatever the ids.
    std::vector<PersistentTrackID> trackIDs = request.sourceTrackIDs();
    auto index = [&](PersistentTrackID trackID) {
        auto source = sources.find(trackID);
        return source == sources.end() ? INT_MAX : source->second.index;
    };
    std::stable_sort(trackIDs.begin(), trackIDs.end(), [&](PersistentTrackID a, PersistentTrackID b) { return index(a) < index(b); });

    const MediaTime time = request.compositionTime();
    // The layers visible at this time, bottom first.
    std::vector<std::pair<PersistentTrackID, const VideoComposition::LayerInstruction::Source*>> visible;
    for (const PersistentTrackID trackID : trackIDs) {
        auto entry = sources.find(trackID);
        if (entry == sources.end())
            continue;
        const auto& source = entry->second;
        if (!source.track || !source.range.containsTime(time))
            continue;
        visible.emplace_back(trackID, &source);
    }

    if (visible.size() == 1) {
        if (auto frame = decodedFrame(request, renderContext, visible.front().first, *visible.front().second)) {
            request.finishWithComposedVideoFrame(std::move(frame));
            return;
        }
    }

    // Their pictures are fetched side by side: each track decodes on its own, and a
    // still's wait holds up no movie.
    std::vector<std::optional<CIImage>> pictures(visible.size());
    // Movie frames drawn upright as decoded, by position.
    std::vector<std::shared_ptr<PixelBuffer>> uprightFrames(visible.size());
    platform::foundation::concurrentPerform(visible.size(), [&](std::size_t position) {
        const auto [trackID, source] = visible[position];
        const auto& audiovisual = source->track->container()->audiovisual();
        std::optional<CIImage> picture;
        if (auto provider = std::dynamic_pointer_cast<AssetProvider>(audiovisual)) {
            auto frame = request.sourceFrameByTrackID(trackID);
            if (!frame)
                return;
            picture = CIImage::withPixelBuffer(frame);
            auto asset = provider->asset();
            auto videoTracks = asset ? asset->tracksWithMediaType(platform::media::MediaType::video)
                                     : std::vector<std::shared_ptr<platform::media::AssetTrack>> {};
            if (!videoTracks.empty())
                picture = platform::graphics::orientedByTrackTransform(*picture, videoTracks.front()->preferredTransform());
            if (videoTracks.empty() || videoTracks.front()->preferredTransform() == platform::media::TrackTransform {})
                uprightFrames[position] = std::move(frame);
        } else if (audiovisual) {
            picture = stillPicture(*audiovisual, (time - source->offset).seconds(), stillImageBound());
        }
        pictures[position] = std::move(picture);
    });

    // One movie frame filling the canvas as it is: drawing it would copy its bytes
    // unchanged, so the frame itself is the composed one (its decoder never writes
    // into a buffer it has handed out).
    if (visible.size() == 1 && uprightFrames.front()) {
        const auto& frame = uprightFrames.front();
        const auto transform = Track::Transform { visible.front().second->track }.image();
        const auto size = renderContext.size();
        if (!transform.crop && transform.matrix().isIdentity() && frame->pixelFormat() == renderContext.pixelFormat()
            && double(frame->width()) == size.width && double(frame->height()) == size.height) {
            request.finishWithComposedVideoFrame(frame);
            return;
        }
    }

    auto buffer = renderContext.newPixelBuffer();
    if (!buffer) {
        request.finishWithError(std::make_exception_ptr(Error(Error::Kind::cannotCreatePixelBuffer)));
        return;
    }
    auto imageContext = context();
    CIImage canvas;
    for (std::size_t position = 0; position < visible.size(); ++position) {
        if (!pictures[position])
            continue;
        canvas = placed(*pictures[position], Track::Transform { visible[position].second->track }.image(), presentation).composited(canvas);
    }

    {
        BaseAddressLock lock(*buffer);
        imageContext->render(canvas, *buffer);
    }
    request.finishWithComposedVideoFrame(std::move(buffer));
}

}
