#pragma once

// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Platform/Reactive/Disposable.hpp"

#include "Media/Configuration.hpp"
#include "Persist/Setting/Setting.hpp"
#include "Platform/UI/Outlet.hpp"
#include "Sturdel/Defaulting.hpp"
#include "Sturdel/Mutable.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View.Model.hpp"

#include <memory>
#include <optional>

class QLabel;

namespace tavro {

class BooleanSetting;
class DitherSetting;
class NumericSetting;
class PaletteSetting;
class ResizeSetting;
class SettingLabel;

// The capture and GIF export settings of the next recording, as the very value
// objects of the capture and export preference groups: edits reach the user defaults
// at once, and changes made elsewhere show at once. Main thread only.
class ScreenSelectorPreferenceViewModel {
public:
    template<class Value>
    using Defaulting = std::shared_ptr<sturdel::MutableDefaulting<Value>>;

    static std::shared_ptr<ScreenSelectorPreferenceViewModel> make();

    const Defaulting<bool> cursor;
    const Defaulting<bool> mouseInteractions;
    const Defaulting<bool> keyboardInteractions;
    const Defaulting<bool> desktopBackground;
    const Defaulting<bool> windowShadow;
    const Defaulting<double> frameRate;
    const Defaulting<double> speedMultiplier;
    const Defaulting<double> repeatCount;
    const Defaulting<double> repeatPause;
    const std::shared_ptr<sturdel::Mutable<std::optional<persist::Setting::Resize>>> resize;
    const Defaulting<media::Configuration::Palette> palette;
    const std::shared_ptr<sturdel::Mutable<std::optional<persist::Setting::Dither>>> dither;
    const Defaulting<double> countdown;
    const Defaulting<double> duration;

    // Every value back to its default, one after the other; no size is stored and
    // the dither becomes none.
    void restore();

private:
    ScreenSelectorPreferenceViewModel();
};

// The popover the toolset's settings button opens: the capture switches, countdown and
// duration, and the GIF frame rate, speed, repeat, size, palette and dither. "restore:"
// clears them all; "dismissController:" closes it. Built by the "selector" storyboard
// under its class name, with a segue "help". Main thread only.
class ScreenSelectorPreferenceViewController : public ModelViewController<ScreenSelectorPreferenceViewModel>, public SelectorStoryboardController {
    Q_OBJECT

public:
    platform::ui::Outlet<NumericSetting> countdownSetting { this, "countdownSetting" };
    platform::ui::Outlet<SettingLabel> captureLabel { this, "captureLabel" };
    platform::ui::Outlet<BooleanSetting> cursorSetting { this, "cursorSetting" };
    platform::ui::Outlet<BooleanSetting> interactionsMouseSetting { this, "interactionsMouseSetting" };
    platform::ui::Outlet<BooleanSetting> interactionsKeyboardSetting { this, "interactionsKeyboardSetting" };
    platform::ui::Outlet<BooleanSetting> desktopBackgroundSetting { this, "desktopBackgroundSetting" };
    platform::ui::Outlet<BooleanSetting> windowShadowSetting { this, "windowShadowSetting" };
    platform::ui::Outlet<NumericSetting> frameRateSetting { this, "frameRateSetting" };
    // Shown beside the frame rate while it is above what a GIF can play.
    platform::ui::Outlet<QLabel> frameRateNote { this, "frameRateNote" };
    platform::ui::Outlet<NumericSetting> speedMultiplierSetting { this, "speedMultiplierSetting" };
    platform::ui::Outlet<NumericSetting> repeatCountSetting { this, "repeatCountSetting" };
    platform::ui::Outlet<NumericSetting> repeatPauseSetting { this, "repeatPauseSetting" };
    platform::ui::Outlet<ResizeSetting> resizeSetting { this, "resizeSetting" };
    platform::ui::Outlet<PaletteSetting> paletteSetting { this, "paletteSetting" };
    platform::ui::Outlet<DitherSetting> ditherSetting { this, "ditherSetting" };
    platform::ui::Outlet<NumericSetting> durationSetting { this, "durationSetting" };

    void restore(QObject* sender);
    void prepare(const platform::ui::StoryboardSegue& segue, QObject* sender) override;

    // How many control bindings the model's binding holds.
    std::size_t bindingCount() const { return m_bindingCount; }

protected:
    friend class platform::ui::ViewController;
    ScreenSelectorPreferenceViewController();
    void viewDidLoad() override;
    void viewDidAppear() override;
    platform::reactive::DisposablePtr bind(const std::shared_ptr<ScreenSelectorPreferenceViewModel>& model) override;

private:
    std::size_t m_bindingCount = 0;
};

// Adds the capture-settings popover's scene to the "selector" storyboard.
void addSelectorPreferenceScenes(platform::ui::Storyboard& storyboard);

}
