#include "Tavro/UI/Component/Component.TextField.Link.hpp"
#include "Tavro/UI/Component/Component.TextField.Markdown.hpp"

#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Workspace.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QAbstractTextDocumentLayout>
#include <QLabel>

#include <memory>

#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

struct CountingLinkField : LinkingTextField {
    using LinkingTextField::LinkingTextField;
    int baseReleases = 0;

protected:
    void baseMouseReleaseEvent(QMouseEvent* event) override
    {
        ++baseReleases;
        LinkingTextField::baseMouseReleaseEvent(event);
    }
};

// "See our help page today" with a link on "help page".
std::unique_ptr<QTextDocument> linked(const QString& href)
{
    auto text = std::make_unique<QTextDocument>();
    QTextCursor cursor(text.get());
    cursor.insertText("See our ");
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(href);
    cursor.insertText("help page", link);
    cursor.insertText(" today", QTextCharFormat());
    return text;
}

class LinkingTextFieldTest : public support::WidgetTest {
protected:
    LinkingTextFieldTest()
    {
        platform::ui::Workspace::shared().setOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        field.setFont(QFont(QApplication::font().family(), 12));
    }
    ~LinkingTextFieldTest() override { platform::ui::Workspace::shared().setOpener({}); }

    // The width at which "help page" breaks after "help".
    void narrowToBreakTheLink()
    {
        QFontMetrics metrics(field.font());
        field.resize(metrics.horizontalAdvance("See our help ") + 2, 80);
    }
    void click(QPoint point) { QTest::mouseClick(&field, Qt::LeftButton, {}, point); }

    std::vector<QUrl> opened;
    CountingLinkField field;
};

TEST_F(LinkingTextFieldTest, ALinkOverTwoLinesHasTwoRectanglesWithThePointingHand)
{
    field.setAttributedStringValue(*linked("https://example.org/help"));
    narrowToBreakTheLink();
    field.show();
    auto links = field.links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].url, QUrl("https://example.org/help"));
    EXPECT_EQ(links[0].location, 8);
    EXPECT_EQ(links[0].length, 9);
    ASSERT_EQ(links[0].rects.size(), 2u);
    EXPECT_LT(links[0].rects[0].top(), links[0].rects[1].top());

    field.invalidateCursorRects();
    ASSERT_EQ(field.cursorRects().size(), 2u);
    auto inside = links[0].rects[1].center();
    QTest::mouseMove(&field, inside);
    EXPECT_EQ(field.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(&field, QPoint(1, links[0].rects[0].center().y()));
    EXPECT_EQ(field.cursor().shape(), Qt::ArrowCursor);

    // The rectangles outlined, for people to check them against the text.
    QPixmap picture = field.grab();
    QPainter painter(&picture);
    painter.setPen(Qt::red);
    for (const auto& rect : links[0].rects)
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.end();
    QLabel shot;
    shot.setPixmap(picture);
    shot.resize(picture.size());
    support::writeScreenshot(shot, "link-rects");

    click(inside);
    EXPECT_EQ(opened, std::vector<QUrl> { QUrl("https://example.org/help") });
    click(QPoint(2, links[0].rects[0].center().y()));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(field.baseReleases, 0);
}

