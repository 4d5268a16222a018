#include "Fixtures.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace avwrap::test {

std::size_t countOccurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto position = text.find(part); position != std::string::npos; position = text.find(part, position + part.size()))
        ++count;
    return count;
}

}

namespace avwrap::test {

std::shared_ptr<Frame> makePackedFrame(int width, int height, PixelFormat format, std::int64_t pts, int seed)
{
    auto frame = Frame::make();
    frame->setWidth(width);
    frame->setHeight(height);
    frame->setPixelFormat(format);
    frame->setPts(pts);
    frame->buffer(32);
    AVFrame* native = frame->pointer();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = native->data[0] + y * native->linesize[0];
        for (int x = 0; x < width; ++x) {
            row[x * 4 + 0] = static_cast<std::uint8_t>(255);
            row[x * 4 + 1] = static_cast<std::uint8_t>(x * 7 + seed * 13);
            row[x * 4 + 2] = static_cast<std::uint8_t>(y * 5 + seed * 3);
            row[x * 4 + 3] = static_cast<std::uint8_t>((x ^ y) + seed);
        }
    }
    return frame;
}

std::shared_ptr<Frame> makePlanarFrame(int width, int height, std::int64_t pts, int seed)
{
    auto frame = Frame::make();
    frame->setWidth(width);
    frame->setHeight(height);
    frame->setPixelFormat(PixelFormat(AV_PIX_FMT_YUV420P));
    frame->setPts(pts);
    frame->buffer(32);
    AVFrame* native = frame->pointer();
    for (int plane = 0; plane < 3; ++plane) {
        int planeWidth = plane ? width / 2 : width;
        int planeHeight = plane ? height / 2 : height;
        for (int y = 0; y < planeHeight; ++y) {
            std::uint8_t* row = native->data[plane] + y * native->linesize[plane];
            for (int x = 0; x < planeWidth; ++x)
                row[x] = static_cast<std::uint8_t>(x * (plane + 1) + y * 3 + seed * 11);
        }
    }
    return frame;
}

}
