#include "Tavro/UI/View/Library/Table/View.Library.Table.Cell.Menu.hpp"

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/ApplicationTestSupport.hpp"
#include "Tavro/Media/MediaCenterFixture.hpp"

#include "Platform/UI/Window.hpp"
#include "Support/EventLoop.hpp"
#include "Sturdel/Stored.hpp"

#include <QImage>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using tavro::AddIntegrationMenuItem;
using tavro::LibraryTableCellMenu;
using tavro::LibraryTableCellViewModel;
using tavro::SharingMenuItem;
using tavro::SharingMenuItemModel;
using State = SharingMenuItemModel::State;
using Sharings = LibraryTableCellViewModel::Sharings;
using Visibility = LibraryTableCellMenu::Visibility;

// A service picture of one colour, 40 × 40.
platform::ui::Image picture(Qt::GlobalColor color)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return *platform::ui::Image::fromImage(image);
}

// A sharing entry that counts the uploads and link openings asked of it.
class CountingSharing final : public SharingMenuItemModel {
public:
    static std::shared_ptr<CountingSharing> make(State state, std::optional<std::string> service, std::optional<platform::ui::Image> image)
    {
        return std::shared_ptr<CountingSharing>(new CountingSharing(sturdel::Stored<State>::make(state),
            sturdel::Stored<std::optional<std::string>>::make(std::move(service)),
            sturdel::Stored<std::optional<platform::ui::Image>>::make(std::move(image))));
    }
    void share() override { ++shares; }
    void browse() override { ++browses; }
    int shares = 0;
    int browses = 0;

private:
    using SharingMenuItemModel::SharingMenuItemModel;
};

std::shared_ptr<CountingSharing> account(const std::string& service, State state = State::ready)
{
    return CountingSharing::make(state, service, picture(Qt::darkGray));
}

std::shared_ptr<LibraryTableCellViewModel> cell(Sharings sharings)
{
    using Cell = LibraryTableCellViewModel;
    return Cell::make(Cell::Values {
        sturdel::Stored<Cell::State>::make(Cell::State::ready()),
        sturdel::Stored<Cell::ImagePtr>::make(Cell::ImagePtr()),
        sturdel::Stored<std::optional<std::string>>::make("clip.gif"),
        sturdel::Stored<std::optional<double>>::make(std::nullopt),
        sturdel::Stored<Cell::Date>::make(Cell::Date()),
        sturdel::Stored<std::optional<double>>::make(std::nullopt),
        sturdel::Stored<std::optional<std::int64_t>>::make(std::nullopt),
        sturdel::Stored<std::optional<Cell::URL>>::make(std::nullopt),
        sturdel::Stored<std::optional<Cell::URL>>::make(std::nullopt),
        sturdel::Stored<Sharings>::make(std::move(sharings)),
    });
}

// The menu from its nib, with a temporary home (the preference window reads the
// user's defaults).
class LibraryTableCellMenuTest : public tavrotest::MediaCenterTest {
protected:
    void SetUp() override
    {
        MediaCenterTest::SetUp();
        tavro::registerStoryboards();
        menu = tavro::object<LibraryTableCellMenu>(tavro::Nib(tavro::Nib::Name::libraryTableCellMenu));
        ASSERT_TRUE(menu);
    }

    void TearDown() override
    {
        menu.reset();
        for (const auto& window : platform::ui::Application::shared().windows())
            window->close();
        MediaCenterTest::TearDown();
    }

    // Opens the menu as far as its delegate is concerned: what shows before it draws.
    void open(Visibility visibility)
    {
        menu->setVisibility(visibility);
        Q_EMIT menu->aboutToShow();
    }

    std::vector<QAction*> visible() const
    {
        std::vector<QAction*> shown;
        for (auto* action : menu->actions()) {
            if (action->isVisible())
                shown.push_back(action);
        }
        return shown;
    }

    // The sharing items, as the menu lists them directly after the separator.
    std::vector<QAction*> afterSeparator(std::size_t count) const
    {
        auto actions = menu->actions();
        auto index = actions.indexOf(menu->sharingSeparator.data());
        std::vector<QAction*> found;
        for (std::size_t offset = 1; offset <= count && index + static_cast<qsizetype>(offset) < actions.size(); ++offset)
            found.push_back(actions.at(index + static_cast<qsizetype>(offset)));
        return found;
    }

    std::vector<QAction*> sharingItems() const { return { menu->sharingItems().begin(), menu->sharingItems().end() }; }

    std::unique_ptr<LibraryTableCellMenu> menu;
};

