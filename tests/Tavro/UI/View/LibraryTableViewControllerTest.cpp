#include "Tavro/UI/View/Library/Table/View.Library.Table.hpp"

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Media/MediaCenterFixture.hpp"

#include "Platform/UI/MenuItem.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Support/EventLoop.hpp"
#include "Support/LogCollector.hpp"
#include "Sturdel/Stored.hpp"

#include <QPushButton>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::ui::TableRowAnimation;
using tavro::LibraryTableCellViewModel;
using tavro::LibraryTableViewController;
using tavro::LibraryTableViewModel;
using Content = LibraryTableViewModel::Content;
using Rows = LibraryTableViewModel::Rows;

std::shared_ptr<LibraryTableCellViewModel> cell(const std::string& name)
{
    using Cell = LibraryTableCellViewModel;
    return Cell::make(Cell::Values {
        sturdel::Stored<Cell::State>::make(Cell::State::ready()),
        sturdel::Stored<Cell::ImagePtr>::make(Cell::ImagePtr()),
        sturdel::Stored<std::optional<std::string>>::make(name),
        sturdel::Stored<std::optional<double>>::make(std::nullopt),
        sturdel::Stored<Cell::Date>::make(Cell::Date()),
        sturdel::Stored<std::optional<double>>::make(std::nullopt),
        sturdel::Stored<std::optional<std::int64_t>>::make(std::nullopt),
        sturdel::Stored<std::optional<Cell::URL>>::make(std::nullopt),
        sturdel::Stored<std::optional<Cell::URL>>::make(std::nullopt),
        sturdel::Stored<Cell::Sharings>::make(Cell::Sharings()),
    });
}

// A table model whose content the test writes and whose actions note their rows.
class NotingModel final : public LibraryTableViewModel {
public:
    static std::shared_ptr<NotingModel> make(Content content)
    {
        return std::shared_ptr<NotingModel>(new NotingModel(sturdel::Stored<Content>::make(std::move(content))));
    }
    std::vector<std::pair<std::string, Rows>> notes;
    void reveal(const Rows& rows) override { notes.emplace_back("reveal", rows); }
    void edit(const Rows& rows) override { notes.emplace_back("edit", rows); }
    void copy(const Rows& rows) override { notes.emplace_back("copy", rows); }
    void deleteRows(const Rows& rows) override { notes.emplace_back("delete", rows); }
    void exportGIF(const Rows& rows) override { notes.emplace_back("gif", rows); }
    void exportMP4(const Rows& rows) override { notes.emplace_back("mp4", rows); }
    void exportMOV(const Rows& rows) override { notes.emplace_back("mov", rows); }

private:
    using LibraryTableViewModel::LibraryTableViewModel;
};

class LibraryTableViewControllerTest : public tavrotest::MediaCenterTest {
protected:
    void SetUp() override
    {
        MediaCenterTest::SetUp();
        tavro::registerStoryboards();
        platform::ui::TableView::setRowAnimationRecorder([this](const TableRowAnimation& animation) {
            if (animation.phase == TableRowAnimation::Phase::started)
                animations.push_back(animation);
        });
        auto storyboard = platform::ui::Storyboard::named("library");
        controller = storyboard->instantiateControllerAs<LibraryTableViewController>("LibraryTableViewController");
        ASSERT_TRUE(controller);
        controller->view()->resize(320, 600);
        controller->tableView()->setRowAnimationDuration(0);
        for (int index = 0; index < 8; ++index)
            cells.push_back(cell("item " + std::to_string(index)));
        model = NotingModel::make(cells);
        controller->setModel(model);
    }

    void TearDown() override
    {
        platform::ui::TableView::setRowAnimationRecorder({});
        controller.reset();
        MediaCenterTest::TearDown();
    }

    // The rows that entered or left (the survivors' slides left out).
    std::vector<std::pair<TableRowAnimation::Kind, int>> kinds() const
    {
        std::vector<std::pair<TableRowAnimation::Kind, int>> result;
        for (auto& animation : animations)
            if (animation.kind != TableRowAnimation::Kind::move)
                result.emplace_back(animation.kind, animation.row);
        return result;
    }

    std::shared_ptr<LibraryTableViewController> controller;
    Content cells;
    std::shared_ptr<NotingModel> model;
    std::vector<TableRowAnimation> animations;
};

TEST_F(LibraryTableViewControllerTest, TheViewLoadsTheLibraryOfTheMediaCenter)
{
    auto other = platform::ui::Storyboard::named("library")->instantiateControllerAs<LibraryTableViewController>("LibraryTableViewController");
    other->view();
    EXPECT_TRUE(std::dynamic_pointer_cast<tavro::BoundLibraryTableViewModel>(other->model()));
    EXPECT_EQ(other->tableView()->dataSource(), other->model());
    EXPECT_EQ(controller->tableView()->dataSource(), model);
    EXPECT_EQ(controller->tableView()->numberOfRows(), 8);
    EXPECT_TRUE(animations.empty()) << "the list present when the model is set is loaded without animation";
}

