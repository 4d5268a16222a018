#include "Tavro/Extension/Extension.AppKit.hpp"
#include "Tavro/Extension/Extension.Foundation.hpp"

#include "Support/TemporaryDirectory.hpp"
#include "Support/WidgetApplication.hpp"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <filesystem>
#include <fstream>
#include <optional>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using platform::ui::Cursor;

TEST(AppKitExtension, AnimationConstants)
{
    EXPECT_EQ(animationFactor, 1.0);
    EXPECT_EQ(animationDuration, 0.15);
    EXPECT_DOUBLE_EQ(animationCrossfade, 0.1125);
}

TEST(AppKitExtension, ColorWithBlackIsTheGreyOfTheRestOfWhite)
{
    auto grey = colorWithBlack(0.25, 1);
    // QColor keeps 16 bits a channel.
    EXPECT_NEAR(grey.redF(), 0.75, 1e-4);
    EXPECT_NEAR(grey.greenF(), 0.75, 1e-4);
    EXPECT_NEAR(grey.blueF(), 0.75, 1e-4);
    EXPECT_EQ(grey.alphaF(), 1.0f);
    EXPECT_EQ(colorWithBlack(0, 0.5), QColor::fromRgbF(1, 1, 1, 0.5));
    EXPECT_EQ(colorWithBlack(1, 1), QColor::fromRgbF(0, 0, 0, 1));
}

TEST(AppKitExtension, PathsKeepTheirLineWidthAndRoundEveryCornerAlike)
{
    auto empty = BezierPath::withLineWidth(2.5);
    EXPECT_TRUE(empty.path.isEmpty());
    EXPECT_EQ(empty.lineWidth, 2.5);

    auto rounded = BezierPath::roundedRect(QRectF(0, 0, 100, 40), 10);
    EXPECT_EQ(rounded.path.boundingRect(), QRectF(0, 0, 100, 40));
    // The corner is cut: its point lies outside, a point on the edge inside.
    EXPECT_FALSE(rounded.path.contains(QPointF(1, 1)));
    EXPECT_FALSE(rounded.path.contains(QPointF(99, 39)));
    EXPECT_TRUE(rounded.path.contains(QPointF(50, 1)));
    EXPECT_TRUE(rounded.path.contains(QPointF(10, 10)));
}

TEST(AppKitExtension, UnderlinedCopiesAndUnderlinesTheWholeText)
{
    support::WidgetApplication::application();
    auto text = std::make_shared<QTextDocument>();
    text->setHtml("<p align=\"center\"><b>Tavro</b> <a href=\"https://example.org\">site</a></p><p>second</p>");
    auto copy = underlined(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), text.get());
    EXPECT_EQ(copy->toPlainText(), text->toPlainText());
    for (int position = 0; position < copy->characterCount() - 1; ++position) {
        QTextCursor original(text.get());
        original.setPosition(position);
        original.setPosition(position + 1, QTextCursor::KeepAnchor);
        QTextCursor cursor(copy.get());
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        auto const format = cursor.charFormat();
        EXPECT_EQ(format.underlineStyle(), QTextCharFormat::SingleUnderline) << position;
        // Everything else the text said stays.
        EXPECT_EQ(format.fontWeight(), original.charFormat().fontWeight()) << position;
        EXPECT_EQ(format.anchorHref(), original.charFormat().anchorHref()) << position;
    }
    EXPECT_EQ(copy->firstBlock().blockFormat().alignment(), Qt::AlignHCenter);
    // The original is left as it was.
    QTextCursor first(text.get());
    first.setPosition(1);
    EXPECT_NE(first.charFormat().underlineStyle(), QTextCharFormat::SingleUnderline);
}

TEST(AppKitExtension, DirectoryExistsOnlyForDirectories)
{
    support::TemporaryDirectory folder;
    std::ofstream(folder.file("file.txt")) << "x";
    std::filesystem::create_directory_symlink(folder.path(), folder.file("link"));
    EXPECT_TRUE(directoryExists(folder.path()));
    EXPECT_TRUE(directoryExists(folder.file("link")));
    EXPECT_FALSE(directoryExists(folder.file("file.txt")));
    EXPECT_FALSE(directoryExists(folder.file("missing")));
    EXPECT_FALSE(directoryExists(""));
}

// The override is process-wide: each case starts and ends with none and the
// system's cursor.
class CursorOverrideTest : public support::WidgetTest {
protected:
    CursorOverrideTest() { reset(); }
    ~CursorOverrideTest() override { reset(); }
    static void reset()
    {
        CursorOverride::setDefaultCursor(std::nullopt);
        Cursor::restoreSystem();
    }
};

TEST_F(CursorOverrideTest, TheFirstOverrideRemembersTheCursorItReplaced)
{
    Cursor const a = Cursor::pointingHand();
    Cursor const b = Cursor::crosshair();
    ASSERT_EQ(Cursor::current(), Cursor::arrow());

    CursorOverride::setDefaultCursor(a);
    EXPECT_EQ(Cursor::current(), a);
    EXPECT_EQ(CursorOverride::defaultCursor(), a);

    CursorOverride::setDefaultCursor(b);
    EXPECT_EQ(Cursor::current(), b);
    EXPECT_EQ(CursorOverride::defaultCursor(), b);

    CursorOverride::setDefaultCursor(std::nullopt);
    EXPECT_EQ(Cursor::current(), Cursor::arrow());
    EXPECT_EQ(CursorOverride::defaultCursor(), std::nullopt);
}

TEST_F(CursorOverrideTest, ClearingAfterSomebodyElseSetACursorOnlyForgets)
{
    CursorOverride::setDefaultCursor(Cursor::pointingHand());
    Cursor::iBeam().set();
    CursorOverride::setDefaultCursor(std::nullopt);
    EXPECT_EQ(Cursor::current(), Cursor::iBeam());
    EXPECT_EQ(CursorOverride::defaultCursor(), std::nullopt);

    // The memory went too: the next override remembers the cursor it replaces now.
    CursorOverride::setDefaultCursor(Cursor::crosshair());
    CursorOverride::setDefaultCursor(std::nullopt);
    EXPECT_EQ(Cursor::current(), Cursor::iBeam());
}

TEST_F(CursorOverrideTest, SettingTheCursorItHoldsWhileCurrentDoesNothing)
{
    Cursor const a = Cursor::openHand();
    CursorOverride::setDefaultCursor(a);
    Cursor::iBeam().set();
    a.set();
    // Held and current: nothing changes, so clearing still restores the arrow.
    CursorOverride::setDefaultCursor(a);
    CursorOverride::setDefaultCursor(std::nullopt);
    EXPECT_EQ(Cursor::current(), Cursor::arrow());
}

}}
}
