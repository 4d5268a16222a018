#pragma once

// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Platform/Reactive/Disposable.hpp"

#include "Platform/UI/Outlet.hpp"
#include "Shared/Build.hpp"
#include "Sturdel/Defaulting.hpp"
#include "Sturdel/Mutable.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View/Preference/View.Preference.Pane.hpp"

#include <QString>

#include <memory>
#include <optional>

namespace platform::ui {
class StackView;
class Storyboard;
class TextField;
}

namespace tavro {

class BooleanSetting;
class SettingLabel;
class URLSetting;

// The application-wide settings of the general pane, as the preference store's own
// value objects (never copies), and the two facts of the build the pane depends on.
// Main thread only.
class GeneralPreferenceViewModel : public PreferenceViewModel {
public:
    struct BuildFacts {
        shared::Build::Distribution distribution;
        bool isPreRelease;

        // The running build's.
        static BuildFacts current();
    };

    static std::shared_ptr<GeneralPreferenceViewModel> make(BuildFacts build = BuildFacts::current());

    // The output folder as the folder pop-up shows it: none when the stored folder is
    // not an existing directory; a written folder that is not one clears it.
    const std::shared_ptr<sturdel::Mutable<std::optional<QString>>> outputDirectory;
    const std::shared_ptr<sturdel::MutableDefaulting<bool>> launchOnStartup;
    const std::shared_ptr<sturdel::MutableDefaulting<bool>> shareCrashAndUsageData;
    const std::shared_ptr<sturdel::MutableDefaulting<bool>> showWatermark;
    const std::shared_ptr<sturdel::MutableDefaulting<bool>> includePreReleases;

    // The channels that update themselves: direct download and development.
    bool isUpdatable() const;
    bool isPreRelease() const { return m_build.isPreRelease; }

    // Clears launch at login, sharing, the watermark and pre-releases, in that order;
    // the output folder stays.
    void restore() override;

private:
    explicit GeneralPreferenceViewModel(BuildFacts build);

    BuildFacts m_build;
};

// The general pane: the output folder, launch at login, data sharing, pre-release
// updates (shown only on channels that update themselves, fixed on a pre-release
// build) and the watermark, each bound both ways. Built by the "preference"
// storyboard under its class name. Main thread only.
class GeneralPreferenceViewController : public PreferenceViewController<GeneralPreferenceViewModel>, public PreferenceStoryboardController {
    Q_OBJECT

public:
    platform::ui::Outlet<URLSetting> outputDirectorySetting { this, "outputDirectorySetting" };
    platform::ui::Outlet<BooleanSetting> launchOnStartupSetting { this, "launchOnStartupSetting" };
    platform::ui::Outlet<BooleanSetting> shareCrashAndUsageDataSetting { this, "shareCrashAndUsageDataSetting" };
    platform::ui::Outlet<BooleanSetting> includePreReleasesSetting { this, "includePreReleasesSetting" };
    platform::ui::Outlet<BooleanSetting> showWatermarkSetting { this, "showWatermarkSetting" };
    platform::ui::Outlet<SettingLabel> includePreReleasesLabel { this, "includePreReleasesLabel" };
    platform::ui::Outlet<platform::ui::StackView> includePreReleases { this, "includePreReleases" };
    platform::ui::Outlet<platform::ui::TextField> includePreReleasesDescription { this, "includePreReleasesDescription" };
    platform::ui::Outlet<platform::ui::TextField> includePreReleasesInstructionProduction { this, "includePreReleasesInstructionProduction" };
    platform::ui::Outlet<platform::ui::TextField> includePreReleasesInstructionPreRelease { this, "includePreReleasesInstructionPreRelease" };
    platform::ui::Outlet<SettingLabel> showWatermarkLabel { this, "showWatermarkLabel" };

protected:
    friend class platform::ui::ViewController;
    GeneralPreferenceViewController() = default;
    void viewDidLoad() override;
    platform::reactive::DisposablePtr bind(const std::shared_ptr<GeneralPreferenceViewModel>& model) override;
};

// Adds the general pane's scene to the "preference" storyboard.
void addGeneralPreferenceScene(platform::ui::Storyboard& storyboard);

}
