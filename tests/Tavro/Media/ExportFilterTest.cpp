#include "Tavro/Media/Media.Task.Export.Filter.hpp"

#include "Platform/Graphics/GraphicsContext.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Tavro/Accessory/Accessory.Image.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"

#include "Media/Fakes.hpp"
#include "Platform/Media/PixelFormat.hpp"
#include "Support/Samples.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using persist::Setting;
using platform::graphics::AffineTransform;
namespace exportFilter = tavro::exportFilter;

TEST(ExportFilterLayout, TransformsAreLeftOutWhenTheyChangeNothing)
{
    Setting::Resize::Layout const fill { { 300, 300 }, { { -50, 0 }, { 400, 300 } } };
    ASSERT_TRUE(exportFilter::translation(fill));
    EXPECT_EQ(*exportFilter::translation(fill), AffineTransform::translation(-50, 0));
    ASSERT_TRUE(exportFilter::scale(fill, { 800, 600 }));
    EXPECT_EQ(*exportFilter::scale(fill, { 800, 600 }), AffineTransform::scale(0.5, 0.5));

    Setting::Resize::Layout const same { { 400, 300 }, { { 0, 0 }, { 400, 300 } } };
    EXPECT_FALSE(exportFilter::translation(same));
    EXPECT_FALSE(exportFilter::scale(same, { 400, 300 }));
    // Negative sides count by their length.
    Setting::Resize::Layout const mirrored { { 400, 300 }, { { 400, 0 }, { -400, 300 } } };
    EXPECT_FALSE(exportFilter::scale(mirrored, { 400, 300 }));
}

TEST(ExportFilterWatermark, ACapsuleOfGreyUnderTheWhiteLogo)
{
    tavro::registerResources();
    auto const image = tavro::construct(tavro::Image::UI::watermark);
    ASSERT_EQ(image.size(), QSizeF(72, 24));
    for (double const density : { 1.0, 2.0 }) {
        auto const badge = exportFilter::watermark(image, density);
        ASSERT_TRUE(badge) << density;
        EXPECT_EQ(badge->extent().size.width, 72 * density);
        EXPECT_EQ(badge->extent().size.height, 24 * density);
        ASSERT_TRUE(badge->cgImage());
        QImage const pixels = platform::graphics::toQImage(*badge->cgImage());
        auto const at = [&](double x, double y) { return pixels.pixel(int(x * density), int(y * density)); };
        // Inside the capsule where the logo is transparent: 0.334 x 0.9 premultiplied.
        QRgb const grey = at(20, 4);
        EXPECT_NEAR(qRed(grey), 77, 3);
        EXPECT_EQ(qRed(grey), qGreen(grey));
        EXPECT_EQ(qRed(grey), qBlue(grey));
        EXPECT_NEAR(qAlpha(grey), 230, 2);
        // The logo's circle: white, opaque.
        QRgb const logo = at(12, 12);
        EXPECT_NEAR(qRed(logo), 255, 3);
        EXPECT_NEAR(qBlue(logo), 255, 3);
        EXPECT_EQ(qAlpha(logo), 255);
        // Outside the capsule's round end: nothing.
        EXPECT_EQ(qAlpha(at(0.2, 0.2)), 0);
    }
    // Fractions of a pixel are dropped; nothing below one pixel.
    auto const fractional = exportFilter::watermark(image, 1.01);
    ASSERT_TRUE(fractional);
    EXPECT_EQ(fractional->extent().size.width, 72);
    EXPECT_FALSE(exportFilter::watermark(image, 0.01));
}

namespace { namespace TAVRO_TEST_FILE {

using tavro::exportFilter::Filter;
using platform::media::PixelBuffer;
using platform::media::SampleBuffer;
using SamplePtr = std::shared_ptr<SampleBuffer>;

// A test mark of 60×20 points: a 1× and a 2× picture, each an opaque square on a
// transparent ground; the 2× square sits at the left, the 1× one at the right, so a
// badge tells which one it was drawn from.
class TestMark {
public:
    TestMark()
    {
        draw(1, 40).save(QString::fromStdString(directory.file("mark.png")));
        draw(2, 5).save(QString::fromStdString(directory.file("mark@2x.png")));
        image = platform::ui::Image::named("mark", QString::fromStdString(directory.path()));
    }

    // The square's left edge in points, by density.
    static int squareLeft(double density) { return density > 1 ? 5 : 40; }

