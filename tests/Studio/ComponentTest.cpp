#include "Studio/UI/Component/ClipView.hpp"
#include "Studio/UI/Component/Color.hpp"
#include "Studio/UI/Component/Control.hpp"
#include "Studio/UI/Component/TimeString.hpp"

#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Font.hpp"
#include "Support/WidgetApplication.hpp"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace studio {
namespace { namespace TAVRO_TEST_FILE {

using petrin::Point;

class ColorTest : public support::WidgetTest { };

TEST_F(ColorTest, PaletteHoldsTheEightColours)
{
    const struct {
        const char* name;
        QColor actual;
        QColor expected;
    } cases[] = {
        {"darkGrey", Color::darkGrey(), QColor::fromRgbF(0.2f, 0.2f, 0.2f)},
        {"grey", Color::grey(), QColor::fromRgbF(0.4f, 0.4f, 0.4f)},
        {"lightGrey", Color::lightGrey(), QColor::fromRgbF(0.6f, 0.6f, 0.6f)},
        {"brightYellow", Color::brightYellow(), QColor(248, 231, 28)},
        {"deepYellow", Color::deepYellow(), QColor(255, 187, 0)},
        {"brightRed", Color::brightRed(), QColor(255, 45, 85)},
        {"deepRed", Color::deepRed(), QColor(255, 0, 0)},
        {"blue", Color::blue(), QColor(0, 99, 225)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual.rgba(), c.expected.rgba());
        EXPECT_EQ(c.actual.alphaF(), 1.0f);
    }
    EXPECT_EQ(Color::blue(), platform::ui::systemColor(platform::ui::SystemColor::selectedContentBackground, platform::ui::Appearance::aqua()));
    // Made once: the same object on every call.
    EXPECT_EQ(&Color::darkGrey(), &Color::darkGrey());
}

TEST_F(ColorTest, ShadowScalesEachComponentAndKeepsAlpha)
{
    const QColor pad = Color::shadow(Color::darkGrey(), 0.2);
    EXPECT_EQ(pad, QColor::fromRgbF(0.16f, 0.16f, 0.16f));
    const QColor halfRed = Color::shadow(QColor::fromRgbF(1.0f, 0.5f, 0.0f, 0.5f), 0.5);
    EXPECT_NEAR(halfRed.redF(), 0.5, 1e-4);
    EXPECT_NEAR(halfRed.greenF(), 0.25, 1e-4);
    EXPECT_EQ(halfRed.blueF(), 0.0f);
    EXPECT_NEAR(halfRed.alphaF(), 0.5, 1e-4);
}

class ControlTest : public support::WidgetTest { };

TEST_F(ControlTest, ControlAndSubclassesAreFlipped)
{
    class Derived : public Control { };
    Control control;
    Derived derived;
    EXPECT_TRUE(control.isFlipped());
    EXPECT_TRUE(derived.isFlipped());
}

class ClipViewTest : public support::WidgetTest {
protected:
    ClipViewTest()
    {
        scrollView.resize(200, 100);
        clipView = new ClipView;
        scrollView.setContentView(clipView);
        auto* document = new QWidget;
        document->resize(2000, 1000);
        scrollView.setDocumentView(document);
        scrollView.show();
        QApplication::processEvents();
    }

    Point origin() const { return clipView->bounds().origin; }

    void wheel(int dx, int dy)
    {
        QWheelEvent event(QPointF(50, 50), scrollView.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(dx, dy), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(clipView, &event);
    }

    platform::ui::ScrollView scrollView;
    ClipView* clipView = nullptr;
};

TEST_F(ClipViewTest, LockedRefusesScrollsButNotSetBoundsOrigin)
{
    EXPECT_FALSE(clipView->isLocked());
    clipView->setLocked(true);
    clipView->scrollTo({300, 200});
    EXPECT_EQ(origin(), Point(0, 0));
    wheel(-240, -240);
    EXPECT_EQ(origin(), Point(0, 0));
    clipView->setBoundsOrigin({100, 50});
    EXPECT_EQ(origin(), Point(100, 50));

    clipView->setLocked(false);
    clipView->scrollTo({300, 200});
    EXPECT_EQ(origin(), Point(300, 200));
    wheel(0, -240);
    EXPECT_GT(origin().y, 200);
    clipView->setBoundsOrigin({10, 20});
    EXPECT_EQ(origin(), Point(10, 20));
}

class TimeStringTest : public support::WidgetTest { };

TEST_F(TimeStringTest, TextOfTimes)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double time;
        const char* text;
    } cases[] = {
        {3725.5, "01:02:05:50"}, {59.999, "00:00:59:99"}, {0.29, "00:00:00:28"}, {86400, "24:00:00:00"},
        {-3, "00:00:00:00"},     {std::nan(""), "00:00:00:00"}, {infinity, "00:00:00:00"}, {360000, "100:00:00:00"},
    };
    auto timeString = TimeString::make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        timeString->setTime(c.time);
        EXPECT_EQ(timeString->attributedString().text, QString::fromLatin1(c.text));
        EXPECT_EQ(TimeString::make(c.time)->attributedString().text, QString::fromLatin1(c.text));
    }
}

