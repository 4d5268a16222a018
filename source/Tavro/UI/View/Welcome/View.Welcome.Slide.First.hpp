#pragma once

#include "Platform/Reactive/Disposable.hpp"
#include "Platform/UI/Outlet.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Shared/Build.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View/Welcome/View.Welcome.Slide.hpp"

#include <QWidget>

#include <vector>

namespace platform::ui {
class Button;
class Storyboard;
}

namespace tavro {

class URLPopUpButton;

// The first welcome slide: asks for the output folder, launch at login and sharing
// crash and usage data, each stored as soon as the user changes it. Its get-started
// button sends "showNextSlide:" to the welcome window's content. Main thread only.
class FirstWelcomeSlideViewController : public platform::ui::ViewController, public WelcomeStoryboardController {
    Q_OBJECT

public:
    ~FirstWelcomeSlideViewController() override;

    platform::ui::Outlet<URLPopUpButton> outputDirectoryPopUpButton { this, "outputDirectoryPopUpButton" };
    platform::ui::Outlet<platform::ui::Button> launchOnStartupCheckbox { this, "launchOnStartupCheckbox" };
    platform::ui::Outlet<platform::ui::Button> shareCrashAndUsageDataCheckbox { this, "shareCrashAndUsageDataCheckbox" };
    platform::ui::Outlet<platform::ui::Button> continueButton { this, "continueButton" };
    platform::ui::Outlet<platform::ui::Button> getStartedButton { this, "getStartedButton" };

protected:
    friend class platform::ui::ViewController;
    // The switches' first values depend on the channel the build is delivered through.
    explicit FirstWelcomeSlideViewController(shared::Build::Distribution distribution) : m_distribution(distribution) { }
    // Shows get started instead of continue, gives the two switches their first value
    // when they have none (off in a store build, where the store manages both), and
    // binds the three controls to their preferences.
    void viewDidLoad() override;

private:
    const shared::Build::Distribution m_distribution;
    std::vector<platform::reactive::DisposablePtr> m_bindings;
};

// The first slide's view: its eight items arrive and leave in this order.
class FirstWelcomeSlideView : public WelcomeSlideView {
    Q_OBJECT

public:
    explicit FirstWelcomeSlideView(QWidget* parent = nullptr);

    platform::ui::Outlet<QWidget> titleText { this, "titleText" };
    platform::ui::Outlet<QWidget> messageText { this, "messageText" };
    platform::ui::Outlet<URLPopUpButton> outputDirectoryPopUpButton { this, "outputDirectoryPopUpButton" };
    platform::ui::Outlet<platform::ui::Button> launchOnStartupCheckbox { this, "launchOnStartupCheckbox" };
    platform::ui::Outlet<QWidget> launchOnStartupText { this, "launchOnStartupText" };
    platform::ui::Outlet<platform::ui::Button> shareCrashAndUsageDataCheckbox { this, "shareCrashAndUsageDataCheckbox" };
    platform::ui::Outlet<QWidget> shareCrashAndUsageDataText { this, "shareCrashAndUsageDataText" };
    platform::ui::Outlet<QWidget> continueButton { this, "continueButton" };

    std::vector<QWidget*> animatableViews() const override;
};

// The first slide's scene, in the "welcome" storyboard, for a build of `distribution`.
void addFirstWelcomeSlideScenes(platform::ui::Storyboard& storyboard, shared::Build::Distribution distribution = shared::Build::distribution());

}
