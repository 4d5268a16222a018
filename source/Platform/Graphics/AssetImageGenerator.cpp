#include "Platform/Graphics/AssetImageGenerator.hpp"

#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/FrameDecoder.hpp"
#include "Platform/Media/PixelBuffer.hpp"

#include <algorithm>

namespace platform::graphics {

CIImage orientedByTrackTransform(const CIImage& image, const media::TrackTransform& transform)
{
    // The matrix acts on y-down pictures; in y-up space its rotation runs the other way.
    const AffineTransform turned { transform.a, -transform.b, -transform.c, transform.d, transform.tx, transform.ty };
    auto oriented = image.transformed(turned);
    const auto extent = oriented.extent();
    if (extent.origin.x == 0 && extent.origin.y == 0)
        return oriented;
    return oriented.transformed(AffineTransform::translation(-extent.origin.x, -extent.origin.y));
}

struct AssetImageGenerator::Decoding {
    std::shared_ptr<media::AssetTrack> track;
    std::unique_ptr<media::FrameDecoder> decoder;
    std::string error;
};

std::shared_ptr<AssetImageGenerator> AssetImageGenerator::make(std::shared_ptr<media::Asset> asset)
{
    return std::shared_ptr<AssetImageGenerator>(new AssetImageGenerator(std::move(asset)));
}

AssetImageGenerator::AssetImageGenerator(std::shared_ptr<media::Asset> asset)
    : m_asset(std::move(asset))
    , m_queue(foundation::SerialQueue::make("AssetImageGenerator"))
{
}

AssetImageGenerator::~AssetImageGenerator() = default;

void AssetImageGenerator::setMaximumSize(std::optional<Size> size)
{
    std::lock_guard guard(m_mutex);
    m_maximumSize = size;
}

void AssetImageGenerator::setAppliesPreferredTrackTransform(bool applies)
{
    std::lock_guard guard(m_mutex);
    m_appliesPreferredTrackTransform = applies;
}

void AssetImageGenerator::setHeldBack(bool held)
{
    {
        std::lock_guard guard(m_mutex);
        m_isHeldBack = held;
    }
    m_released.notify_all();
}

void AssetImageGenerator::cancelAllImageGeneration()
{
    {
        std::lock_guard guard(m_mutex);
        ++m_generation;
    }
    m_released.notify_all();
}

void AssetImageGenerator::generateImagesAsynchronously(std::vector<media::MediaTime> times, Handler handler)
{
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(m_mutex);
        generation = m_generation;
    }
    // The queue's block holds the generator until its times are answered.
    m_queue->async([self = shared_from_this(), times = std::move(times), handler = std::move(handler), generation] {
        self->generate(times, handler, generation);
    });
}

void AssetImageGenerator::generate(std::vector<media::MediaTime> times, const Handler& handler, std::uint64_t generation)
{
    std::optional<Size> maximumSize;
    bool orients = false;
    {
        std::lock_guard guard(m_mutex);
        maximumSize = m_maximumSize;
        orients = m_appliesPreferredTrackTransform;
    }
    if (!m_decoding) {
        m_decoding = std::make_shared<Decoding>();
        auto tracks = m_asset->tracksWithMediaType(media::MediaType::video);
        if (tracks.empty()) {
            m_decoding->error = "The asset has no video track.";
        } else {
            m_decoding->track = tracks.front();
            try {
                m_decoding->decoder = media::FrameDecoder::open(*m_decoding->track, media::kCVPixelFormatType_32ARGB, std::nullopt,
                    std::nullopt, media::FrameDecoder::Access::random);
            } catch (const media::AssetReaderError& error) {
                m_decoding->error = error.description();
            }
        }
    }
    auto context = ImageContext::make();
    for (const auto& time : times) {
        bool cancelled = false;
        {
            std::unique_lock guard(m_mutex);
            m_released.wait(guard, [&] { return !m_isHeldBack || m_generation != generation; });
            cancelled = m_generation != generation;
        }
        if (cancelled) {
            handler(time, nullptr, media::MediaTime::invalidTime(), Result::cancelled, std::nullopt);
            continue;
        }
        if (!m_decoding->decoder) {
            handler(time, nullptr, media::MediaTime::invalidTime(), Result::failed, m_decoding->error);
            continue;
        }
        std::optional<media::FrameDecoder::Frame> frame;
        std::optional<std::string> failure;
        try {
            if (m_decoding->track->timeRange().containsTime(time))
                frame = m_decoding->decoder->frame(time);
        } catch (const media::AssetReaderError& error) {
            failure = error.description();
        }
        if (!frame) {
            handler(time, nullptr, media::MediaTime::invalidTime(), Result::failed, failure.value_or("No frame at the time."));
            continue;
        }
        auto recipe = CIImage::withPixelBuffer(frame->buffer);
        if (orients)
            recipe = orientedByTrackTransform(recipe, m_decoding->track->preferredTransform());
        const auto extent = recipe.extent();
        if (maximumSize && (extent.width() > maximumSize->width || extent.height() > maximumSize->height)) {
            const double scale = std::min(maximumSize->width / extent.width(), maximumSize->height / extent.height());
            recipe = recipe.transformed(AffineTransform::scale(scale, scale), true);
        }
        auto image = context->createImage(recipe, recipe.extent());
        if (!image) {
            handler(time, nullptr, media::MediaTime::invalidTime(), Result::failed, std::string("The frame cannot be drawn."));
            continue;
        }
        handler(time, std::move(image), frame->time, Result::succeeded, std::nullopt);
    }
}

}
