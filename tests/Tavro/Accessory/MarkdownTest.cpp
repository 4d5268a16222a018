#include "Tavro/Accessory/Accessory.Markdown.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Harkline/Keyboard/KeyboardHotkey.hpp"

#include "Support/LogCollector.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WidgetApplication.hpp"

#include <QDir>
#include <QFile>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <errno.h>
#include <functional>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using tavro::Markdown;
using tavro::MarkdownSet;
using tavro::MarkdownString;
using tavro::ResourceRoot;
using tavro::TextAlignment;
using tavro::TextAttributes;

class MarkdownRendering : public support::WidgetTest {
protected:
    void SetUp() override { tavro::registerResources(); }
    void TearDown() override { ResourceRoot::setCurrent(nullptr); }

    static std::vector<QTextBlock> blocks(const QTextDocument& document)
    {
        std::vector<QTextBlock> all;
        for (auto block = document.begin(); block.isValid(); block = block.next())
            all.push_back(block);
        return all;
    }

    static void forEachFragment(const QTextDocument& document, const std::function<void(const QTextFragment&)>& check)
    {
        for (auto const& block : blocks(document)) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (it.fragment().isValid())
                    check(it.fragment());
            }
        }
    }

    static std::shared_ptr<const MarkdownString> text(std::string markdown)
    {
        return std::make_shared<const MarkdownString>(std::move(markdown));
    }

    support::DefaultLogScope log;
};

using MarkdownRenderingDeathTest = MarkdownRendering;

TEST_F(MarkdownRendering, EveryLineIsOneParagraphAndBlankLinesVanish)
{
    struct Case {
        std::string markdown;
        std::vector<QString> paragraphs;
    };
    const std::vector<Case> cases {
        { "a\n\n\nb\n", { "a", "b" } },
        { "a\nb", { "a", "b" } },
        { "\n\n# Title\nbody *italic*\n\n", { "Title", "body italic" } },
    };
    for (auto const& c : cases) {
        auto const document = MarkdownString(c.markdown).attributedString();
        std::vector<QString> paragraphs;
        for (auto const& block : blocks(*document))
            paragraphs.push_back(block.text());
        EXPECT_EQ(paragraphs, c.paragraphs) << c.markdown;
    }
}

TEST_F(MarkdownRendering, SetsJoinWithoutLeadingSeparators)
{
    EXPECT_EQ(MarkdownSet({ text(""), text("x") }).markdown(), "x");
    EXPECT_EQ(MarkdownSet({ text("x"), text("") }).markdown(), "x\n\n");
    EXPECT_EQ(MarkdownSet({ text("x"), text("y") }).markdown(), "x\n\ny");
    EXPECT_EQ(MarkdownSet({}).markdown(), "");
}

TEST_F(MarkdownRendering, AFontReachesEveryElementAndUnknownAttributesAreReported)
{
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(17);
    MarkdownString const markdown("# Heading\n## Second\nbody with **bold**, *italic*, `code`, ~~gone~~ and [a link](https://example.org)\n> quoted");
    auto const document = markdown.getAttributedString(
        { { "NSFont", QVariant::fromValue(font) }, { "NSColor", QVariant::fromValue(QColor(Qt::red)) }, { "NSParagraphStyle", QVariant(1) } });
    int fragments = 0;
    forEachFragment(*document, [&](const QTextFragment& fragment) {
        ++fragments;
        EXPECT_EQ(fragment.charFormat().fontFamilies().toStringList().value(0), font.family()) << fragment.text().toStdString();
        EXPECT_EQ(fragment.charFormat().fontPointSize(), 17) << fragment.text().toStdString();
        EXPECT_EQ(fragment.charFormat().foreground().color(), QColor(Qt::red)) << fragment.text().toStdString();
    });
    EXPECT_GE(fragments, 8);
    for (auto const& block : blocks(*document))
        EXPECT_EQ(block.blockFormat().bottomMargin(), 17) << block.text().toStdString();
    auto const lines = log.collector->lines();
    ASSERT_EQ(lines.size(), 1u);
    std::string const expected = "[WARN] Attempted to apply unrecognized markdown attributes: [\"NSParagraphStyle\"]\n";
    EXPECT_TRUE(lines[0].ends_with(expected)) << lines[0];
}

TEST_F(MarkdownRendering, AFontEntryThatIsNoFontIsIgnoredSilently)
{
    auto const plain = MarkdownString("body").attributedString();
    auto const document = MarkdownString("body").getAttributedString({ { "NSFont", QVariant(QStringLiteral("Serif 17")) } });
    auto const first = document->begin();
    EXPECT_EQ(first.begin().fragment().charFormat().fontPointSize(), plain->begin().begin().fragment().charFormat().fontPointSize());
    // Without a font each line's spacing is its own size.
    EXPECT_EQ(first.blockFormat().bottomMargin(), first.begin().fragment().charFormat().fontPointSize());
    EXPECT_TRUE(log.collector->lines().empty());
}