// The format the field draws the character at `position` in.
QTextCharFormat drawnFormat(const LinkingTextField& field, int position)
{
    auto layout = field.textView();
    QTextCursor cursor(layout.get());
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

TEST_F(LinkingTextFieldTest, LinksTakeThePalettesLinkColourAndAnUnderlineUnderThePointer)
{
    auto palette = field.palette();
    palette.setColor(QPalette::Link, QColor(10, 120, 200));
    field.setPalette(palette);
    auto text = linked("https://example.org/help");
    // A text's own link look gives way to the desktop's.
    QTextCursor styled(text.get());
    styled.setPosition(8);
    styled.setPosition(17, QTextCursor::KeepAnchor);
    QTextCharFormat red;
    red.setForeground(Qt::red);
    red.setFontUnderline(true);
    styled.mergeCharFormat(red);
    field.setAttributedStringValue(*text);
    field.resize(400, 40);
    field.show();

    EXPECT_EQ(drawnFormat(field, 9).foreground().color(), QColor(10, 120, 200));
    EXPECT_FALSE(drawnFormat(field, 9).fontUnderline()) << "no underline until the pointer is over it";
    EXPECT_NE(drawnFormat(field, 2).foreground().color(), QColor(10, 120, 200)) << "plain text keeps its colour";

    auto links = field.links();
    ASSERT_EQ(links.size(), 1u);
    // From off the link: a move to where the cursor already stands (an earlier test may
    // have left it over the same point) sends no event.
    QTest::mouseMove(&field, QPoint(1, links[0].rects[0].center().y()));
    QTest::mouseMove(&field, links[0].rects[0].center());
    EXPECT_EQ(field.hoveredLink(), QUrl("https://example.org/help"));
    EXPECT_TRUE(drawnFormat(field, 9).fontUnderline());
    EXPECT_FALSE(drawnFormat(field, 20).fontUnderline());
    EXPECT_EQ(field.cursor().shape(), Qt::PointingHandCursor);
    support::writeScreenshot(field, "hovered");

    QTest::mouseMove(&field, QPoint(1, links[0].rects[0].center().y()));
    EXPECT_EQ(field.hoveredLink(), std::nullopt);
    EXPECT_FALSE(drawnFormat(field, 9).fontUnderline());

    // Editing shows no link look of the pointer's.
    field.setEditable(true);
    QTest::mouseMove(&field, links[0].rects[0].center());
    EXPECT_EQ(field.hoveredLink(), std::nullopt);
}

TEST_F(LinkingTextFieldTest, OnlyAbsoluteURLsAreLinks)
{
    struct Case {
        const char* href;
        bool link;
    };
    for (auto [href, link] : { Case { "not a url", false }, Case { "help/page", false }, Case { "https://example.org/x", true },
             Case { "mailto:help@example.org", true } }) {
        opened.clear();
        field.setAttributedStringValue(*linked(href));
        field.resize(400, 40);
        field.invalidateCursorRects();
        EXPECT_EQ(field.links().size(), link ? 1u : 0u) << href;
        EXPECT_EQ(field.cursorRects().size(), link ? 1u : 0u) << href;
        QFontMetrics metrics(field.font());
        click(QPoint(metrics.horizontalAdvance("See our he"), metrics.height() / 2));
        EXPECT_EQ(opened.size(), link ? 1u : 0u) << href;
    }
}

TEST_F(LinkingTextFieldTest, AnEditableFieldHasNoLinkCursorAndLeavesClicksToItsBase)
{
    field.setAttributedStringValue(*linked("https://example.org/help"));
    field.resize(400, 40);
    field.setEditable(true);
    EXPECT_TRUE(field.cursorRects().empty());
    click(field.links()[0].rects[0].center());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(field.baseReleases, 1);
}

TEST_F(LinkingTextFieldTest, TextWithoutAFontIsLaidOutInTheFieldsFont)
{
    QFont large(QApplication::font().family(), 20);
    field.setFont(large);
    field.setStringValue("Words enough to wrap over several lines at this width");
    field.resize(160, 200);
    LinkingTextField withFont;
    withFont.setFont(QFont(QApplication::font().family(), 9));
    QTextDocument text;
    QTextCursor cursor(&text);
    QTextCharFormat format;
    format.setFont(large);
    cursor.insertText("Words enough to wrap over several lines at this width", format);
    withFont.setAttributedStringValue(text);
    withFont.resize(160, 200);
    auto lines = [](LinkingTextField& of) {
        auto layout = of.textView();
        layout->documentLayout();
        return layout->begin().layout()->lineCount();
    };
    EXPECT_GT(lines(field), 1);
    EXPECT_EQ(lines(field), lines(withFont));
}

class MarkdownTextFieldTest : public LinkingTextFieldTest {
protected:
    QTextCharFormat firstFormat(const LinkingTextField& of)
    {
        QTextCursor cursor(const_cast<QTextDocument*>(&of.attributedStringValue()));
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        return cursor.charFormat();
    }
    MarkdownTextField markdown;
};

TEST_F(MarkdownTextFieldTest, MarkdownIsRenderedWithWorkingLinks)
{
    EXPECT_EQ(markdown.markdownValue(), "");
    markdown.setStringValue("Read [the guide](https://example.org/g).");
    EXPECT_EQ(markdown.stringValue(), "Read the guide.");
    EXPECT_EQ(markdown.property("markdownValue").toString(), "Read [the guide](https://example.org/g).");
    markdown.resize(400, 40);
    auto links = markdown.links();
    ASSERT_EQ(links.size(), 1u);
    QTest::mouseClick(&markdown, Qt::LeftButton, {}, links[0].rects[0].center());
    EXPECT_EQ(opened, std::vector<QUrl> { QUrl("https://example.org/g") });
}

TEST_F(MarkdownTextFieldTest, TheFieldsFontColourAndAlignmentApply)
{
    markdown.setAlignment(Qt::AlignHCenter);
    markdown.setMarkdownValue("# Heading\n\n- one\n- two\n\nSee [help](https://example.org/h).");
    auto format = firstFormat(markdown);
    EXPECT_EQ(format.foreground().color(), platform::ui::systemColor(platform::ui::SystemColor::label));
    EXPECT_EQ(format.font().family(), QApplication::font().family());
    for (auto block = markdown.attributedStringValue().begin(); block != markdown.attributedStringValue().end(); block = block.next())
        EXPECT_EQ(block.blockFormat().alignment(), Qt::AlignHCenter) << block.text().toStdString();
    markdown.resize(300, 160);
    support::writeScreenshot(markdown, "heading-list-link");

    // The current text's first character wins over the defaults: its colour is kept.
    markdown.setTextColor(QColor(Qt::darkGreen));
    markdown.setMarkdownValue("Next");
    EXPECT_EQ(firstFormat(markdown).foreground().color(), platform::ui::systemColor(platform::ui::SystemColor::label));

    MarkdownTextField coloured;
    coloured.setTextColor(QColor(Qt::darkGreen));
    coloured.setMarkdownValue("Text");
    EXPECT_EQ(firstFormat(coloured).foreground().color(), QColor(Qt::darkGreen));
}

TEST_F(MarkdownTextFieldTest, AwakingTakesTheScenesTextAsMarkdown)
{
    for (bool selectable : { true, false }) {
        MarkdownTextField field;
        field.setSelectable(selectable);
        field.LinkingTextField::setStringValue("**Bold** move");
        field.awakeFromNib();
        EXPECT_EQ(field.markdownValue(), "**Bold** move");
        EXPECT_EQ(field.stringValue(), "Bold move");
        EXPECT_EQ(field.allowsEditingTextAttributes(), selectable);
    }
}

}}
}
