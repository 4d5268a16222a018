// The column browser: columns from an item tree, presses that ask the delegate first,
// paths, reloads; and the drawing steps, options and gravities of buttons and stacks.
#include "Platform/Reactive/ControlEvents.hpp"

#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Browser.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/StackView.hpp"
#include "Support/WidgetApplication.hpp"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::ui;

// Items are paths: "" the root, "/a", "/a/x"; a tree of names below each path.
class TreeDelegate final : public BrowserDelegate {
public:
    std::map<std::string, std::vector<std::string>> tree {
        { "", { "a", "b", "<i>c" } },
        { "/a", { "x", "y" } },
        { "/a/x", {} },
        { "/b", {} },
    };
    std::vector<std::string> log;

    static std::string path(const std::any& item) { return std::any_cast<std::string>(item); }

    std::any rootItem(Browser&) override { return std::string(); }
    int numberOfChildren(Browser&, const std::any& item) override
    {
        auto found = tree.find(path(item));
        return found == tree.end() ? 0 : static_cast<int>(found->second.size());
    }
    std::any child(Browser&, int index, const std::any& item) override { return path(item) + "/" + tree.at(path(item)).at(index); }
    // Only a known path without names below it; an unknown path is a branch.
    bool isLeaf(Browser&, const std::any& item) override
    {
        auto found = tree.find(path(item));
        return found != tree.end() && found->second.empty();
    }
    std::any objectValue(Browser&, const std::any& item) override
    {
        auto text = path(item);
        return text.substr(text.rfind('/') + 1);
    }
    std::set<int> selectionIndexes(Browser& browser, const std::set<int>& proposed, int column) override
    {
        // What was selected in the column when the press asked.
        log.push_back("ask " + std::to_string(column) + " " + (proposed.empty() ? "-" : std::to_string(*proposed.begin())) + " while "
            + std::to_string(browser.selectedRow(column)));
        return veto ? std::set<int> {} : proposed;
    }
    bool veto = false;
};

class BrowserTest : public support::WidgetTest {
protected:
    BrowserTest()
    {
        browser.resize(600, 300);
        browser.setDelegate(delegate);
        browser.show();
        actions = platform::reactive::didSendAction(browser).observeValues([this](const platform::reactive::Unit&) {
            delegate->log.push_back("action " + std::to_string(browser.selectedColumn()));
        });
    }
    ~BrowserTest() override { actions->dispose(); }

    std::vector<QString> column(int index) const
    {
        std::vector<QString> texts;
        for (int row = 0; row < browser.numberOfRows(index); ++row)
            texts.push_back(browser.text(row, index));
        return texts;
    }

    void press(int row, int columnIndex)
    {
        auto frame = browser.frameOfRow(row, columnIndex);
        ASSERT_FALSE(frame.isEmpty());
        auto* target = browser.childAt(frame.center());
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&browser, frame.center()));
    }

    std::shared_ptr<TreeDelegate> delegate = std::make_shared<TreeDelegate>();
    Browser browser;
    platform::reactive::DisposablePtr actions;
};

TEST_F(BrowserTest, ABranchOpensTheNextColumnAndALeafClosesTheDeeperOnes)
{
    EXPECT_EQ(column(0), (std::vector<QString> { "a", "b", "<i>c" })) << "names are plain text";
    EXPECT_EQ(browser.lastColumn(), 0);
    EXPECT_EQ(browser.selectedColumn(), -1);
    EXPECT_TRUE(browser.selectionIndexPaths().empty());
    EXPECT_EQ(TreeDelegate::path(browser.item({})), "");

    press(0, 0);
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "ask 0 0 while -1", "action 0" })) << "asked before the selection applied";
    EXPECT_EQ(browser.lastColumn(), 1);
    EXPECT_EQ(column(1), (std::vector<QString> { "x", "y" }));
    press(0, 1);
    EXPECT_EQ(browser.lastColumn(), 1) << "/a/x is a leaf";
    EXPECT_EQ(browser.selectedColumn(), 1);
    EXPECT_EQ(browser.selectionIndexPaths(), (std::vector<IndexPath> { { 0, 0 } }));
    EXPECT_EQ(TreeDelegate::path(browser.item({ 0, 0 })), "/a/x");
    EXPECT_EQ(browser.indexPath(1), (IndexPath { 0 }));
    EXPECT_FALSE(browser.item({ 0, 5 }).has_value());

    // An unknown path is a branch with nothing in it yet.
    press(1, 1);
    EXPECT_EQ(browser.lastColumn(), 2);
    EXPECT_EQ(browser.numberOfRows(2), 0);
    // Another row to the left closes both columns right of it.
    press(1, 0);
    EXPECT_EQ(browser.lastColumn(), 0);
    EXPECT_EQ(TreeDelegate::path(browser.item(browser.selectionIndexPaths().front())), "/b");
}

TEST_F(BrowserTest, APressBelowTheRowsProposesNothingAndTheDelegateDecides)
{
    press(0, 0);
    delegate->log.clear();
    auto* column0 = browser.childAt(browser.frameOfRow(0, 0).center());
    QTest::mouseClick(column0, Qt::LeftButton, {}, QPoint(10, column0->height() - 5));
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "ask 0 - while 0", "action -1" }));
    EXPECT_EQ(browser.lastColumn(), 0);
    EXPECT_EQ(browser.selectedColumn(), -1);

    delegate->veto = true;
    press(1, 0);
    EXPECT_EQ(browser.selectedColumn(), -1) << "the delegate's answer is what is selected";
}

