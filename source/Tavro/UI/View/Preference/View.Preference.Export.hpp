#pragma once

// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Platform/Reactive/Disposable.hpp"

#include "Media/Configuration.hpp"
#include "Persist/Setting/Setting.hpp"
#include "Platform/UI/Outlet.hpp"
#include "Sturdel/Defaulting.hpp"
#include "Sturdel/Mutable.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View/Preference/View.Preference.Pane.hpp"

#include <memory>
#include <optional>

namespace platform::ui {
class Storyboard;
}

namespace tavro {

class DitherSetting;
class NumericSetting;
class PaletteSetting;
class ResizeSetting;

// The export settings every new item starts with, as the preference store's own
// value objects (never copies). Main thread only.
class ExportPreferenceViewModel : public PreferenceViewModel {
public:
    static std::shared_ptr<ExportPreferenceViewModel> make();

    const std::shared_ptr<sturdel::MutableDefaulting<double>> frameRate;
    const std::shared_ptr<sturdel::MutableDefaulting<double>> speedMultiplier;
    // +∞ repeats forever.
    const std::shared_ptr<sturdel::MutableDefaulting<double>> repeatCount;
    const std::shared_ptr<sturdel::MutableDefaulting<double>> repeatPause;
    const std::shared_ptr<sturdel::Mutable<std::optional<persist::Setting::Resize>>> size;
    const std::shared_ptr<sturdel::MutableDefaulting<media::Configuration::Palette>> palette;
    const std::shared_ptr<sturdel::Mutable<std::optional<persist::Setting::Dither>>> dither;

    // Back to the defaults, in order: the four numbers, the size (its keys removed),
    // the palette (192 colours, global, stored), then the dither's two keys removed, so
    // the default Bayer dither with scale 3 applies again.
    void restore() override;

private:
    ExportPreferenceViewModel();
};

// The export pane: frame rate, speed, repeat count and pause, size, palette and
// dither, each bound both ways with the bounds of the editor's settings popover; its
// help shows the export text then the tips. Built by the "preference" storyboard under
// its class name. Main thread only.
class ExportPreferenceViewController : public PreferenceViewController<ExportPreferenceViewModel>, public PreferenceStoryboardController {
    Q_OBJECT

public:
    platform::ui::Outlet<NumericSetting> frameRateSetting { this, "frameRateSetting" };
    platform::ui::Outlet<NumericSetting> speedMultiplierSetting { this, "speedMultiplierSetting" };
    platform::ui::Outlet<NumericSetting> repeatCountSetting { this, "repeatCountSetting" };
    platform::ui::Outlet<NumericSetting> repeatPauseSetting { this, "repeatPauseSetting" };
    platform::ui::Outlet<ResizeSetting> resizeSetting { this, "resizeSetting" };
    platform::ui::Outlet<PaletteSetting> paletteSetting { this, "paletteSetting" };
    platform::ui::Outlet<DitherSetting> ditherSetting { this, "ditherSetting" };

    void prepare(const platform::ui::StoryboardSegue& segue, QObject* sender) override;

protected:
    friend class platform::ui::ViewController;
    ExportPreferenceViewController() = default;
    void viewDidLoad() override;
    platform::reactive::DisposablePtr bind(const std::shared_ptr<ExportPreferenceViewModel>& model) override;
};

// Adds the export pane's scene, with its help segue, to the "preference" storyboard.
void addExportPreferenceScene(platform::ui::Storyboard& storyboard);

}
