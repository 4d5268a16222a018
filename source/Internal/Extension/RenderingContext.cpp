#include "Internal/Extension/RenderingContext.hpp"

#include "Platform/Foundation/SystemLog.hpp"

namespace internal {

std::shared_ptr<platform::graphics::ImageContext> CIContext::create(std::optional<platform::graphics::ImageContext::Options> options)
{
    platform::foundation::systemLog("CIContext creating without metal device.");
    return platform::graphics::ImageContext::make(options.value_or(platform::graphics::ImageContext::Options {}));
}

}
