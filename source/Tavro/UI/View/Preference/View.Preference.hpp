#pragma once

#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/WindowController.hpp"
#include "Tavro/Accessory/Factory.hpp"

#include <QString>

#include <optional>
#include <vector>

class QTabWidget;

namespace platform::ui {
class Storyboard;
}

namespace tavro {

// The preference window's five tabs. The window itself is a shell so far: each tab is
// empty until its pane is built.
struct PreferenceTabViewItem {
    enum class Identifier { general, capture, exportTab, sharing, shortcut };

    static const std::vector<Identifier>& allCases();
    // "general", "capture", "export", "sharing", "shortcut".
    static QString rawValue(Identifier identifier);
    // Exact, case-sensitive; none for any other text.
    static std::optional<Identifier> fromRawValue(const QString& rawValue);
};

// A sender of "showPreferences:" that names the tab to open.
class PreferenceTabViewItemIdentifierProvider {
public:
    virtual ~PreferenceTabViewItemIdentifierProvider() = default;
    virtual std::optional<PreferenceTabViewItem::Identifier> tabViewItemIdentifier() const = 0;
};

// The tabs of the preference window, one per identifier in order, each under its raw
// value. Main thread only.
class PreferenceTabViewController : public platform::ui::ViewController, public PreferenceStoryboardController {
    Q_OBJECT

public:
    std::vector<QString> tabViewItemIdentifiers() const;
    int selectedTabViewItemIndex() const;
    std::optional<PreferenceTabViewItem::Identifier> selectedTabViewItemIdentifier() const;
    // Selects the tab of that raw value; an unknown one changes nothing.
    void selectTabViewItem(const QString& identifier);

protected:
    friend class platform::ui::ViewController;
    PreferenceTabViewController() = default;
    void viewDidLoad() override;

private:
    QTabWidget* m_tabs = nullptr;
};

// The preference window, one at a time, its content the tab view controller.
class PreferenceWindowController : public platform::ui::WindowController, public PreferenceStoryboardController, public SingletController {
    Q_OBJECT

protected:
    friend class platform::ui::WindowController;
    PreferenceWindowController() = default;
};

// The window's scenes, in the "preference" storyboard.
void addPreferenceScenes(platform::ui::Storyboard& storyboard);

}
