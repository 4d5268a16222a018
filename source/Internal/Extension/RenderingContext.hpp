#pragma once

#include "Platform/Graphics/ImageContext.hpp"

#include <memory>
#include <optional>

namespace internal {

// Image contexts for the media paths. This system renders on the CPU only, so
// every context is made without a GPU device, and says so in the log.
struct CIContext {
    static std::shared_ptr<platform::graphics::ImageContext> create(
        std::optional<platform::graphics::ImageContext::Options> options = std::nullopt);
};

}
