#include "Avwrap/BitmapInfo.hpp"
#include "Avwrap/Error.hpp"
#include "Avwrap/Frame.hpp"
#include "Avwrap/MediaType.hpp"
#include "Avwrap/Packet.hpp"
#include "Avwrap/PixelFormat.hpp"
#include "Avwrap/Rational.hpp"
#include "Avwrap/SampleFormat.hpp"

#include <gtest/gtest.h>

namespace avwrap {
namespace { namespace TAVRO_TEST_FILE {

TEST(Frame, StartsWithoutTimestampOrSize)
{
    auto frame = Frame::make();
    EXPECT_FALSE(frame->pts().has_value());
    EXPECT_EQ(frame->width(), 0);
    EXPECT_EQ(frame->height(), 0);

    frame->setPts(0);
    EXPECT_EQ(frame->pts(), std::optional<std::int64_t>(0));
    frame->setPts(std::nullopt);
    EXPECT_FALSE(frame->pts().has_value());
    EXPECT_EQ(frame->pointer()->pts, AV_NOPTS_VALUE);
}

TEST(Frame, BufferAllocatesOnlyWithAnAlignmentAndOnce)
{
    auto frame = Frame::make();
    auto none = frame->buffer(std::nullopt);
    for (const auto& entry : none)
        EXPECT_FALSE(entry.has_value());

    frame->setWidth(4);
    frame->setHeight(4);
    frame->setPixelFormat(PixelFormat::argb);
    auto first = frame->buffer(32);
    ASSERT_TRUE(first[0].has_value());
    EXPECT_GE(first[0]->size, static_cast<std::size_t>(4 * 4 * 4));
    for (int index = 1; index < 8; ++index)
        EXPECT_FALSE(first[index].has_value());

    auto second = frame->buffer(32);
    ASSERT_TRUE(second[0].has_value());
    EXPECT_EQ(second[0]->data, first[0]->data);
    EXPECT_EQ(second[0]->buffer, first[0]->buffer);
}

TEST(Frame, BufferWithoutSizeThrowsFFmpegsError)
{
    auto frame = Frame::make();
    EXPECT_THROW(frame->buffer(32), FFmpegError);
}

TEST(Packet, CarriesItsStreamAndRescales)
{
    auto packet = Packet::make();
    EXPECT_EQ(packet->pointer()->size, 0);
    packet->setStream(3);
    EXPECT_EQ(packet->stream(), 3);

    packet->pointer()->pts = 10;
    packet->pointer()->dts = 10;
    packet->pointer()->duration = 1;
    packet->rescale(Rational(1, 10), Rational(1, 100));
    EXPECT_EQ(packet->pointer()->pts, 100);
    EXPECT_EQ(packet->pointer()->dts, 100);
    EXPECT_EQ(packet->pointer()->duration, 10);
}

TEST(Rational, ComparesExactlyAndInverts)
{
    EXPECT_FALSE(Rational(1, 2) == Rational(2, 4));
    EXPECT_EQ(Rational(1, 25).inverted(), Rational(25, 1));
    auto native = Rational(1, 100).native();
    EXPECT_EQ(native.num, 1);
    EXPECT_EQ(native.den, 100);
    EXPECT_EQ(avwrapped(AVRational { 3, 7 }), Rational(3, 7));
}

TEST(MediaType, NativeIsPositionMinusOne)
{
    EXPECT_EQ(native(MediaType::video), AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(static_cast<int>(native(MediaType::unknown)), -1);
    EXPECT_EQ(static_cast<int>(native(MediaType::nb)), 5);
    EXPECT_EQ(avwrapped(AVMEDIA_TYPE_AUDIO), MediaType::audio);
    EXPECT_EQ(avwrapped(AVMEDIA_TYPE_UNKNOWN), MediaType::unknown);
    EXPECT_EQ(avwrapped(AVMEDIA_TYPE_ATTACHMENT), MediaType::attachment);
}

TEST(PixelFormat, NumbersAreFFmpegs)
{
    EXPECT_EQ(PixelFormat::pal8.rawValue, 11);
    EXPECT_EQ(PixelFormat::argb.rawValue, 25);
    EXPECT_EQ(PixelFormat::rgba.rawValue, 26);
    EXPECT_EQ(PixelFormat::abgr.rawValue, 27);
    EXPECT_EQ(PixelFormat::bgra.rawValue, 28);
    EXPECT_EQ(PixelFormat::rgba.native(), AV_PIX_FMT_RGBA);
    EXPECT_EQ(avwrapped(AV_PIX_FMT_BGRA), PixelFormat::bgra);
}

TEST(SampleFormat, NumbersAndNamesAreFFmpegs)
{
    EXPECT_EQ(SampleFormat::s16.rawValue, 1);
    EXPECT_EQ(SampleFormat::fltp.rawValue, 8);
    EXPECT_EQ(SampleFormat::s64p.rawValue, 11);
    EXPECT_EQ(SampleFormat::fltp.name(), "fltp");
    EXPECT_EQ(SampleFormat::u8.name(), "u8");
    EXPECT_EQ(avwrapped(AV_SAMPLE_FMT_DBL), SampleFormat::dbl);
}

TEST(BitmapInfo, PixelFormatByAlphaAndByteOrder)
{
    using Alpha = BitmapInfo::AlphaInfo;
    struct Row {
        Alpha alpha;
        std::optional<PixelFormat> littleEndian;
        std::optional<PixelFormat> otherwise;
    };
    const Row rows[] = {
        { Alpha::premultipliedFirst, PixelFormat::bgra, PixelFormat::argb },
        { Alpha::first, PixelFormat::bgra, PixelFormat::argb },
        { Alpha::noneSkipFirst, PixelFormat::bgra, PixelFormat::argb },
        { Alpha::premultipliedLast, PixelFormat::abgr, PixelFormat::rgba },
        { Alpha::last, PixelFormat::abgr, PixelFormat::rgba },
        { Alpha::noneSkipLast, PixelFormat::abgr, PixelFormat::rgba },
        { Alpha::none, std::nullopt, std::nullopt },
        { Alpha::only, std::nullopt, std::nullopt },
        { static_cast<Alpha>(9), std::nullopt, std::nullopt },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.alpha));
        EXPECT_EQ(BitmapInfo(row.alpha, BitmapInfo::byteOrder32Host).pixelFormat(), row.littleEndian);
        EXPECT_EQ(BitmapInfo(row.alpha, 0).pixelFormat(), row.otherwise);
        EXPECT_EQ(BitmapInfo(row.alpha, BitmapInfo::byteOrder16Host).pixelFormat(), row.otherwise);
    }
    EXPECT_EQ(BitmapInfo::byteOrder16Host, 0x1000u);
    EXPECT_EQ(BitmapInfo::byteOrder32Host, 0x2000u);
}

TEST(ImageLayout, ByteAlignmentOfRows)
{
    struct Row {
        std::int64_t width, bitsPerPixel, bytesPerRow, alignment;
    };
    const Row rows[] = {
        { 100, 32, 448, 64 },
        { 100, 32, 400, 1 },  // tightly packed
        { 100, 32, 416, 32 }, // 16 bytes of padding, 416 = 13 × 32
        { 100, 32, 404, 4 },
        { 10, 8, 16, 8 },
        { 3, 24, 12, 4 },
        { 0, 32, 0, 1 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytesPerRow);
        EXPECT_EQ((ImageLayout { row.width, row.bitsPerPixel, row.bytesPerRow }.byteAlignment()), row.alignment);
    }
}

}}
}
