#include "Tavro/UI/View/Library/Table/View.Library.Table.hpp"

#include "Tavro/Accessory/Accessory.Image.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.Cell.Menu.hpp"
#include "Tavro/UI/View/LibraryFixture.hpp"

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

namespace { namespace TAVRO_TEST_FILE {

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

// The controller from the library storyboard over a library of the test's own; each
// test sets the model it needs (the test's list or one following the media center).
class LibraryTableViewControllerTest : public tavrotest::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        tavro::registerStoryboards();
        auto storyboard = platform::ui::Storyboard::named("library");
        controller = storyboard->instantiateControllerAs<LibraryTableViewController>("LibraryTableViewController");
        ASSERT_TRUE(controller);
        controller->view()->resize(320, 600);
        controller->tableView()->setRowAnimationRecorder([this](const TableRowAnimation& animation) {
            if (animation.phase == TableRowAnimation::Phase::started)
                animations.push_back(animation);
        });
        controller->tableView()->setRowAnimationDuration(0);
    }

    // Eight cells of the test's own in a model that notes its actions.
    void useNotingModel()
    {
        for (int index = 0; index < 8; ++index)
            cells.push_back(cell("item " + std::to_string(index)));
        model = NotingModel::make(cells);
        controller->setModel(model);
    }

    // `count` ready items of the media center, in a model that follows it.
    void useLibrary(int count)
    {
        items = readyItems(count);
        library = makeModel();
        controller->setModel(library);
    }

    // A cell menu from its nib for the item of `row`.
    std::unique_ptr<tavro::LibraryTableCellMenu> menuFor(int row)
    {
        auto menu = tavro::object<tavro::LibraryTableCellMenu>(tavro::Nib(tavro::Nib::Name::libraryTableCellMenu));
        menu->setModel(library->content().at(static_cast<std::size_t>(row)));
        return menu;
    }

    std::filesystem::path fileOfRow(int row) const { return *library->content().at(static_cast<std::size_t>(row))->exportURL(); }

