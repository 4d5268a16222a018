#include "Tavro/UI/View/Library/Table/View.Library.Table.Cell.Menu.hpp"

#include "Tavro/Accessory/Factory.hpp"

#include "Bindle/Observe.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Sturdel/Fatal.hpp"

#include <QIcon>
#include <QPixmap>

#include <utility>

namespace tavro {

LibraryTableCellMenu::LibraryTableCellMenu(const QString& title, QWidget* parent) : Menu(title, parent) { }

void LibraryTableCellMenu::setModel(std::shared_ptr<LibraryTableCellViewModel> model)
{
    m_model = std::move(model);
    bindle::AutodisposablePtr subscription;
    if (m_model) {
        QPointer<LibraryTableCellMenu> weakSelf(this);
        subscription = bindle::autodispose(bindle::observe(m_model->reactiveSharings()->signal(), bindle::ObservationMode::ui,
            [weakSelf](const LibraryTableCellViewModel::Sharings&) {
                if (weakSelf)
                    weakSelf->rebuildSharingItems();
            }));
    }
    m_harkline = std::move(subscription);
    rebuildSharingItems();
}

void LibraryTableCellMenu::rebuildSharingItems()
{
    std::vector<platform::ui::MenuItem*> items;
    if (m_model) {
        for (const auto& sharing : m_model->sharings())
            items.push_back(new SharingMenuItem(sharing));
    }
    setSharingItems(std::move(items));
}

void LibraryTableCellMenu::setSharingItems(std::vector<platform::ui::MenuItem*> items)
{
    for (auto* previous : m_sharingItems) {
        removeItem(previous);
        // Later: a change of the list may arrive while one of them is being chosen.
        previous->deleteLater();
    }
    m_sharingItems = std::move(items);
    if (!sharingSeparator)
        sturdel::fatal("The library cell menu has no sharing separator.");
    auto index = static_cast<int>(actions().indexOf(static_cast<QAction*>(sharingSeparator.data())));
    for (auto* item : m_sharingItems)
        insertItem(item, ++index);
}

void LibraryTableCellMenu::menuWillOpen()
{
    const QPointer<platform::ui::MenuItem>* required[] = { &showInFinderItem, &editItem, &copyItem, &exportSeparator, &exportGIFItem,
        &exportMP4Item, &exportMOVItem, &addIntegrationsItem, &deleteSeparator, &deleteItem };
    for (auto* outlet : required) {
        if (!*outlet)
            sturdel::fatal("The library cell menu is missing one of its items.");
    }
    bool full = m_visibility == Visibility::full;
    for (auto* item : { showInFinderItem.data(), editItem.data(), copyItem.data(), exportSeparator.data(), exportGIFItem.data(),
             exportMP4Item.data(), exportMOVItem.data() })
        item->setVisible(full);
    // Without sharing entries, connecting an account takes their place.
    addIntegrationsItem->setVisible(m_sharingItems.empty());
    deleteSeparator->setVisible(full);
    deleteItem->setVisible(full);
}

SharingMenuItem::SharingMenuItem(std::shared_ptr<SharingMenuItemModel> model) : ModelMenuItem()
{
    initialize();
    setModel(std::move(model));
}

SharingMenuItem::SharingMenuItem(const QString& title, const QString& action, const QString& keyEquivalent)
    : ModelMenuItem(title, action, keyEquivalent)
{
    initialize();
}

void SharingMenuItem::initialize()
{
    Responder::addAction("share:", [this](QObject* sender) { share(sender); });
    Responder::addAction("browse:", [this](QObject* sender) { browse(sender); });
}

void SharingMenuItem::setModel(std::shared_ptr<SharingMenuItemModel> model)
{
    ModelMenuItem::setModel(std::move(model));
    update();
}

platform::reactive::DisposablePtr SharingMenuItem::bind(const std::shared_ptr<SharingMenuItemModel>& model)
{
    QPointer<SharingMenuItem> weakSelf(this);
    return bindle::observe(model->stateSignal(), bindle::ObservationMode::ui, [weakSelf](SharingMenuItemModel::State) {
        if (weakSelf)
            weakSelf->update();
    });
}

void SharingMenuItem::share(QObject*)
{
    if (auto held = model())
        held->share();
}

void SharingMenuItem::browse(QObject*)
{
    if (auto held = model())
        held->browse();
}

void SharingMenuItem::update()
{
    auto held = model();
    auto title = held ? held->title() : std::nullopt;
    auto image = held ? held->image() : std::nullopt;
    QIcon icon;
    if (image) {
        // Both densities, so a scaled screen draws it sharp.
        icon.addPixmap(QPixmap::fromImage(image->toImage(QSize(imageLength, imageLength))));
        icon.addPixmap(QPixmap::fromImage(image->toImage(QSize(imageLength * 2, imageLength * 2))));
    }
    QString action;
    if (held && held->state() == SharingMenuItemModel::State::ready)
        action = "share:";
    else if (held && held->state() == SharingMenuItemModel::State::shared)
        action = "browse:";
    setEnabled(!action.isEmpty());
    setText(title ? QString::fromStdString(*title) : QStringLiteral("…"));
    setIcon(icon);
    setTarget(this);
    setAction(action);
}

namespace {

using platform::ui::MenuItem;

MenuItem* addItem(LibraryTableCellMenu* menu, MenuItem* item)
{
    menu->addItem(item);
    return item;
}

MenuItem* addSeparator(LibraryTableCellMenu* menu)
{
    auto* item = new MenuItem;
    item->setSeparator(true);
    return addItem(menu, item);
}

LibraryTableCellMenu* makeLibraryTableCellMenu()
{
    auto* menu = new LibraryTableCellMenu("Library Item");
    menu->showInFinderItem = addItem(menu, new MenuItem("Show in Folder", "reveal:"));
    menu->editItem = addItem(menu, new MenuItem("Edit", "edit:"));
    menu->copyItem = addItem(menu, new MenuItem("Copy", "copy:"));
    menu->exportSeparator = addSeparator(menu);
    menu->exportGIFItem = addItem(menu, new MenuItem("Export as GIF", "exportGIF:"));
    menu->exportMP4Item = addItem(menu, new MenuItem("Export as MP4", "exportMP4:"));
    menu->exportMOVItem = addItem(menu, new MenuItem("Export as MOV", "exportMOV:"));
    menu->sharingSeparator = addSeparator(menu);
    menu->addIntegrationsItem = addItem(menu, new AddIntegrationMenuItem("Add Account…", "showPreferences:"));
    menu->deleteSeparator = addSeparator(menu);
    menu->deleteItem = addItem(menu, new MenuItem("Delete", "delete:"));
    return menu;
}

}

void registerLibraryTableCellMenuNib()
{
    platform::ui::Nib::registerProvider(Nib(Nib::Name::libraryTableCellMenu).rawValue(),
        [](QObject*) { return std::vector<QObject*> { makeLibraryTableCellMenu() }; });
}

}
