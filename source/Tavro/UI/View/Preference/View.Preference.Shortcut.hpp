#pragma once

// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Platform/Reactive/Disposable.hpp"

#include "Platform/UI/Outlet.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View/Preference/View.Preference.Pane.hpp"

#include <memory>

namespace platform::ui {
class Storyboard;
}

namespace tavro {

class Shortcut;
class ShortcutSetting;
class ShortcutPreferenceViewController;

// The application's three global shortcuts themselves (never copies): what the
// recorders change is stored and registered again by the shortcuts. Made by the pane
// only. Main thread only.
class ShortcutPreferenceViewModel : public PreferenceViewModel {
public:
    const std::shared_ptr<Shortcut> toggleAreaSelection;
    const std::shared_ptr<Shortcut> toggleWindowSelection;
    const std::shared_ptr<Shortcut> stopRecording;

    // Removes the three hotkey keys, in the order above, so the default hotkeys return
    // (a hotkey cleared in a recorder is stored as 0 instead, and stays none).
    void restore() override;

private:
    friend class ShortcutPreferenceViewController;
    ShortcutPreferenceViewModel();
};

// The shortcut pane: a recorder for each global shortcut, following its shortcut on
// its own. Its help shows the shortcut text then the tips. Built by the "preference"
// storyboard under its class name. Main thread only.
class ShortcutPreferenceViewController : public PreferenceViewController<ShortcutPreferenceViewModel>, public PreferenceStoryboardController {
    Q_OBJECT

public:
    platform::ui::Outlet<ShortcutSetting> toggleAreaSelectionSetting { this, "toggleAreaSelectionSetting" };
    platform::ui::Outlet<ShortcutSetting> toggleWindowSelectionSetting { this, "toggleWindowSelectionSetting" };
    platform::ui::Outlet<ShortcutSetting> stopRecordingSetting { this, "stopRecordingSetting" };

    void prepare(const platform::ui::StoryboardSegue& segue, QObject* sender) override;

protected:
    friend class platform::ui::ViewController;
    ShortcutPreferenceViewController() = default;
    void viewDidLoad() override;
    platform::reactive::DisposablePtr bind(const std::shared_ptr<ShortcutPreferenceViewModel>& model) override;
};

// Adds the shortcut pane's scene, with its help segue, to the "preference" storyboard.
void addShortcutPreferenceScene(platform::ui::Storyboard& storyboard);

}
