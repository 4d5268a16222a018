#include "Studio/Output/VideoComposition.hpp"

#include "Studio/Output/Compositor.hpp"

#include "Studio/Studio/Track.hpp"

namespace studio {

std::shared_ptr<VideoComposition> VideoComposition::make()
{
    auto instruction = LayerInstruction::make();
    auto composition = std::shared_ptr<VideoComposition>(new VideoComposition(instruction));
    composition->setCustomVideoCompositorClass([] { return VideoCompositor::make(); });
    composition->setInstructions({instruction});
    return composition;
}

VideoComposition::VideoComposition(std::shared_ptr<LayerInstruction> instruction)
    : m_instruction(std::move(instruction))
{
}

}