TEST_F(LibraryTableViewControllerTest, ContentChangesAnimateInOneBatch)
{
    auto* table = controller->tableView();
    auto* kept = table->view(0, 1, true);
    auto added = cell("new");
    auto next = cells;
    next.insert(next.begin(), added);
    model->setContent(next);
    EXPECT_EQ(kinds(), (std::vector { std::pair { TableRowAnimation::Kind::insertion, 0 } }));
    EXPECT_EQ(table->numberOfRows(), 9);
    EXPECT_EQ(table->view(0, 2, false), kept) << "the other rows keep their cells";

    animations.clear();
    next.erase(next.begin() + 3);
    model->setContent(next);
    EXPECT_EQ(kinds(), (std::vector { std::pair { TableRowAnimation::Kind::removal, 3 } }));

    // A reordered list moves rows, each showing the new list's cell view model.
    animations.clear();
    auto reordered = next;
    std::swap(reordered[0], reordered[5]);
    model->setContent(reordered);
    EXPECT_TRUE(kinds().empty()) << "nothing enters or leaves";
    EXPECT_TRUE(std::any_of(animations.begin(), animations.end(), [](auto& animation) { return animation.start != animation.end; }));
    for (int row = 0; row < table->numberOfRows(); ++row) {
        auto* cellView = dynamic_cast<platform::ui::TableCellView*>(table->view(0, row, true));
        ASSERT_TRUE(cellView);
        auto value = std::any_cast<std::shared_ptr<LibraryTableCellViewModel>>(cellView->objectValue());
        EXPECT_EQ(value, reordered[row]) << row;
    }
}

TEST_F(LibraryTableViewControllerTest, ViewWillAppearScrollsToTheFirstRowBelowTheInsets)
{
    auto* table = controller->tableView();
    table->setContentInsets(41, 0, 30, 0);
    table->scroll(QPoint(0, 200));
    controller->view()->show();
    EXPECT_EQ(table->clipOrigin(), QPoint(0, -41));
}

TEST_F(LibraryTableViewControllerTest, ActionsApplyToTheSelectedRows)
{
    QPushButton button;
    auto* table = controller->tableView();
    for (const auto& selector : LibraryTableViewController::itemActions())
        EXPECT_TRUE(controller->tryToPerform(selector, &button)) << selector.toStdString();
    EXPECT_TRUE(model->notes.empty()) << "no selection: nothing";
    table->selectRowIndexes({ 2, 5 }, false);
    for (const auto& selector : LibraryTableViewController::itemActions())
        controller->tryToPerform(selector, &button);
    std::vector<std::pair<std::string, Rows>> expected;
    for (auto name : { "reveal", "edit", "copy", "delete", "gif", "mp4", "mov" })
        expected.emplace_back(name, Rows { 2, 5 });
    EXPECT_EQ(model->notes, expected);
}

TEST_F(LibraryTableViewControllerTest, ValidationFollowsTheSelectionAndReportsUnexpectedItems)
{
    support::DefaultLogScope log;
    platform::ui::MenuItem copy("Copy", "copy:");
    platform::ui::MenuItem foo("Foo", "bar:");
    platform::ui::MenuItem bare("Bare");
    for (auto* item : { &copy, &foo, &bare })
        EXPECT_EQ(controller->validate(item), false) << item->text().toStdString();
    controller->tableView()->selectRowIndexes({ 1 }, false);
    for (auto* item : { &copy, &foo, &bare })
        EXPECT_EQ(controller->validate(item), true) << item->text().toStdString();
    auto text = log.collector->text();
    EXPECT_NE(text.find("Attempting to validate unexpected menu item: Foo (bar:)"), std::string::npos) << text;
    EXPECT_NE(text.find("Attempting to validate unexpected menu item: Bare (nil)"), std::string::npos) << text;
    EXPECT_EQ(text.find("Copy"), std::string::npos) << text;
}

TEST_F(LibraryTableViewControllerTest, TheTrailingSwipeDeletesItsRowOnly)
{
    auto* table = controller->tableView();
    table->selectRowIndexes({ 0, 4 }, false);
    EXPECT_TRUE(controller->rowActions(*table, 2, platform::ui::TableRowActionEdge::leading).empty());
    auto actions = controller->rowActions(*table, 2, platform::ui::TableRowActionEdge::trailing);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].style, platform::ui::TableViewRowAction::Style::destructive);
    EXPECT_EQ(actions[0].title, "Delete");
    ASSERT_TRUE(actions[0].image);
    actions[0].handler(actions[0], 2);
    EXPECT_EQ(model->notes, (std::vector { std::pair { std::string("delete"), Rows { 2 } } }));
}

TEST_F(LibraryTableViewControllerTest, EveryRowGetsANewLibraryRowView)
{
    auto* table = controller->tableView();
    auto* first = controller->rowViewFor(*table, 0);
    auto* second = controller->rowViewFor(*table, 0);
    EXPECT_NE(first, second);
    EXPECT_TRUE(dynamic_cast<tavro::LibraryTableRowView*>(first));
    EXPECT_TRUE(dynamic_cast<tavro::LibraryTableRowView*>(table->rowView(0, true)));
    delete first;
    delete second;
}

}
