#include "Platform/Media/VideoCompositionDescription.hpp"

namespace platform::media {

std::shared_ptr<VideoCompositionDescription> VideoCompositionDescription::make()
{
    return std::shared_ptr<VideoCompositionDescription>(new VideoCompositionDescription());
}

VideoCompositionDescription::Fields VideoCompositionDescription::fields() const
{
    std::lock_guard guard(m_mutex);
    return m_fields;
}

AssetSize VideoCompositionDescription::renderSize() const
{
    std::lock_guard guard(m_mutex);
    return m_fields.renderSize;
}

void VideoCompositionDescription::setRenderSize(AssetSize size)
{
    std::lock_guard guard(m_mutex);
    m_fields.renderSize = size;
}

MediaTime VideoCompositionDescription::frameDuration() const
{
    std::lock_guard guard(m_mutex);
    return m_fields.frameDuration;
}

void VideoCompositionDescription::setFrameDuration(MediaTime duration)
{
    std::lock_guard guard(m_mutex);
    m_fields.frameDuration = duration;
}

std::vector<std::shared_ptr<VideoCompositionInstruction>> VideoCompositionDescription::instructions() const
{
    std::lock_guard guard(m_mutex);
    return m_fields.instructions;
}

void VideoCompositionDescription::setInstructions(std::vector<std::shared_ptr<VideoCompositionInstruction>> instructions)
{
    std::lock_guard guard(m_mutex);
    m_fields.instructions.swap(instructions);
}

VideoCompositorFactory VideoCompositionDescription::customVideoCompositorClass() const
{
    std::lock_guard guard(m_mutex);
    return m_fields.compositor;
}

void VideoCompositionDescription::setCustomVideoCompositorClass(VideoCompositorFactory factory)
{
    std::lock_guard guard(m_mutex);
    m_fields.compositor = std::move(factory);
}

std::shared_ptr<VideoCompositionInstruction> VideoCompositionDescription::instruction(const MediaTime& time) const
{
    for (auto& instruction : instructions()) {
        if (instruction && instruction->timeRange().containsTime(time))
            return instruction;
    }
    return nullptr;
}

std::shared_ptr<const VideoCompositionDescription> VideoCompositionDescription::copy() const
{
    return mutableCopy();
}

std::shared_ptr<VideoCompositionDescription> VideoCompositionDescription::mutableCopy() const
{
    auto copy = make();
    copy->m_fields = fields();
    return copy;
}

}
