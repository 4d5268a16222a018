#include "Internal/Extension/RenderingContext.hpp"

#include "Internal/Log/Logger.hpp"

#include <string>

namespace internal {

std::shared_ptr<platform::graphics::ImageContext> CIContext::create(std::optional<platform::graphics::ImageContext::Options> options)
{
    Logger::defaultInstance()->logInfo([] { return std::string("CIContext") + " creating without metal device."; });
    return platform::graphics::ImageContext::make(options.value_or(platform::graphics::ImageContext::Options {}));
}

}
