#include "Tavro/UI/View/Document/View.Document.Panel.hpp"

#include "Platform/UI/Appearance.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/WidgetApplication.hpp"

#include <QImage>
#include <QLabel>
#include <QSplitterHandle>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

class PanelViewsTest : public support::WidgetTest {
protected:
    // A stack of three 40-pixel children on a white ground, laid out at its size with
    // room for the band after the last child, and shown; `hidden` is hidden first.
    std::unique_ptr<tavro::PanelStackView> makeStack(platform::ui::StackOrientation orientation, int spacing, int hidden = -1)
    {
        const bool vertical = orientation == platform::ui::StackOrientation::vertical;
        auto stack = std::make_unique<tavro::PanelStackView>();
        stack->setOrientation(orientation);
        stack->setSpacing(spacing);
        stack->setAlignment(platform::ui::StackAlignment::fill);
        stack->setAutoFillBackground(true);
        QPalette ground = stack->palette();
        ground.setColor(QPalette::Window, Qt::white);
        stack->setPalette(ground);
        for (int index = 0; index < 3; ++index) {
            auto* child = new QWidget;
            child->setFixedSize(40, 40);
            child->setAutoFillBackground(true);
            QPalette palette = child->palette();
            palette.setColor(QPalette::Window, QColor(200, 200, 200));
            child->setPalette(palette);
            stack->addArrangedSubview(child);
            children.push_back(child);
            if (index == hidden)
                child->hide();
        }
        platform::graphics::EdgeInsets room;
        (vertical ? room.bottom : room.right) = spacing;
        stack->setEdgeInsets(room);
        stack->resize(stack->sizeHint());
        stack->show();
        return stack;
    }

    static bool isBlack(QColor colour) { return colour.red() == 0 && colour.green() == 0 && colour.blue() == 0; }

    // Rows (vertical stacks) or columns (horizontal ones) with any black pixel, and
    // whether each of them is black across the whole stack.
    static std::set<int> blackLines(const QImage& image, bool rows, bool* whole)
    {
        std::set<int> lines;
        *whole = true;
        int length = rows ? image.width() : image.height();
        int count = rows ? image.height() : image.width();
        for (int line = 0; line < count; ++line) {
            int black = 0;
            for (int along = 0; along < length; ++along)
                black += isBlack(rows ? image.pixelColor(along, line) : image.pixelColor(line, along));
            if (black) {
                lines.insert(line);
                *whole = *whole && black == length;
            }
        }
        return lines;
    }

    std::vector<QWidget*> children;
};

TEST_F(PanelViewsTest, AVerticalStackPaintsABandBelowEachVisibleChild)
{
    auto stack = makeStack(platform::ui::StackOrientation::vertical, 1, 1);
    ASSERT_EQ(stack->size(), QSize(40, 82));
    QImage image = stack->grab().toImage();
    bool whole = false;
    EXPECT_EQ(blackLines(image, true, &whole), (std::set<int> { 40, 81 }));
    EXPECT_TRUE(whole);
    support::writeScreenshot(image, "vertical");

    // Hiding the first child takes its band away on the next paint; the band of the
    // last child follows it.
    children[0]->hide();
    image = stack->grab().toImage();
    auto lines = blackLines(image, true, &whole);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(*lines.begin(), children[2]->geometry().bottom() + 1);
    EXPECT_NE(*lines.begin(), 40);
    EXPECT_TRUE(whole);
}

TEST_F(PanelViewsTest, NoSpacingPaintsNothing)
{
    for (auto orientation : { platform::ui::StackOrientation::vertical, platform::ui::StackOrientation::horizontal }) {
        children.clear();
        auto stack = makeStack(orientation, 0);
        bool whole = false;
        EXPECT_TRUE(blackLines(stack->grab().toImage(), true, &whole).empty());
    }
}

TEST_F(PanelViewsTest, AHorizontalStackPaintsABandRightOfEachVisibleChild)
{
    auto stack = makeStack(platform::ui::StackOrientation::horizontal, 2);
    QImage image = stack->grab().toImage();
    bool whole = false;
    std::set<int> expected;
    for (auto* child : children) {
        int right = child->geometry().right() + 1;
        expected.insert(right);
        expected.insert(right + 1);
    }
    EXPECT_EQ(blackLines(image, false, &whole), expected);
    EXPECT_TRUE(whole);
    support::writeScreenshot(image, "horizontal");
}

TEST_F(PanelViewsTest, SplitDividersAreBlackWhateverTheAppearance)
{
    for (auto appearance : { platform::ui::Appearance::aqua(), platform::ui::Appearance::vibrantDark() }) {
        tavro::PanelSplitView split;
        platform::ui::setAppearance(&split, appearance);
        split.setVertical(true);
        split.setDividerThickness(2);
        split.addWidget(new QLabel("workspace"));
        split.addWidget(new QLabel("timeline"));
        split.resize(200, 100);
        split.show();
        QImage image = split.grab().toImage();
        QRect band = split.handle(1)->contentsRect().translated(split.handle(1)->pos());
        EXPECT_EQ(band.width(), 2);
        for (int x = band.left(); x <= band.right(); ++x)
            EXPECT_TRUE(isBlack(image.pixelColor(x, band.center().y()))) << x;
        EXPECT_FALSE(isBlack(image.pixelColor(band.left() - 10, band.center().y())));
        if (appearance == platform::ui::Appearance::aqua())
            support::writeScreenshot(image, "aqua");
    }
}

}}
