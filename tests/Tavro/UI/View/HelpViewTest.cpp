#include "Tavro/UI/View/View.Help.hpp"

#include "Tavro/Accessory/Accessory.Markdown.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Accessory/Factory.hpp"

#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Font.hpp"
#include "Platform/UI/Workspace.hpp"
#include "Support/WidgetApplication.hpp"

#include <QScrollArea>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <vector>

namespace tavro::test {
namespace { namespace TAVRO_TEST_FILE {

class HelpView : public support::WidgetTest {
protected:
    void SetUp() override
    {
        registerResources();
        registerStoryboards();
    }
    void TearDown() override { platform::ui::Workspace::shared().setOpener({}); }

    static QTextBrowser& text(HelpViewController& controller) { return controller.helpView()->contentTextView.need(); }
};

TEST_F(HelpView, AnythingButMarkdownShowsAnEmptyText)
{
    auto controller = HelpViewController::construct(std::make_shared<MarkdownString>("Some *help*."));
    EXPECT_EQ(text(*controller).toPlainText(), QStringLiteral("Some help."));
    for (auto const& object : { std::any(42), std::any(), std::any(std::string("# not markdown")) }) {
        controller->setRepresentedObject(object);
        EXPECT_TRUE(text(*controller).toPlainText().isEmpty());
    }
    controller->setRepresentedObject(Markdown(Markdown::Case::selector));
    EXPECT_FALSE(text(*controller).toPlainText().isEmpty());
}

TEST_F(HelpView, AWidthGivenSetsTheWidthAndKeepsTheScenesHeight)
{
    auto plain = HelpViewController::construct(std::make_shared<Markdown>(Markdown::Case::selector));
    auto const sceneSize = plain->view()->size();
    auto narrow = HelpViewController::construct(std::make_shared<Markdown>(Markdown::Case::selector), 320);
    EXPECT_EQ(narrow->view()->width(), 320);
    EXPECT_EQ(narrow->view()->height(), sceneSize.height());
    EXPECT_NE(sceneSize.width(), 320);
}

TEST_F(HelpView, ASetIsShownAsOneTextInItsOrder)
{
    std::vector<std::shared_ptr<const MarkdownText>> members { std::make_shared<MarkdownString>("First text"),
        std::make_shared<MarkdownString>("Second text") };
    auto controller = HelpViewController::construct(std::make_shared<MarkdownSet>(members));
    auto const shown = text(*controller).toPlainText();
    ASSERT_TRUE(shown.contains(QStringLiteral("First text")));
    EXPECT_LT(shown.indexOf(QStringLiteral("First text")), shown.indexOf(QStringLiteral("Second text")));
}

TEST_F(HelpView, EveryFragmentIsInTheSmallFontAndLabelColourAndEveryBlockJustified)
{
    auto controller = HelpViewController::construct(std::make_shared<MarkdownString>(
        "A *first* paragraph with a [link](https://tavro.app).\n\n- an item\n- **another** item"));
    auto& browser = text(*controller);
    auto const label = platform::ui::systemColor(platform::ui::SystemColor::label, platform::ui::effectiveAppearance(&browser));
    int fragments = 0;
    for (auto block = browser.document()->begin(); block.isValid(); block = block.next()) {
        EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify) << block.text().toStdString();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            auto const fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            ++fragments;
            EXPECT_DOUBLE_EQ(fragment.charFormat().font().pointSizeF(), platform::ui::Font::smallSystemFontSize()) << fragment.text().toStdString();
            EXPECT_EQ(fragment.charFormat().foreground().color(), label) << fragment.text().toStdString();
        }
    }
    EXPECT_GE(fragments, 4);
}

TEST_F(HelpView, TheTextSitsInTheViewWithoutAScrollAreaAndItsLinksOpenOutside)
{
    auto controller = HelpViewController::construct(std::make_shared<MarkdownString>("See [the site](https://tavro.app/help)."));
    auto* view = controller->helpView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->findChildren<QScrollArea*>().isEmpty());
    EXPECT_EQ(text(*controller).parentWidget(), view);
    EXPECT_TRUE(text(*controller).isReadOnly());

    std::vector<QUrl> opened;
    platform::ui::Workspace::shared().setOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    QMetaObject::invokeMethod(&text(*controller), "anchorClicked", Q_ARG(QUrl, QUrl(QStringLiteral("https://tavro.app/help"))));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), QUrl(QStringLiteral("https://tavro.app/help")));
    EXPECT_EQ(text(*controller).source(), QUrl());
}

}}
}
