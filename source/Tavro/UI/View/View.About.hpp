#pragma once

#include "Platform/UI/Outlet.hpp"
#include "Shared/Version.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View.hpp"
#include "Tavro/UI/Window.hpp"

#include <QLabel>

#include <optional>
#include <utility>

class QTextEdit;
class QVBoxLayout;

namespace platform::ui {
class Button;
}

namespace tavro {

// The About window: version and build, the acknowledgements, and three link buttons
// whose actions go up the responder chain. One at a time. Main thread only.
class AboutWindowController : public WindowController, public MainStoryboardController, public SingletController {
    Q_OBJECT

public:
    // A window already on screen appears no more, so it is centred here again.
    void showWindow(QObject* sender) override;

protected:
    friend class platform::ui::WindowController;
    AboutWindowController() = default;
    void windowDidLoad() override;
};

class AboutViewController : public ViewController, public MainStoryboardController {
    Q_OBJECT

public:
    // The version field's and the build field's texts: "MISSING" twice without a version.
    static std::pair<QString, QString> versionTexts(const std::optional<shared::PrettyVersion>& version);
    // The running build's version, if it has one.
    static std::optional<shared::PrettyVersion> buildVersion();

    platform::ui::Outlet<QLabel> versionTextField { this, "versionTextField" };
    platform::ui::Outlet<QLabel> buildTextField { this, "buildTextField" };
    platform::ui::Outlet<QTextEdit> textView { this, "textView" };
    platform::ui::Outlet<platform::ui::Button> websiteButton { this, "websiteButton" };
    platform::ui::Outlet<platform::ui::Button> twitterButton { this, "twitterButton" };
    platform::ui::Outlet<platform::ui::Button> gitHubButton { this, "gitHubButton" };

protected:
    friend class platform::ui::ViewController;
    explicit AboutViewController(std::optional<shared::PrettyVersion> version) : m_version(std::move(version)) { }
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    std::optional<shared::PrettyVersion> m_version;
};

// The notice that another copy runs: shown modally at launch; closing it (by its
// button or its close button) ends the modal run. Main thread only.
class AlreadyRunningWindowController : public WindowController, public MainStoryboardController, public SingletController {
    Q_OBJECT

protected:
    friend class platform::ui::WindowController;
    AlreadyRunningWindowController() = default;
    void windowDidLoad() override;
};

class AlreadyRunningViewController : public platform::ui::ViewController, public MainStoryboardController {
    Q_OBJECT

public:
    platform::ui::Outlet<platform::ui::Button> continueButton { this, "continueButton" };

protected:
    friend class platform::ui::ViewController;
    AlreadyRunningViewController() = default;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
};

// A small window's page: a bold headline over a wrapped message, laid out in `column`
// (the view's), for the caller to add its buttons below.
QWidget* noticeView(const QString& headline, const QString& message, QVBoxLayout*& column);

// The scenes of both windows, in the "main" storyboard; the About window shows `version`.
void addAboutScenes(platform::ui::Storyboard& storyboard, std::optional<shared::PrettyVersion> version = AboutViewController::buildVersion());

}
