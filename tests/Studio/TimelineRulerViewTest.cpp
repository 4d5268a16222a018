#include "Studio/UI/View/Timeline/TimelineRulerView.hpp"

#include "Platform/UI/Font.hpp"
#include "Studio/UI/Component/Color.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace studio {
namespace { namespace TAVRO_TEST_FILE {

using petrin::Rect;

class TimelineRulerViewTest : public support::WidgetTest {
protected:
    std::shared_ptr<TimelineRulerView> ruler = platform::ui::ViewNode::make<TimelineRulerView>();

    QImage paint(double width, std::optional<Rect> exposed = std::nullopt)
    {
        ruler->setFrame(Rect::make(0, 0, width, 25));
        QImage image(int(width), 25, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        ruler->render(painter, exposed.value_or(Rect::make(0, 0, width, 25)));
        return image;
    }

    static int grey(const QImage& image, int x, int y) { return image.pixelColor(x, y).green(); }
};

TEST_F(TimelineRulerViewTest, DivisionsFollowTheZoom)
{
    EXPECT_EQ(ruler->secondLength(), 25);
    EXPECT_EQ(ruler->frameRate(), 24);
    EXPECT_EQ(ruler->division(), 1);
    EXPECT_EQ(ruler->subdivisionCount(), 0);
    EXPECT_EQ(ruler->intrinsicContentSize(), petrin::Size(-1, 25));

    const struct {
        double secondLength;
        double division;
        std::int64_t frames;
        std::int64_t subdivisions;
    } cases[] = {
        {1.25, 120, 2880, 5}, {10, 15, 360, 5}, {25, 7.5, 180, 5}, {100, 2.5, 60, 5},
        {200, 1, 24, 4},      {500, 0.5, 12, 12}, {1000, 0.25, 6, 6}, {2000, 1.0 / 12, 2, 2},
    };
    // A rate that is not finite and positive is ignored, so every pass gives the 24-fps table.
    for (double ignoredRate : {24.0, 0.0, std::nan(""), -5.0}) {
        ruler->setFrameRate(ignoredRate);
        EXPECT_EQ(ruler->frameRate(), 24);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.secondLength);
            ruler->setSecondLength(c.secondLength);
            EXPECT_NEAR(ruler->division(), c.division, 1e-12);
            EXPECT_EQ(std::llround(ruler->division() * 24), c.frames);
            EXPECT_EQ(ruler->subdivisionCount(), c.subdivisions);
        }
    }
}

TEST_F(TimelineRulerViewTest, DrawsTicksAndLabelsAtTheDefaultZoom)
{
    ruler->setSecondLength(25);
    const QImage image = paint(1000);
    EXPECT_EQ(ruler->labelsDrawn(), 6);
    support::writeScreenshot(image, QStringLiteral("25"));

    const int background = grey(image, 100, 1);
    EXPECT_NEAR(background, 0.2 * 0.9 * 255, 2);
    auto label = TimeString::make(0, platform::ui::Font::labelFont(10));
    const double labelWidth = label->size().width;
    const double length = 187.5;
    for (int i = 0; i <= 5; ++i) {
        SCOPED_TRACE(i);
        const double x = i * length;
        // The division tick: 13 points high, centred (rows 6 … 18); nothing above or below.
        // Ticks are whole pixels: one at x.5 takes the column to its right.
        const int column = int(std::floor(x + 0.5));
        EXPECT_GT(grey(image, column, 6), background + 10);
        EXPECT_GT(grey(image, column, 18), background + 10);
        EXPECT_EQ(grey(image, column, 5), background);
        EXPECT_EQ(grey(image, column, 19), background);
        if (x == std::floor(x)) {
            EXPECT_NEAR(grey(image, column, 12), 0.4 * 255, 2);
        }
        // The label, 6 points right of the tick, in light grey; nothing bright before it.
        int bright = 0;
        for (int lx = int(x) + 6; lx < int(x + 6 + labelWidth) && lx < 1000; ++lx)
            for (int y = 0; y < 25; ++y)
                bright += grey(image, lx, y) > 108;
        EXPECT_GT(bright, 0);
        for (int lx = int(x) + 2; lx < int(x) + 5; ++lx)
            for (int y = 0; y < 25; ++y)
                EXPECT_LT(grey(image, lx, y), 108);
        if (i == 5)
            continue;
        // Subdivision ticks 11 points high (rows 7 … 17), 38, 75, 113, 150 and 188 points on.
        for (int offset : {38, 75, 113, 150, 188}) {
            SCOPED_TRACE(offset);
            const double tickX = x + offset;
            // The last one stands under the next division's tick, drawn after it.
            if (tickX != std::floor(tickX) || offset == 188)
                continue;
            const int tick = int(tickX);
            EXPECT_EQ(grey(image, tick, 6), background);
            EXPECT_EQ(grey(image, tick, 18), background);
            const bool underLabel = labelWidth + 9 > offset;
            const double alpha = 0.5 * (underLabel ? 0.33 : 1.0);
            const double expected = (0.4 * alpha + 0.2 * 0.9 * (1 - alpha)) * 255;
            // Under a label the digits cover the middle rows; the top and bottom show the tick alone.
            for (int y = 7; y <= 17; ++y) {
                if (!underLabel || y == 7 || y == 17) {
                    EXPECT_NEAR(grey(image, tick, y), expected, 3) << y;
                }
            }
        }
    }
    // Above and below the ticks only the strip shows.
    for (int x = 0; x < 1000; ++x) {
        EXPECT_EQ(grey(image, x, 2), background) << x;
        EXPECT_EQ(grey(image, x, 22), background) << x;
    }
}

TEST_F(TimelineRulerViewTest, DrawsOnlyWhatMeetsTheDirtyRectangle)
{
    ruler->setSecondLength(25);
    const QImage full = paint(1000);
    const QImage part = paint(1000, Rect::make(400, 0, 200, 25));
    EXPECT_EQ(ruler->labelsDrawn(), 2);
    for (int x = 400; x < 600; ++x)
        for (int y = 0; y < 25; ++y)
            ASSERT_EQ(full.pixel(x, y), part.pixel(x, y)) << x << ", " << y;
}

TEST_F(TimelineRulerViewTest, ScreenshotsAtTheZoomLimits)
{
    for (double secondLength : {1.25, 500.0}) {
        ruler->setSecondLength(secondLength);
        const QImage image = paint(1000);
        EXPECT_GT(ruler->labelsDrawn(), 1);
        support::writeScreenshot(image, QString::number(secondLength));
    }
}

}}
}
