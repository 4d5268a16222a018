#pragma once

#include "Support/Process.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace gifFixture {

// One frame of a hand-made GIF: every pixel is palette entry `colorIndex` (0 red,
// 1 green, 2 blue, 3 white); a Graphic Control Extension with the raw delay precedes
// the image when one is given.
struct Frame {
    int colorIndex = 0;
    std::optional<int> delayCentiseconds;
};

// A GIF89a of `width`×`height` images with a four-colour global table, on a logical
// screen of that size unless `screenWidth`×`screenHeight` is given. The LZW data clears
// its table every two codes, so it stays at three bits a code and any decoder reads it.
inline std::vector<std::uint8_t> makeGIF(const std::vector<Frame>& frames, int width = 4, int height = 2, int screenWidth = 0, int screenHeight = 0)
{
    std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    auto word = [&](int value) {
        out.push_back(std::uint8_t(value & 0xFF));
        out.push_back(std::uint8_t((value >> 8) & 0xFF));
    };
    word(screenWidth > 0 ? screenWidth : width);
    word(screenHeight > 0 ? screenHeight : height);
    out.push_back(0x81); // global table of 4 entries
    out.push_back(0);
    out.push_back(0);
    const std::uint8_t palette[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    out.insert(out.end(), palette, palette + 12);
    for (const auto& frame : frames) {
        if (frame.delayCentiseconds) {
            out.insert(out.end(), {0x21, 0xF9, 0x04, 0x00});
            word(*frame.delayCentiseconds);
            out.insert(out.end(), {0x00, 0x00});
        }
        out.push_back(0x2C);
        word(0);
        word(0);
        word(width);
        word(height);
        out.push_back(0);
        out.push_back(2); // minimum code size
        std::vector<std::uint8_t> bits;
        std::uint32_t accumulator = 0;
        int count = 0;
        auto code = [&](int value) {
            accumulator |= std::uint32_t(value) << count;
            count += 3;
            while (count >= 8) {
                bits.push_back(std::uint8_t(accumulator & 0xFF));
                accumulator >>= 8;
                count -= 8;
            }
        };
        const int pixels = width * height;
        for (int i = 0; i < pixels; ++i) {
            if (i % 2 == 0)
                code(4);
            code(frame.colorIndex);
        }
        code(5);
        if (count > 0)
            bits.push_back(std::uint8_t(accumulator & 0xFF));
        for (std::size_t offset = 0; offset < bits.size(); offset += 255) {
            const std::size_t size = std::min<std::size_t>(255, bits.size() - offset);
            out.push_back(std::uint8_t(size));
            out.insert(out.end(), bits.begin() + std::ptrdiff_t(offset), bits.begin() + std::ptrdiff_t(offset + size));
        }
        out.push_back(0);
    }
    out.push_back(0x3B);
    return out;
}

inline void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}
