#pragma once

#include "Platform/Graphics/ImageContext.hpp"

#include <memory>

namespace studio {

// The context that draws the compositor's frames and the cache's files: a new one
// per call, which callers keep. There is no GPU device to choose among here, so the
// search for a device always ends at "no device": a CPU context without options.
inline std::shared_ptr<platform::graphics::ImageContext> defaultImageContext()
{
    return platform::graphics::ImageContext::make();
}

}