TEST_F(BrowserTest, AReloadKeepsTheSelectionThatIsStillThereAndTheNextColumnFollows)
{
    press(0, 0);
    // New names below /a reach the second column only when that column reloads.
    delegate->tree["/a"] = { "x", "y", "z" };
    browser.reloadColumn(0);
    EXPECT_EQ(browser.selectedRow(0), 0);
    EXPECT_EQ(column(1), (std::vector<QString> { "x", "y" }));
    browser.reloadColumn(1);
    EXPECT_EQ(column(1), (std::vector<QString> { "x", "y", "z" }));

    // /a turned into a leaf: reloading its column closes the one to its right.
    delegate->tree["/a"] = {};
    browser.reloadColumn(0);
    EXPECT_EQ(browser.lastColumn(), 0);
    EXPECT_EQ(browser.selectedRow(0), 0);

    // A selected row that is gone takes the selection with it.
    press(2, 0);
    delegate->tree[""] = { "a" };
    browser.reloadColumn(0);
    EXPECT_EQ(browser.selectedColumn(), -1);
    EXPECT_EQ(column(0), (std::vector<QString> { "a" }));
    browser.reloadColumn(7);
    EXPECT_EQ(browser.lastColumn(), 0);
}

// Records the drawing steps a button asks of its cell.
class RecordingCell final : public ButtonCell {
public:
    mutable std::vector<std::string> steps;
    void drawBezel(QPainter& painter, const QRectF& frame, Button& view) const override
    {
        steps.push_back("bezel");
        ButtonCell::drawBezel(painter, frame, view);
    }
    void drawInterior(QPainter& painter, const QRectF& frame, Button& view) const override
    {
        steps.push_back("interior");
        ButtonCell::drawInterior(painter, frame, view);
    }
};

class ButtonCellDrawingTest : public support::WidgetTest { };

TEST_F(ButtonCellDrawingTest, ABorderedButtonAsksForItsBezelThenItsInteriorAndABorderlessOneForItsInteriorOnly)
{
    Button button;
    button.setTitle("Share");
    button.setImagePosition(ImagePosition::imageLeft);
    auto cell = std::make_unique<RecordingCell>();
    auto* recording = cell.get();
    button.setCell(std::move(cell));
    button.resize(120, 30);
    EXPECT_TRUE(button.isBordered());
    EXPECT_EQ(button.bezelStyle(), BezelStyle::rounded);
    EXPECT_EQ(button.alignment(), Qt::AlignLeft);
    button.grab();
    EXPECT_EQ(recording->steps, (std::vector<std::string> { "bezel", "interior" }));

    recording->steps.clear();
    button.setBordered(false);
    button.setBezelStyle(BezelStyle::shadowlessSquare);
    button.setAlignment(Qt::AlignHCenter);
    EXPECT_FALSE(button.isBordered());
    EXPECT_TRUE(button.isFlat());
    EXPECT_EQ(static_cast<int>(button.bezelStyle()), 6);
    EXPECT_EQ(button.alignment(), Qt::AlignHCenter);
    button.grab();
    EXPECT_EQ(recording->steps, (std::vector<std::string> { "interior" }));
}

TEST_F(ButtonCellDrawingTest, TheSelectedTextColourIsWhiteInBothAppearances)
{
    for (auto appearance : { Appearance::aqua(), Appearance::darkAqua() })
        EXPECT_EQ(systemColor(SystemColor::alternateSelectedControlText, appearance), QColor(Qt::white));
    EXPECT_NE(systemColor(SystemColor::grid, Appearance::aqua()), systemColor(SystemColor::grid, Appearance::darkAqua()));
}

class StackViewGravityTest : public support::WidgetTest { };

TEST_F(StackViewGravityTest, CentreViewsSitBetweenEqualSpaceAndReplaceWhatTheCentreHeld)
{
    StackView stack;
    stack.setOrientation(StackOrientation::vertical);
    stack.setSpacing(10);
    stack.resize(200, 300);
    auto* leading = new QWidget;
    leading->setFixedSize(100, 20);
    stack.addArrangedSubview(leading);
    auto* first = new QWidget;
    auto* second = new QWidget;
    for (auto* view : { first, second })
        view->setFixedSize(100, 30);
    stack.setViews({ first, second }, StackGravity::center);
    stack.show();
    EXPECT_EQ(stack.views(StackGravity::center), (std::vector<QWidget*> { first, second }));
    EXPECT_EQ(stack.views(StackGravity::leading), (std::vector<QWidget*> { leading }));
    EXPECT_EQ(leading->y(), 0);
    // The centre group (30 + 10 + 30) has as much free space above as below.
    int above = first->y() - (leading->y() + leading->height());
    int below = stack.height() - (second->y() + second->height());
    EXPECT_LE(std::abs(above - below), 10 + 1) << above << " " << below;
    EXPECT_EQ(second->y() - first->y(), 40);

    auto* replacement = new QWidget;
    replacement->setFixedSize(100, 30);
    stack.setViews({ replacement }, StackGravity::center);
    EXPECT_EQ(stack.views(StackGravity::center), (std::vector<QWidget*> { replacement }));
    EXPECT_EQ(stack.arrangedSubviews(), (std::vector<QWidget*> { leading, replacement }));
    EXPECT_TRUE(first->isHidden());
    EXPECT_EQ(first->parentWidget(), &stack) << "a replaced view stays a subview";
}

}}
