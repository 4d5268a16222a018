#pragma once

#include <filesystem>

namespace platform::graphics {

class CIImage;

// Writes the recipe's pixels over its extent as a TIFF file: 8-bit RGBA, straight
// (not premultiplied) alpha, LZW compression. Throws `std::runtime_error` saying
// why when the picture is empty or the file cannot be encoded or written. Any thread.
void writeTIFF(const CIImage& image, const std::filesystem::path& path);

}