    void TearDown() override
    {
        if (controller)
            controller->tableView()->setRowAnimationRecorder({});
        controller.reset();
        library.reset();
        LibraryTest::TearDown();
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
    std::vector<std::shared_ptr<Item>> items;
    std::shared_ptr<tavro::BoundLibraryTableViewModel> library;
    std::vector<TableRowAnimation> animations;
};

TEST_F(LibraryTableViewControllerTest, TheViewLoadsTheLibraryOfTheMediaCenter)
{
    auto other = platform::ui::Storyboard::named("library")->instantiateControllerAs<LibraryTableViewController>("LibraryTableViewController");
    other->view();
    EXPECT_TRUE(std::dynamic_pointer_cast<tavro::BoundLibraryTableViewModel>(other->model()));
    EXPECT_EQ(other->tableView()->dataSource(), other->model());
    useNotingModel();
    EXPECT_EQ(controller->tableView()->dataSource(), model);
    EXPECT_EQ(controller->tableView()->numberOfRows(), 8);
    EXPECT_TRUE(animations.empty()) << "the list present when the model is set is loaded without animation";
}

TEST_F(LibraryTableViewControllerTest, ItemsEnteringAndLeavingTheLibrarySlideInOneBatch)
{
    useLibrary(3);
    auto* table = controller->tableView();
    EXPECT_EQ(table->numberOfRows(), 3);
    EXPECT_TRUE(animations.empty()) << "the list present when the model is set is loaded without animation";
    std::vector<QWidget*> kept;
    for (int row = 0; row < 3; ++row)
        kept.push_back(table->view(0, row, true));

    auto added = readyItem("new.gif", 9000);
    ASSERT_TRUE(support::pumpUntil([&] { return table->numberOfRows() == 4; }, 60s));
    EXPECT_EQ(kinds(), (std::vector { std::pair { TableRowAnimation::Kind::insertion, 0 } }));
    EXPECT_EQ(itemsOf(library->content()).front(), added);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(table->view(0, row + 1, false), kept[static_cast<std::size_t>(row)]) << "the other rows keep their cells: " << row;

    animations.clear();
    center->remove(items[1]);
    ASSERT_TRUE(support::pumpUntil([&] { return table->numberOfRows() == 3; }, 60s));
    // The list reads new, 3, 2, 1: "2.gif" was row 2.
    EXPECT_EQ(kinds(), (std::vector { std::pair { TableRowAnimation::Kind::removal, 2 } }));
}

TEST_F(LibraryTableViewControllerTest, AReorderedListMovesRowsThatShowTheNewModels)
{
    useNotingModel();
    auto* table = controller->tableView();
    auto reordered = cells;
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
    useNotingModel();
    auto* table = controller->tableView();
    table->setContentInsets(41, 0, 30, 0);
    table->scroll(QPoint(0, 200));
    controller->view()->show();
    EXPECT_EQ(table->clipOrigin(), QPoint(0, -41));
}

TEST_F(LibraryTableViewControllerTest, ActionsFromOutsideACellMenuApplyToTheSelectedRows)
{
    useNotingModel();
    QPushButton button;
    platform::ui::MenuItem other("Copy", "copy:");
    auto* table = controller->tableView();
    for (QObject* sender : { static_cast<QObject*>(&button), static_cast<QObject*>(&other) }) {
        for (const auto& selector : LibraryTableViewController::itemActions())
            EXPECT_TRUE(controller->tryToPerform(selector, sender)) << selector.toStdString();
    }
    EXPECT_TRUE(model->notes.empty()) << "no selection: nothing";
    table->selectRowIndexes({ 2, 5 }, false);
    for (const auto& selector : LibraryTableViewController::itemActions())
        controller->tryToPerform(selector, &button);
    std::vector<std::pair<std::string, Rows>> expected;
    for (auto name : { "reveal", "edit", "copy", "delete", "gif", "mp4", "mov" })
        expected.emplace_back(name, Rows { 2, 5 });
    EXPECT_EQ(model->notes, expected);
}

TEST_F(LibraryTableViewControllerTest, ACellMenuActsOnItsOwnItemOnly)
{
    useLibrary(8);
    auto* table = controller->tableView();
    table->selectRowIndexes({ 2, 5 }, false);
    auto menu = menuFor(7);
    auto row7 = fileOfRow(7);
    EXPECT_EQ(row7.filename(), "1.gif");

    EXPECT_TRUE(controller->tryToPerform("reveal:", menu->showInFinderItem));
    EXPECT_EQ(shownBeforeMarker(), (std::vector { QStringList { uri(row7) } })) << "row 7's file only";

    QPushButton button;
    EXPECT_TRUE(controller->tryToPerform("copy:", &button));
    auto url = [&](int row) { return QUrl::fromLocalFile(QString::fromStdString(fileOfRow(row).string())); };
    EXPECT_EQ(platform::ui::Pasteboard::general().fileURLs(), (QList<QUrl> { url(2), url(5) }));

    // The item leaves the library before an entry of its menu is chosen.
    center->remove(items[0]);
    ASSERT_TRUE(support::pumpUntil([&] { return table->numberOfRows() == 7; }, 60s));
    fileManager->shown.clear();
    EXPECT_TRUE(controller->tryToPerform("reveal:", menu->showInFinderItem));
    EXPECT_TRUE(shownBeforeMarker().empty()) << "an item no longer listed: nothing";

    // Without a model a cell menu's entry reaches nothing either.
    auto kept = menuFor(0);
    controller->setModel(nullptr);
    fileManager->shown.clear();
    EXPECT_TRUE(controller->tryToPerform("reveal:", kept->showInFinderItem));
    EXPECT_TRUE(shownBeforeMarker().empty());
}

TEST_F(LibraryTableViewControllerTest, ValidationFollowsTheSelectionAndReportsUnexpectedItems)
{
    useNotingModel();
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

TEST_F(LibraryTableViewControllerTest, TheTrailingSwipeDeletesItsRowsItemFromTheLibrary)
{
    useLibrary(5);
    auto* table = controller->tableView();
    table->selectRowIndexes({ 0, 4 }, false);
    EXPECT_TRUE(controller->rowActions(*table, 2, platform::ui::TableRowActionEdge::leading).empty());
    auto actions = controller->rowActions(*table, 2, platform::ui::TableRowActionEdge::trailing);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].style, platform::ui::TableViewRowAction::Style::destructive);
    EXPECT_EQ(actions[0].title, "Delete");
    ASSERT_TRUE(actions[0].image);
    EXPECT_EQ(*actions[0].image, tavro::construct(tavro::Image::Icon::Library::trash));
    auto swiped = itemsOf(library->content())[2];
    actions[0].handler(actions[0], 2);
    ASSERT_TRUE(support::pumpUntil([&] { return table->numberOfRows() == 4; }, 60s));
    auto left = center->items();
    EXPECT_EQ(std::find(left.begin(), left.end(), swiped), left.end()) << "the swiped item left the library";
    EXPECT_EQ(left.size(), 4u) << "the selected rows' items stay";
    EXPECT_EQ(kinds(), (std::vector { std::pair { TableRowAnimation::Kind::removal, 2 } }));
}

TEST_F(LibraryTableViewControllerTest, EveryRowGetsANewLibraryRowView)
{
    useNotingModel();
    auto* table = controller->tableView();
    auto* first = controller->rowViewFor(*table, 0);
    auto* second = controller->rowViewFor(*table, 0);
    EXPECT_NE(first, second);
    EXPECT_TRUE(dynamic_cast<tavro::LibraryTableRowView*>(first));
    EXPECT_TRUE(dynamic_cast<tavro::LibraryTableRowView*>(table->rowView(0, true)));
    delete first;
    delete second;
}

}}