TEST_F(TimeStringTest, LeadingZerosTakeTheDimmedColour)
{
    const QColor normal = Qt::white;
    const QColor dimmed = Qt::gray;
    const struct {
        double time;
        int normalCount;
    } cases[] = {{5.5, 4}, {65, 7}, {0, 0}, {12 * 3600, 11}, {360000, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        auto string = TimeString::make(c.time, std::nullopt, normal, dimmed)->attributedString();
        const int length = int(string.text.size());
        std::vector<TimeString::Run> expected;
        if (length - c.normalCount > 0)
            expected.push_back({0, length - c.normalCount, dimmed});
        if (c.normalCount > 0)
            expected.push_back({length - c.normalCount, c.normalCount, normal});
        EXPECT_EQ(string.runs, expected);
    }
    // Without a dimmed colour the whole text is in the normal colour.
    auto plain = TimeString::make(5.5, std::nullopt, normal)->attributedString();
    EXPECT_EQ(plain.runs, (std::vector<TimeString::Run> {{0, 11, normal}}));
}

TEST_F(TimeStringTest, DefaultsSizeAndCopies)
{
    auto timeString = TimeString::make();
    auto string = timeString->attributedString();
    EXPECT_EQ(string.text, QStringLiteral("00:00:00:00"));
    EXPECT_EQ(string.font, platform::ui::Font::labelFont(platform::ui::Font::systemFontSize()));
    EXPECT_EQ(string.runs, (std::vector<TimeString::Run> {{0, 11, platform::ui::systemColor(platform::ui::SystemColor::label)}}));
    EXPECT_FALSE(timeString->dimmedColor());
    EXPECT_GT(timeString->size().width, 0);
    EXPECT_GT(timeString->size().height, 0);

    const auto before = timeString->size();
    QFont larger = timeString->font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    timeString->setFont(larger);
    EXPECT_GT(timeString->size().width, before.width);
    EXPECT_GT(timeString->size().height, before.height);

    auto copy = timeString->attributedString();
    timeString->setTime(3725.5);
    EXPECT_EQ(copy.text, QStringLiteral("00:00:00:00"));
    EXPECT_EQ(timeString->attributedString().text, QStringLiteral("01:02:05:50"));
}

TEST_F(TimeStringTest, DrawsDimmedAndNormalParts)
{
    auto timeString = TimeString::make(5.5, platform::ui::Font::labelFont(20), QColor(Qt::red), QColor(Qt::blue));
    const auto size = timeString->size();
    QImage image(int(std::ceil(size.width)) + 4, int(std::ceil(size.height)) + 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        timeString->draw(painter, {2, 2});
        // Warm: a second draw paints the same pixels.
        timeString->draw(painter, {2, 2});
    }
    // The first seven characters are blue, the last four red.
    const double split = 2 + size.width * 7 / 11;
    int blueLeft = 0, redLeft = 0, blueRight = 0, redRight = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 128)
                continue;
            const bool left = x < split;
            if (pixel.blue() > 200 && pixel.red() < 50)
                ++(left ? blueLeft : blueRight);
            if (pixel.red() > 200 && pixel.blue() < 50)
                ++(left ? redLeft : redRight);
        }
    EXPECT_GT(blueLeft, 0);
    EXPECT_GT(redRight, 0);
    EXPECT_EQ(blueRight, 0);
    EXPECT_EQ(redLeft, 0);
}

}}
}
