#include "Platform/Graphics/GIFSource.Blocks.hpp"

#include <cstring>

namespace platform::graphics {

namespace {

// A bounds-checked cursor: every read says whether the bytes were there.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> data) : m_data(data) { }

    bool byte(std::uint8_t& value)
    {
        if (m_position >= m_data.size())
            return false;
        value = m_data[m_position++];
        return true;
    }
    bool word(int& value)
    {
        if (m_data.size() - m_position < 2)
            return false;
        value = int(m_data[m_position]) | (int(m_data[m_position + 1]) << 8);
        m_position += 2;
        return true;
    }
    bool skip(std::size_t count)
    {
        if (m_data.size() - m_position < count)
            return false;
        m_position += count;
        return true;
    }
    const std::uint8_t* here() const { return m_data.data() + m_position; }
    std::size_t remaining() const { return m_data.size() - m_position; }

    // Skips a chain of data sub-blocks up to and including its zero terminator.
    bool skipSubBlocks()
    {
        for (;;) {
            std::uint8_t size = 0;
            if (!byte(size))
                return false;
            if (size == 0)
                return true;
            if (!skip(size))
                return false;
        }
    }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_position = 0;
};

std::size_t colorTableSize(std::uint8_t packed)
{
    return (packed & 0x80) ? 3u * (1u << ((packed & 0x07) + 1)) : 0u;
}

}

std::optional<GIFBlocks> walkGIFBlocks(std::span<const std::uint8_t> data)
{
    if (data.size() < 6 || (std::memcmp(data.data(), "GIF87a", 6) != 0 && std::memcmp(data.data(), "GIF89a", 6) != 0))
        return std::nullopt;
    Cursor cursor(data);
    cursor.skip(6);

    GIFBlocks blocks;
    std::uint8_t packed = 0;
    if (!cursor.word(blocks.screenWidth) || !cursor.word(blocks.screenHeight) || !cursor.byte(packed) || !cursor.skip(2)
        || !cursor.skip(colorTableSize(packed)))
        return std::nullopt;

    std::optional<int> pendingDelay;
    for (;;) {
        std::uint8_t introducer = 0;
        if (!cursor.byte(introducer))
            return blocks;
        if (introducer == 0x3B) {
            blocks.isComplete = true;
            return blocks;
        }
        if (introducer == 0x21) {
            std::uint8_t label = 0;
            if (!cursor.byte(label))
                return blocks;
            if (label == 0xF9 && cursor.remaining() >= 5 && cursor.here()[0] >= 4) {
                // Block size, packed fields, delay (little-endian), transparent index.
                pendingDelay = int(cursor.here()[2]) | (int(cursor.here()[3]) << 8);
            }
            if (!cursor.skipSubBlocks())
                return blocks;
            continue;
        }
        if (introducer == 0x2C) {
            GIFBlocks::Frame frame;
            std::uint8_t imagePacked = 0;
            std::uint8_t minimumCodeSize = 0;
            if (!cursor.word(frame.left) || !cursor.word(frame.top) || !cursor.word(frame.width) || !cursor.word(frame.height)
                || !cursor.byte(imagePacked) || !cursor.skip(colorTableSize(imagePacked)) || !cursor.byte(minimumCodeSize)
                || !cursor.skipSubBlocks()) {
                blocks.endsInsideAnImage = true;
                return blocks;
            }
            // A Graphic Control Extension governs only the image that follows it.
            frame.delayCentiseconds = pendingDelay;
            pendingDelay.reset();
            blocks.frames.push_back(frame);
            continue;
        }
        // Bytes that start no block: what came before stands.
        return blocks;
    }
}

}