TEST_F(LibraryTableCellMenuTest, TheNibHoldsTheElevenItemsInOrderWithTheirActions)
{
    struct Expected {
        platform::ui::MenuItem* item;
        const char* title;
        const char* action;
    };
    const Expected expected[] = {
        { menu->showInFinderItem, "Show in Folder", "reveal:" },
        { menu->editItem, "Edit", "edit:" },
        { menu->copyItem, "Copy", "copy:" },
        { menu->exportSeparator, "", "" },
        { menu->exportGIFItem, "Export as GIF", "exportGIF:" },
        { menu->exportMP4Item, "Export as MP4", "exportMP4:" },
        { menu->exportMOVItem, "Export as MOV", "exportMOV:" },
        { menu->sharingSeparator, "", "" },
        { menu->addIntegrationsItem, "Add Account…", "showPreferences:" },
        { menu->deleteSeparator, "", "" },
        { menu->deleteItem, "Delete", "delete:" },
    };
    auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 11);
    for (int index = 0; index < 11; ++index) {
        const auto& entry = expected[index];
        ASSERT_TRUE(entry.item) << index;
        EXPECT_EQ(actions.at(index), entry.item) << index;
        EXPECT_EQ(entry.item->text(), QString::fromUtf8(entry.title)) << index;
        EXPECT_EQ(entry.item->action(), QString::fromUtf8(entry.action)) << index;
        EXPECT_EQ(entry.item->isSeparator(), std::string(entry.title).empty()) << index;
        EXPECT_EQ(entry.item->target(), nullptr) << "sent up the responder chain: " << index;
        EXPECT_EQ(entry.item->menu(), menu.get()) << index;
    }
    auto* add = dynamic_cast<AddIntegrationMenuItem*>(menu->addIntegrationsItem.data());
    ASSERT_TRUE(add);
    EXPECT_EQ(add->tabViewItemIdentifier(), tavro::PreferenceTabViewItem::Identifier::sharing);
    EXPECT_EQ(menu->visibility(), Visibility::full);
    EXPECT_EQ(menu->model(), nullptr);
    EXPECT_TRUE(menu->sharingItems().empty());
}

TEST_F(LibraryTableCellMenuTest, OpeningShowsWhatTheVisibilityAndTheSharingEntriesCallFor)
{
    auto* m = menu.get();
    std::vector<QAction*> fixed { m->showInFinderItem, m->editItem, m->copyItem, m->exportSeparator, m->exportGIFItem, m->exportMP4Item,
        m->exportMOVItem, m->sharingSeparator };

    m->setModel(cell({ account("Dropbox"), account("Imgur") }));
    open(Visibility::share);
    auto expected = std::vector<QAction*> { m->sharingSeparator };
    expected.insert(expected.end(), m->sharingItems().begin(), m->sharingItems().end());
    EXPECT_EQ(visible(), expected) << "share with two accounts: the separator and both entries";

    open(Visibility::full);
    expected = fixed;
    expected.insert(expected.end(), m->sharingItems().begin(), m->sharingItems().end());
    expected.insert(expected.end(), { m->deleteSeparator, m->deleteItem });
    EXPECT_EQ(visible(), expected) << "full with entries: every fixed item but adding an account";

    m->setModel(cell({}));
    open(Visibility::share);
    EXPECT_EQ(visible(), (std::vector<QAction*> { m->sharingSeparator, m->addIntegrationsItem })) << "share without accounts";

    open(Visibility::full);
    expected = fixed;
    expected.insert(expected.end(), { m->addIntegrationsItem, m->deleteSeparator, m->deleteItem });
    EXPECT_EQ(visible(), expected) << "full without accounts: everything";
}

TEST_F(LibraryTableCellMenuTest, TheSharingItemsFollowTheModelsListDirectlyAfterTheSeparator)
{
    auto dropbox = account("Dropbox");
    auto model = cell({ dropbox });
    menu->setModel(model);
    auto first = sharingItems();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(afterSeparator(1), first);
    EXPECT_EQ(first[0]->text(), "Upload to Dropbox");

    // An account added while the menu exists: every entry is a new item at once.
    model->setSharings({ dropbox, account("Google Drive"), account("Imgur", State::shared) });
    auto second = sharingItems();
    ASSERT_EQ(second.size(), 3u);
    EXPECT_NE(second[0], first[0]) << "rebuilt, not updated in place";
    EXPECT_EQ(afterSeparator(3), second);
    std::vector<QString> titles;
    for (auto* item : second)
        titles.push_back(item->text());
    EXPECT_EQ(titles, (std::vector<QString> { "Upload to Dropbox", "Upload to Google Drive", "Open on Imgur" }));
    EXPECT_EQ(menu->actions().size(), 14);
    EXPECT_FALSE(menu->actions().contains(first[0])) << "the previous items are out of the menu";

    // No model: no sharing item, and its list is no longer followed.
    menu->setModel(nullptr);
    EXPECT_TRUE(menu->sharingItems().empty());
    EXPECT_EQ(menu->actions().size(), 11);
    model->setSharings({ dropbox });
    EXPECT_TRUE(menu->sharingItems().empty());

    menu->setModel(model);
    EXPECT_EQ(afterSeparator(1), sharingItems());
    EXPECT_EQ(menu->actions().size(), 12);
}

