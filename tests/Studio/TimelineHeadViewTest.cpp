#include "Studio/UI/View/Timeline/TimelineHeadView.hpp"
#include "Studio/UI/View/Timeline/TimelineRenderProgressIndicator.hpp"

#include "Studio/UI/Component/Color.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QImage>
#include <QPainter>

namespace studio {
namespace { namespace TAVRO_TEST_FILE {

using petrin::Rect;

QImage paint(platform::ui::ViewNode& node, double width, double height, QColor background, std::optional<Rect> exposed = std::nullopt)
{
    node.setFrame(Rect::make(0, 0, width, height));
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    node.render(painter, exposed.value_or(Rect::make(0, 0, width, height)));
    return image;
}

class TimelineHeadViewTest : public support::WidgetTest { };

TEST_F(TimelineHeadViewTest, DrawsTheMarkerAndTheLineFromItsTip)
{
    auto head = platform::ui::ViewNode::make<TimelineHeadView>();
    EXPECT_EQ(head->intrinsicContentSize(), petrin::Size(9, -1));
    const QColor background(40, 40, 40);
    const QImage image = paint(*head, 9, 200, background);
    support::writeScreenshot(image.scaled(90, 2000), QStringLiteral("head"));

    const QColor yellow = Color::deepYellow();
    EXPECT_EQ(image.pixelColor(4, 100), yellow);
    EXPECT_EQ(image.pixelColor(4, 199), yellow);
    EXPECT_EQ(image.pixelColor(0, 100), background);
    EXPECT_EQ(image.pixelColor(8, 100), background);
    // Inside the marker: yellow at a quarter over the background.
    const QColor inside = image.pixelColor(4, 5);
    EXPECT_NEAR(inside.red(), 0.25 * 255 + 0.75 * 40, 2);
    EXPECT_NEAR(inside.green(), 0.25 * 187 + 0.75 * 40, 2);
    EXPECT_NEAR(inside.blue(), 0.75 * 40, 2);
    // The border: the sides at x 1.5 and 7.5 and the top at y 0.5, half covering their pixels.
    for (auto [x, y] : {std::pair {1, 5}, {7, 5}, {4, 0}})
        EXPECT_GT(image.pixelColor(x, y).red(), inside.red() + 20) << x << ", " << y;
    // Rounded top corners: the corner pixel takes less than the side does.
    EXPECT_LT(image.pixelColor(1, 0).red(), image.pixelColor(1, 5).red());
    // Nothing outside the marker and the line.
    for (auto [x, y] : {std::pair {0, 5}, {8, 5}, {1, 12}, {7, 12}})
        EXPECT_EQ(image.pixelColor(x, y), background) << x << ", " << y;

    // The path is kept: a second draw paints the same.
    EXPECT_EQ(paint(*head, 9, 200, background), image);
}

TEST_F(TimelineHeadViewTest, ArcBetweenTwoLines)
{
    QPainterPath path;
    path.moveTo(0, 10);
    appendArc(path, QPointF(0, 0), QPointF(10, 0), 2);
    // Ends where the arc meets the second line, 2 points from the corner.
    EXPECT_NEAR(path.currentPosition().x(), 2, 1e-9);
    EXPECT_NEAR(path.currentPosition().y(), 0, 1e-9);
    // A line to (0, 2), then the arc: its middle lies on the circle of radius 2 around (2, 2).
    ASSERT_EQ(path.elementCount(), 5);
    QPointF points[4];
    for (int i = 0; i < 4; ++i)
        points[i] = path.elementAt(i + 1);
    EXPECT_EQ(points[0], QPointF(0, 2));
    const QPointF middle = (points[0] + 3 * points[1] + 3 * points[2] + points[3]) / 8;
    EXPECT_NEAR(std::hypot(middle.x() - 2, middle.y() - 2), 2, 1e-3);

    QPainterPath straight;
    straight.moveTo(0, 0);
    appendArc(straight, QPointF(5, 0), QPointF(10, 0), 1);
    EXPECT_EQ(straight.currentPosition(), QPointF(5, 0));
}

class TimelineRenderProgressIndicatorTest : public support::WidgetTest {
protected:
    std::shared_ptr<TimelineRenderProgressIndicator> strip = platform::ui::ViewNode::make<TimelineRenderProgressIndicator>();

    QImage paintStrip(std::optional<Rect> exposed = std::nullopt) { return paint(*strip, 200, 6, Qt::transparent, exposed); }
    static bool red(const QImage& image, int x, int y = 0) { return image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).alpha() > 200; }
    static bool clear(const QImage& image, int x, int y = 0) { return image.pixelColor(x, y).alpha() == 0; }
};

TEST_F(TimelineRenderProgressIndicatorTest, DefaultsAndIgnoredRates)
{
    EXPECT_EQ(strip->frameRate(), 24);
    EXPECT_EQ(strip->secondLength(), 100);
    EXPECT_TRUE(strip->pendingFrames().empty());
    EXPECT_EQ(strip->intrinsicContentSize(), petrin::Size(-1, 6));
    for (double rate : {0.0, -1.0, std::nan("")}) {
        strip->setFrameRate(rate);
        EXPECT_EQ(strip->frameRate(), 24);
    }
    strip->setFrameRate(30);
    EXPECT_EQ(strip->frameRate(), 30);
}

TEST_F(TimelineRenderProgressIndicatorTest, RunsOfPendingFrames)
{
    // No frames: nothing at all.
    const QImage empty = paintStrip();
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 6; ++y)
            ASSERT_TRUE(clear(empty, x, y));

    Renderer::FrameSet second;
    for (std::int64_t frame = 0; frame < 24; ++frame)
        second.insert(frame);
    strip->setPendingFrames(second);
    QImage image = paintStrip();
    support::writeScreenshot(image.scaled(800, 24), QStringLiteral("second"));
    EXPECT_TRUE(red(image, 0));
    EXPECT_TRUE(red(image, 95));
    EXPECT_TRUE(clear(image, 97));
    EXPECT_TRUE(clear(image, 50, 1));

    strip->setPendingFrames({0, 1, 2, 10, 11});
    image = paintStrip();
    EXPECT_TRUE(red(image, 8));
    EXPECT_TRUE(clear(image, 20));
    EXPECT_TRUE(red(image, 42));
    EXPECT_TRUE(red(image, 45));
    EXPECT_TRUE(clear(image, 47));

    strip->setPendingFrames({48});
    strip->setSecondLength(25);
    image = paintStrip();
    int painted = 0;
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 6; ++y)
            painted += !clear(image, x, y);
    EXPECT_EQ(painted, 1);
    EXPECT_TRUE(red(image, 50));
}

TEST_F(TimelineRenderProgressIndicatorTest, DrawsOnlyWhatMeetsTheDirtyRectangle)
{
    Renderer::FrameSet frames;
    for (std::int64_t frame = 0; frame < 48; ++frame)
        if (frame % 7 != 3)
            frames.insert(frame);
    strip->setPendingFrames(frames);
    const QImage full = paintStrip();
    const QImage part = paintStrip(Rect::make(60, 0, 50, 6));
    for (int x = 60; x < 110; ++x)
        for (int y = 0; y < 6; ++y)
            ASSERT_EQ(full.pixel(x, y), part.pixel(x, y)) << x << ", " << y;
}

}}
}