TEST_F(MarkdownRendering, AlignmentReachesEveryBlock)
{
    auto const document = MarkdownString("# a\nb\nc").getAttributedString({}, TextAlignment::center);
    for (auto const& block : blocks(*document))
        EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter) << block.text().toStdString();
}

TEST_F(MarkdownRendering, RawHtmlIsNotRendered)
{
    auto const document = MarkdownString("before\n<img src=x>\nafter").attributedString();
    EXPECT_FALSE(document->toHtml().contains(QStringLiteral("<img")));
}

TEST_F(MarkdownRendering, CasesAreNamedByTheirFiles)
{
    EXPECT_EQ(Markdown::fromRawValue("preference-tips"), Markdown(Markdown::Case::preferenceTips));
    EXPECT_EQ(Markdown::fromRawValue("preferenceTips"), std::nullopt);
    ASSERT_EQ(Markdown::allCases().size(), 7u);
    EXPECT_EQ(Markdown::allCases().front().rawValue(), "acknowledgements");
    EXPECT_EQ(Markdown::allCases().back().rawValue(), "selector");
    for (auto const& markdown : Markdown::allCases()) {
        EXPECT_TRUE(QFile::exists(markdown.url())) << markdown.rawValue();
        EXPECT_FALSE(markdown.markdown().empty()) << markdown.rawValue();
    }
}

// The keys the help texts name are the keys the selector answers, in the words every
// other place shows keys in; no text promises a key that does nothing.
TEST_F(MarkdownRendering, TheHelpTextsNameTheKeysTheProgramAnswers)
{
    using harkline::KeyboardKey;
    using harkline::KeyboardHotkey;
    using harkline::KeyboardModifier;
    auto const selector = Markdown(Markdown::Case::selector).markdown();
    auto const named = [&](std::string const& key) { return selector.find("`" + key + "`") != std::string::npos; };
    EXPECT_NE(selector.find("`" + KeyboardKey::space.description() + "` to start"), std::string::npos) << selector;
    EXPECT_NE(selector.find("`" + KeyboardKey::escape.description() + "` to cancel"), std::string::npos) << selector;
    EXPECT_TRUE(named(KeyboardHotkey(KeyboardKey::a, KeyboardModifier::commandKey).description()));
    EXPECT_TRUE(named(KeyboardHotkey(KeyboardKey::d, KeyboardModifier::commandKey).description()));
    EXPECT_FALSE(named("Return")) << "Space starts a recording, not Return";
    auto const tips = Markdown(Markdown::Case::preferenceTips).markdown();
    EXPECT_EQ(tips.find("Shift"), std::string::npos) << "no modifier keeps a dragged area's proportions";
}

TEST_F(MarkdownRendering, ScreenshotsOfEveryText)
{
    QFont font = QGuiApplication::font();
    font.setPointSize(13);
    auto const folder = QStringLiteral(TAVRO_BINARY_DIR "/test-output/") + QString::fromLocal8Bit(program_invocation_short_name);
    QDir().mkpath(folder);
    for (auto const& markdown : Markdown::allCases()) {
        auto const document = markdown.getAttributedString({ { "NSFont", QVariant::fromValue(font) } });
        QTextEdit view;
        view.setReadOnly(true);
        view.setFrameStyle(QFrame::NoFrame);
        view.setDocument(document.get());
        view.resize(400, 300);
        auto const name = QString::fromUtf8(markdown.rawValue().data(), qsizetype(markdown.rawValue().size()));
        EXPECT_TRUE(view.grab().save(folder + QStringLiteral("/MarkdownRendering.") + name + QStringLiteral(".png"), "PNG"));
        view.setDocument(nullptr);
    }
}

TEST_F(MarkdownRenderingDeathTest, MissingAndBrokenFilesStopTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    support::TemporaryDirectory folder;
    auto const root = QString::fromStdString(folder.path());
    QDir().mkpath(root + QStringLiteral("/Markdown"));
    QFile broken(root + QStringLiteral("/Markdown/selector.md"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("bad \xC3\x28 text");
    broken.close();
    ResourceRoot::setCurrent(ResourceRoot::make(root));
    EXPECT_DEATH(Markdown(Markdown::Case::changelog).markdown(), "Markdown file changelog\\.md is missing\\.");
    EXPECT_DEATH(Markdown(Markdown::Case::selector).markdown(), "Markdown file selector\\.md cannot be read: it is not valid UTF-8\\.");
}

}}