TEST_F(LibraryTableCellMenuTest, AddAccountOpensThePreferencesOnTheirSharingTab)
{
    auto application = tavro::test::CountingApplication::make();
    menu->setModel(cell({}));
    open(Visibility::share);
    ASSERT_TRUE(menu->addIntegrationsItem->isEnabled()) << "the application answers it";
    menu->addIntegrationsItem->trigger();
    std::shared_ptr<tavro::PreferenceTabViewController> tabs;
    for (const auto& window : platform::ui::Application::shared().windows()) {
        if (window->isVisible() && std::dynamic_pointer_cast<tavro::PreferenceWindowController>(window->windowController()))
            tabs = std::dynamic_pointer_cast<tavro::PreferenceTabViewController>(window->contentViewController());
    }
    ASSERT_TRUE(tabs) << "the preference window is open";
    EXPECT_EQ(tabs->selectedTabViewItemIdentifier(), tavro::PreferenceTabViewItem::Identifier::sharing);
}

// A sharing item by its entry's state.
using SharingMenuItemTest = LibraryTableCellMenuTest;

TEST_F(SharingMenuItemTest, EachStateGivesItsTitleIconAndAction)
{
    struct Case {
        State state;
        const char* title;
        bool icon;
        const char* action;
    };
    const Case cases[] = {
        { State::unknown, "…", false, "" },
        { State::ready, "Upload to Dropbox", true, "share:" },
        { State::sharing, "Uploading to Dropbox…", true, "" },
        { State::shared, "Open on Dropbox", true, "browse:" },
    };
    for (const auto& test : cases) {
        // An unknown entry knows no service and has no picture.
        bool known = test.state != State::unknown;
        auto model = CountingSharing::make(test.state, known ? std::optional<std::string>("Dropbox") : std::nullopt,
            known ? std::optional(picture(Qt::blue)) : std::nullopt);
        SharingMenuItem item(model);
        auto name = std::string(test.title);
        EXPECT_EQ(item.text(), QString::fromUtf8(test.title)) << name;
        EXPECT_EQ(item.icon().isNull(), !test.icon) << name;
        if (test.icon) {
            EXPECT_TRUE(item.icon().availableSizes().contains(QSize(18, 18))) << name;
            EXPECT_EQ(item.icon().pixmap(QSize(18, 18)).toImage().pixelColor(9, 9), QColor(Qt::blue)) << name;
        }
        EXPECT_EQ(item.action(), QString::fromUtf8(test.action)) << name;
        EXPECT_EQ(item.isEnabled(), !std::string(test.action).empty()) << name;
        EXPECT_EQ(item.target(), &item) << name;
    }
    SharingMenuItem none { std::shared_ptr<SharingMenuItemModel>() };
    EXPECT_EQ(none.text(), "…");
    EXPECT_FALSE(none.isEnabled());
    EXPECT_TRUE(none.action().isEmpty());
}

TEST_F(SharingMenuItemTest, StateChangesUpdateTheItemInPlaceAndItsActionsReachTheEntry)
{
    auto application = tavro::test::CountingApplication::make();
    auto model = account("Dropbox", State::ready);
    SharingMenuItem item(model);
    item.trigger();
    EXPECT_EQ(model->shares, 1);

    model->setState(State::sharing);
    EXPECT_EQ(item.text(), "Uploading to Dropbox…");
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(item.action().isEmpty());

    model->setState(State::shared);
    EXPECT_EQ(item.text(), "Open on Dropbox");
    EXPECT_TRUE(item.isEnabled());
    item.trigger();
    EXPECT_EQ(model->browses, 1);
    EXPECT_EQ(model->shares, 1);

    // Another entry: the first one's changes reach the item no longer.
    auto other = account("Imgur", State::unknown);
    item.setModel(other);
    EXPECT_EQ(item.text(), "…");
    model->setState(State::ready);
    EXPECT_EQ(item.text(), "…");
}

}}
