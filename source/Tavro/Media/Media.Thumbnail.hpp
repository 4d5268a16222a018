#pragma once

#include <filesystem>
#include <memory>

namespace platform::graphics {
class MultiImage;
}

namespace tavro {

// The movie's frame at time zero, none when there is none (a warning line says why
// when the movie cannot be read). Waits for the generator, which decodes on a queue
// of its own; any thread.
std::shared_ptr<platform::graphics::MultiImage> movieFirstFrame(const std::filesystem::path& url);

// The preview filled to 256 × 256, rendered; none without pixels.
std::shared_ptr<platform::graphics::MultiImage> thumbnailOf(const std::shared_ptr<platform::graphics::MultiImage>& preview);

}
