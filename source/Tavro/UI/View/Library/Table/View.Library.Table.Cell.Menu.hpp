#pragma once

#include "Tavro/UI/Component/Component.Menu.hpp"
#include "Tavro/UI/View.Model.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.Model.hpp"
#include "Tavro/UI/View/Preference/View.Preference.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Platform/UI/MenuItem.hpp"
#include "Platform/UI/Responder.hpp"

#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace tavro {

// The pop-up menu of one library item, made from the nib "library-table-cell-menu" for
// every pop-up. Its fixed items send their actions up the responder chain; directly
// after `sharingSeparator` stand one sharing item per entry of the model's sharing list,
// rebuilt whenever that list changes while the menu lives. Main thread only.
class LibraryTableCellMenu : public Menu {
    Q_OBJECT

public:
    // `share` is the sharing section alone (the cell's share button).
    enum class Visibility { full, share };

    explicit LibraryTableCellMenu(const QString& title = {}, QWidget* parent = nullptr);

    // Weak outlets, in the order the items stand in the menu; the nib connects them all.
    QPointer<platform::ui::MenuItem> showInFinderItem;
    QPointer<platform::ui::MenuItem> editItem;
    QPointer<platform::ui::MenuItem> copyItem;
    QPointer<platform::ui::MenuItem> exportSeparator;
    QPointer<platform::ui::MenuItem> exportGIFItem;
    QPointer<platform::ui::MenuItem> exportMP4Item;
    QPointer<platform::ui::MenuItem> exportMOVItem;
    QPointer<platform::ui::MenuItem> sharingSeparator;
    QPointer<platform::ui::MenuItem> addIntegrationsItem;
    QPointer<platform::ui::MenuItem> deleteSeparator;
    QPointer<platform::ui::MenuItem> deleteItem;

    const std::shared_ptr<LibraryTableCellViewModel>& model() const { return m_model; }
    // Follows the new model's sharing list (none: no sharing items) and rebuilds the
    // sharing items at once.
    void setModel(std::shared_ptr<LibraryTableCellViewModel> model);

    Visibility visibility() const { return m_visibility; }
    // Read when the menu opens.
    void setVisibility(Visibility visibility) { m_visibility = visibility; }

    const std::vector<platform::ui::MenuItem*>& sharingItems() const { return m_sharingItems; }
    // Takes the previous sharing items out (and lets them go) and puts `items` directly
    // after the sharing separator, in order; the menu owns them.
    void setSharingItems(std::vector<platform::ui::MenuItem*> items);

protected:
    void menuWillOpen() override;

private:
    void rebuildSharingItems();

    bindle::AutodisposablePtr m_harkline;
    std::vector<platform::ui::MenuItem*> m_sharingItems;
    std::shared_ptr<LibraryTableCellViewModel> m_model;
    Visibility m_visibility = Visibility::full;
};

// The menu item of one sharing entry: its title ("…" while unknown), its service icon at
// 18 × 18, and `share:` or `browse:` sent to itself while the entry offers one; disabled
// otherwise. Follows the entry's state while it holds it. Main thread only.
class SharingMenuItem : public ModelMenuItem<SharingMenuItemModel>, public platform::ui::Responder {
    Q_OBJECT

public:
    explicit SharingMenuItem(std::shared_ptr<SharingMenuItemModel> model);
    explicit SharingMenuItem(const QString& title = {}, const QString& action = {}, const QString& keyEquivalent = {});

    void setModel(std::shared_ptr<SharingMenuItemModel> model) override;

    void share(QObject* sender);
    void browse(QObject* sender);

    // The side of the icon, in points.
    static constexpr int imageLength = 18;

protected:
    platform::reactive::DisposablePtr bind(const std::shared_ptr<SharingMenuItemModel>& model) override;

private:
    void initialize();
    void update();
};

// "Add Account…": sends "showPreferences:" naming the sharing tab, so the preference
// window opens there.
class AddIntegrationMenuItem : public platform::ui::MenuItem, public PreferenceTabViewItemIdentifierProvider {
    Q_OBJECT

public:
    explicit AddIntegrationMenuItem(const QString& title = {}, const QString& action = {}, const QString& keyEquivalent = {})
        : MenuItem(title, action, keyEquivalent)
    {
    }

    std::optional<PreferenceTabViewItem::Identifier> tabViewItemIdentifier() const override { return m_tabViewItemIdentifier; }

private:
    const PreferenceTabViewItem::Identifier m_tabViewItemIdentifier = PreferenceTabViewItem::Identifier::sharing;
};

// Registers the provider of the nib "library-table-cell-menu"; called with the
// storyboards' registration.
void registerLibraryTableCellMenuNib();

}