    support::TemporaryDirectory directory;
    std::optional<platform::ui::Image> image;

private:
    static QImage draw(int scale, int left)
    {
        QImage picture(60 * scale, 20 * scale, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        for (int y = 5 * scale; y < 15 * scale; ++y)
            for (int x = left * scale; x < (left + 10) * scale; ++x)
                picture.setPixel(x, y, qRgba(0, 0, 0, 255));
        return picture;
    }
};

std::uint32_t argbAt(const PixelBuffer& buffer, int x, int y)
{
    auto const layout = platform::media::pixelLayout(buffer.pixelFormat());
    auto const* pixel = static_cast<const std::uint8_t*>(buffer.baseAddress()) + std::size_t(y) * buffer.bytesPerRow() + std::size_t(x) * 4;
    return std::uint32_t(pixel[layout.alpha]) << 24 | std::uint32_t(pixel[layout.red]) << 16 | std::uint32_t(pixel[layout.green]) << 8
        | pixel[layout.blue];
}

int red(std::uint32_t argb) { return int(argb >> 16 & 0xff); }
int green(std::uint32_t argb) { return int(argb >> 8 & 0xff); }
int blue(std::uint32_t argb) { return int(argb & 0xff); }
int alpha(std::uint32_t argb) { return int(argb >> 24); }

SamplePtr solid(int width, int height, std::uint32_t argb, std::int64_t value = 0)
{
    return support::makeSample(width, height, value, 10, [argb](int, int) { return argb; });
}

// Red, green / blue, white quadrants (top row first).
SamplePtr quadrants(int width, int height)
{
    return support::makeSample(width, height, 3, 10, [=](int x, int y) -> std::uint32_t {
        bool const right = x >= width / 2, bottom = y >= height / 2;
        if (!bottom)
            return right ? 0xff00ff00u : 0xffff0000u;
        return right ? 0xffffffffu : 0xff0000ffu;
    });
}

SamplePtr withoutPixels()
{
    platform::media::SampleTimingInfo const timing { platform::media::MediaTime::invalidTime(),
        platform::media::MediaTime::make(1, 10), platform::media::MediaTime::invalidTime() };
    SamplePtr sample;
    SampleBuffer::createWithoutData({ &timing, 1 }, sample);
    return sample;
}

std::vector<std::uint8_t> bytes(const PixelBuffer& buffer)
{
    auto const* data = static_cast<const std::uint8_t*>(buffer.baseAddress());
    return { data, data + buffer.dataSize() };
}

Setting::Resize resize(Setting::Resize::Mode mode, std::optional<double> width, std::optional<double> height,
    std::optional<double> scale = std::nullopt, std::optional<bool> onlyHiDPI = std::nullopt)
{
    Setting::Resize result;
    result.mode = mode;
    result.width = width;
    result.height = height;
    result.scale = scale;
    result.onlyHiDPI = onlyHiDPI;
    return result;
}

TEST(ExportFilter, AMoviePassWithoutWatermarkLeavesEverySampleUntouched)
{
    auto const first = solid(400, 300, 0xff336699u);
    Filter filter(*first, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(filter.layout());
    EXPECT_FALSE(filter.context());
    EXPECT_FALSE(filter.pixelBufferPool());
    EXPECT_FALSE(filter.watermark());
    for (int index = 0; index < 60; ++index) {
        auto const sample = support::makeSample(400, 300, index, 10, [index](int x, int y) { return support::gradient(x, y, index); });
        auto const before = bytes(*sample->imageBuffer());
        auto const out = filter.process(sample);
        ASSERT_EQ(out, sample) << index;
        ASSERT_EQ(bytes(*out->imageBuffer()), before) << index;
    }
    // Nothing to do: not even a frame without pixels stops it.
    auto const empty = withoutPixels();
    EXPECT_EQ(filter.process(empty), empty);
}

TEST(ExportFilter, TheBadgeAloneIsDrawnOverACopyOfTheFrameWhichStaysAsItWas)
{
    TestMark const mark;
    ASSERT_TRUE(mark.image);
    ASSERT_EQ(mark.image->size(), QSizeF(60, 20));
    struct Case {
        std::uint32_t ground;
        int grey;
    };
    for (auto const& entry : { Case { 0xff000000u, 77 }, Case { 0xffffffffu, 102 } }) {
        auto const sample = solid(400, 300, entry.ground);
        Filter filter(*sample, std::nullopt, std::nullopt, mark.image);
        EXPECT_TRUE(filter.context());
        EXPECT_TRUE(filter.pixelBufferPool());
        ASSERT_TRUE(filter.watermark());
        auto const source = sample->imageBuffer();
        auto const before = bytes(*source);
        auto const out = filter.process(sample);
        ASSERT_NE(out, sample);
        EXPECT_EQ(out->presentationTimeStamp(), sample->presentationTimeStamp());
        auto const buffer = out->imageBuffer();
        ASSERT_NE(buffer, source);
        // A sample's buffer may be shared: it is never drawn into.
        ASSERT_EQ(bytes(*source), before);
        ASSERT_EQ(buffer->bytesPerRow(), source->bytesPerRow());
        // Every pixel outside columns 20–79 and rows 260–279 is as it was.
        auto const after = bytes(*buffer);
        int changed = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                std::size_t const at = std::size_t(y) * buffer->bytesPerRow() + std::size_t(x) * 4;
                bool const same = std::equal(before.begin() + at, before.begin() + at + 4, after.begin() + at);
                if (x >= 20 && x < 80 && y >= 260 && y < 280)
                    changed += same ? 0 : 1;
                else
                    ASSERT_TRUE(same) << x << "," << y;
            }
        EXPECT_GT(changed, 900);
        // The capsule where the mark is transparent (it is drawn from the 1× picture:
        // its square lies 40–49 points from the badge's left).
        auto const grey = argbAt(*buffer, 20 + 20, 270);
        EXPECT_NEAR(red(grey), entry.grey, 3);
        EXPECT_EQ(red(grey), green(grey));
        EXPECT_EQ(red(grey), blue(grey));
        EXPECT_EQ(alpha(grey), 255);
        auto const logo = argbAt(*buffer, 20 + 45, 270);
        EXPECT_NEAR(red(logo), 255, 3);
        EXPECT_NEAR(green(logo), 255, 3);
        EXPECT_NEAR(blue(logo), 255, 3);
        auto const unmarked = argbAt(*buffer, 20 + 8, 270);
        EXPECT_NEAR(red(unmarked), entry.grey, 3);
    }
}

TEST(ExportFilter, AHalvedTwoTimesFrameCarriesTheBadgeOfTheTwoTimesPictureHalved)
{
    TestMark const mark;
    auto const sample = solid(800, 600, 0xff000000u, 7);
    Filter filter(*sample, resize(Setting::Resize::Mode::fit, 400, 300), 2.0, mark.image);
    ASSERT_TRUE(filter.layout());
    EXPECT_EQ(filter.layout()->canvas, (petrin::Size { 400, 300 }));
    ASSERT_TRUE(filter.pixelBufferPool());
    auto const out = filter.process(sample);
    ASSERT_NE(out, sample);
    EXPECT_EQ(out->presentationTimeStamp(), platform::media::MediaTime::make(7, 10));
    EXPECT_FALSE(out->duration().isValid());
    EXPECT_FALSE(out->decodeTimeStamp().isValid());
    auto const buffer = out->imageBuffer();
    ASSERT_NE(buffer, sample->imageBuffer());
    EXPECT_EQ(buffer->width(), 400);
    EXPECT_EQ(buffer->height(), 300);
    // The badge: 60×20 px, 20 px from the left and the bottom (rows 260–279).
    EXPECT_EQ(argbAt(*buffer, 18, 270), 0xff000000u);
    EXPECT_EQ(argbAt(*buffer, 82, 270), 0xff000000u);
    EXPECT_EQ(argbAt(*buffer, 50, 257), 0xff000000u);
    EXPECT_EQ(argbAt(*buffer, 50, 282), 0xff000000u);
    EXPECT_NEAR(red(argbAt(*buffer, 50, 270)), 77, 4);
    // The 2× picture's square at 5–14 points, not the 1× one's at 40–49.
    EXPECT_NEAR(red(argbAt(*buffer, 20 + 10, 270)), 255, 4);
    EXPECT_NEAR(red(argbAt(*buffer, 20 + 45, 270)), 77, 4);
}

TEST(ExportFilter, LayoutsPlaceTheWholeFrameOnTheirBounds)
{
    // Fill: the frame covers the canvas, centred; 50 columns are cut at each side.
    auto const frame = quadrants(800, 600);
    Filter fill(*frame, resize(Setting::Resize::Mode::fill, 300, 300), std::nullopt, std::nullopt);
    ASSERT_TRUE(fill.layout());
    EXPECT_EQ(fill.layout()->canvas, (petrin::Size { 300, 300 }));
    EXPECT_EQ(fill.layout()->bounds, petrin::Rect::make(-50, 0, 400, 300));
    auto const filled = fill.process(frame)->imageBuffer();
    ASSERT_EQ(filled->width(), 300);
    ASSERT_EQ(filled->height(), 300);
    int border = -1;
    for (int x = 1; x < 300 && border < 0; ++x)
        if (red(argbAt(*filled, x, 40)) < 128 && red(argbAt(*filled, x - 1, 40)) >= 128)
            border = x;
    EXPECT_NEAR(border, 150, 1);
    EXPECT_EQ(argbAt(*filled, 0, 40), 0xffff0000u);
    EXPECT_EQ(argbAt(*filled, 299, 40), 0xff00ff00u);
    EXPECT_EQ(argbAt(*filled, 0, 260), 0xff0000ffu);
    EXPECT_EQ(argbAt(*filled, 299, 260), 0xffffffffu);
    EXPECT_FALSE(fill.process(frame) == frame);

    struct Case {
        const char* name;
        int width, height;
        Setting::Resize size;
        std::optional<double> density;
        int canvasWidth, canvasHeight;
    };
    Case const cases[] = {
        { "fit", 800, 600, resize(Setting::Resize::Mode::fit, 400, 400), std::nullopt, 400, 300 },
        { "scale of a fractional canvas", 801, 601, resize(Setting::Resize::Mode::scale, std::nullopt, std::nullopt, 0.5), std::nullopt, 401, 301 },
        { "growing", 200, 150, resize(Setting::Resize::Mode::fit, 400, 300), std::nullopt, 400, 300 },
    };
    for (auto const& entry : cases) {
        auto const sample = quadrants(entry.width, entry.height);
        Filter filter(*sample, entry.size, entry.density, std::nullopt);
        ASSERT_TRUE(filter.layout()) << entry.name;
        EXPECT_EQ(filter.layout()->bounds, petrin::Rect::make(0, 0, entry.canvasWidth, entry.canvasHeight)) << entry.name;
        for (int round = 0; round < 3; ++round) {
            auto const out = filter.process(sample);
            ASSERT_NE(out, sample) << entry.name;
            auto const buffer = out->imageBuffer();
            EXPECT_EQ(buffer->width(), entry.canvasWidth) << entry.name;
            EXPECT_EQ(buffer->height(), entry.canvasHeight) << entry.name;
            EXPECT_EQ(argbAt(*buffer, 2, 2), 0xffff0000u) << entry.name;
            EXPECT_EQ(argbAt(*buffer, entry.canvasWidth - 3, 2), 0xff00ff00u) << entry.name;
            EXPECT_EQ(argbAt(*buffer, 2, entry.canvasHeight - 3), 0xff0000ffu) << entry.name;
            EXPECT_EQ(argbAt(*buffer, entry.canvasWidth - 3, entry.canvasHeight - 3), 0xffffffffu) << entry.name;
        }
    }

    // Settings whose layout is none: the frames keep their size and their objects.
    Case const none[] = {
        { "equal size", 800, 600, resize(Setting::Resize::Mode::fit, 800, 600), 2.0, 0, 0 },
        { "only for high density", 800, 600, resize(Setting::Resize::Mode::fit, 400, 300, std::nullopt, true), 1.0, 0, 0 },
        { "scale rounding back to the frame", 800, 600, resize(Setting::Resize::Mode::scale, std::nullopt, std::nullopt, 1.0001), std::nullopt, 0, 0 },
    };
    for (auto const& entry : none) {
        auto const sample = quadrants(entry.width, entry.height);
        auto const before = bytes(*sample->imageBuffer());
        Filter filter(*sample, entry.size, entry.density, std::nullopt);
        EXPECT_FALSE(filter.layout()) << entry.name;
        EXPECT_FALSE(filter.context()) << entry.name;
        EXPECT_EQ(filter.process(sample), sample) << entry.name;
        EXPECT_EQ(bytes(*sample->imageBuffer()), before) << entry.name;
    }
}

TEST(ExportFilter, FramesOfAnotherShapeOrWithoutPixelsFail)
{
    using Kind = Filter::Error::Kind;
    auto const kindOf = [](const std::function<void()>& run) -> std::optional<Kind> {
        try {
            run();
        } catch (const Filter::Error& error) {
            return error.kind();
        }
        return std::nullopt;
    };
    auto const pixelless = withoutPixels();
    ASSERT_TRUE(pixelless);
    EXPECT_EQ(kindOf([&] { Filter(*pixelless, std::nullopt, std::nullopt, std::nullopt); }), Kind::missingImageBuffer);

    auto const first = solid(64, 48, 0xff000000u);
    Filter filter(*first, resize(Setting::Resize::Mode::scale, std::nullopt, std::nullopt, 0.5), std::nullopt, std::nullopt);
    EXPECT_EQ(kindOf([&] { filter.process(pixelless); }), Kind::missingImageBuffer);
    EXPECT_EQ(kindOf([&] { filter.process(solid(80, 48, 0xff000000u)); }), Kind::mismatchedFrame);
    auto const bgra = support::makeSample(64, 48, 0, 10, [](int, int) { return 0xff000000u; }, platform::media::kCVPixelFormatType_32BGRA);
    try {
        filter.process(bgra);
        ADD_FAILURE() << "a frame of another pixel format went through";
    } catch (const Filter::Error& error) {
        EXPECT_EQ(error.kind(), Kind::mismatchedFrame);
        EXPECT_NE(error.description().find("64x48"), std::string::npos) << error.description();
        EXPECT_NE(error.description().find("BGRA"), std::string::npos) << error.description();
    }
    EXPECT_NO_THROW(filter.process(first));

    // Without layout and badge, a later frame without pixels passes.
    Filter plain(*first, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(plain.process(pixelless), pixelless);
}

}}
