#pragma once

// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Bindle/Autodisposable.hpp"
#include "Vistrel/Screen/Screen.Selection.hpp"

#include "Internal/Log/Loggable.hpp"
#include "Platform/Foundation/Timer.hpp"
#include "Platform/UI/Outlet.hpp"
#include "Platform/UI/StackView.hpp"
#include "Platform/UI/TextField.hpp"
#include "Platform/UI/VisualEffectView.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View.hpp"
#include "Tavro/UI/View/Selector/View.Selector.Toolset.Item.Button.hpp"
#include "Tavro/UI/View/Selector/View.Selector.Toolset.Item.TextField.hpp"
#include "Tavro/UI/Window.hpp"
#include "Vistrel/Selector/Selector.UI.hpp"

#include <QImage>
#include <QMargins>
#include <QRect>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace vistrel {
class ScreenRecordingSession;
class ScreenRecordingSessionManager;
}

namespace tavro {

class ShortcutTipRun;

// The toolset's translucent panel: the dark vibrant material behind the window,
// painted only inside a rectangle with rounded corners. Main thread only.
class ScreenSelectorToolsetView : public platform::ui::VisualEffectView {
    Q_OBJECT

public:
    // A stretchable mask: its corners stay as they are and the middle rows and
    // columns stretch.
    struct MaskGeometry {
        QImage image;
        QMargins capInsets;
    };

    explicit ScreenSelectorToolsetView(QWidget* parent = nullptr);

    // A (2r + 1)-pixel square, opaque inside a circle of radius r, with caps of r.
    static MaskGeometry maskGeometry(double radius);
    // The mask stretched over `size`, its caps unstretched.
    static QImage stretched(const MaskGeometry& geometry, QSize size);

    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);

    // How often the mask was built, for checks that nothing is built twice.
    int maskBuilds() const { return m_maskBuilds; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateMask();

    double m_cornerRadius = 10;
    int m_maskBuilds = 0;
};

// The toolset's window: a selector window whose content is the toolset's panel.
// With a compositing manager its corners are translucent; without one (X11 then
// shows translucent pixels as opaque black) the window's bounding shape is the
// panel's rounded rectangle, so the corners show what lies behind.
class ScreenSelectorToolsetWindow : public vistrel::ScreenSelectorWindow, public vistrel::ScreenSelectorToolsetUIWindow {
    Q_OBJECT

public:
    using CastView = ScreenSelectorToolsetView;

    // The rounded rectangle of `size` with corners of `radius` as rows of rectangles
    // (window coordinates, y down): one per row of each corner band, one for the middle.
    static std::vector<QRect> roundedShape(QSize size, double radius);

    // The content view; null until the window has one.
    ScreenSelectorToolsetView* toolsetView() const;
    void setVisible(bool visible) override;
    // The bounding shape last applied; empty while the window keeps its rectangle.
    const std::vector<QRect>& boundingShape() const { return m_boundingShape; }

protected:
    friend class vistrel::ScreenSelectorWindow;
    ScreenSelectorToolsetWindow();
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyRoundedShape();

    std::vector<QRect> m_boundingShape;
};

// What the toolset shows and does: an instruction while nothing is selected, then the
// window's owner or the area's origin and size, and the record (the seconds left while
// counting down, stop while recording), cancel, capture settings and help buttons. It
// follows the session manager's counting and recording slots while its view is shown.
// Built by the "selector" storyboard under its class name, with the segues
// "preference" and "help". Main thread only.
class ScreenSelectorToolsetViewController : public ViewController, public SelectorStoryboardController, public internal::LoggerContextual {
    Q_OBJECT

public:
    using Mode = vistrel::ScreenSelection::Mode;

    ~ScreenSelectorToolsetViewController() override;

    platform::ui::Outlet<platform::ui::StackView> stackView { this, "stackView" };
    platform::ui::Outlet<QWidget> instructionView { this, "instructionView" };
    platform::ui::Outlet<platform::ui::TextField> instructionPrimaryLabel { this, "instructionPrimaryLabel" };
    platform::ui::Outlet<platform::ui::TextField> instructionSecondaryLabel { this, "instructionSecondaryLabel" };
    platform::ui::Outlet<QWidget> selectionWindowView { this, "selectionWindowView" };
    platform::ui::Outlet<ScreenSelectorNameToolsetTextFieldItem> selectionNameTextField { this, "selectionNameTextField" };
    platform::ui::Outlet<QWidget> selectionAreaView { this, "selectionAreaView" };
    platform::ui::Outlet<ScreenSelectorLocationToolsetTextFieldItem> selectionOriginTextField { this, "selectionOriginTextField" };
    platform::ui::Outlet<ScreenSelectorSizeToolsetTextFieldItem> selectionSizeTextField { this, "selectionSizeTextField" };
    platform::ui::Outlet<QWidget> buttonView { this, "buttonView" };
    platform::ui::Outlet<ScreenSelectorToolsetButtonItem> startStopButton { this, "startStopButton" };
    platform::ui::Outlet<ScreenSelectorToolsetButtonItem> cancelButton { this, "cancelButton" };
    platform::ui::Outlet<ScreenSelectorToolsetButtonItem> preferenceButton { this, "preferenceButton" };
    platform::ui::Outlet<ScreenSelectorToolsetButtonItem> helpButton { this, "helpButton" };

    // Every write refreshes the panel, an equal value included.
    const std::optional<Mode>& mode() const { return m_mode; }
    void setMode(std::optional<Mode> mode);
    const std::optional<vistrel::ScreenSelection>& selection() const { return m_selection; }
    void setSelection(std::optional<vistrel::ScreenSelection> selection);

    // Whether the countdown's refresh timer runs.
    bool hasTimer() const { return m_timer != nullptr; }
    // How many refreshes ran, for checks that nothing refreshed.
    int updates() const { return m_updates; }

    void update();

    // The first start in a run shows the recording shortcut tip; this run remembers
    // whether it showed (the application's unless set).
    void setShortcutTipRun(std::shared_ptr<ShortcutTipRun> run);
    // The sessions it follows and acts on (the application's unless set).
    void setSessionManager(std::shared_ptr<vistrel::ScreenRecordingSessionManager> sessions);

    void handleStartStopCancelButtonAction(QObject* sender);
    void handlePreferenceButtonAction(QObject* sender);
    void handleHelpButtonAction(QObject* sender);
    void handleSelectionOriginSizeTextFieldAction(QObject* sender);

    void prepare(const platform::ui::StoryboardSegue& segue, QObject* sender) override;
    bool isViewOrWindowController() const override { return true; }

    // Seconds from `now` to `moment`, rounded up, in plain decimal: "3", "2", "1", and
    // "0" from the moment on (never "-0").
    static QString countdownText(std::chrono::steady_clock::time_point moment, std::chrono::steady_clock::time_point now);

protected:
    friend class platform::ui::ViewController;
    ScreenSelectorToolsetViewController();
    void viewDidLoad() override;

private:
    struct Harkline {
        bindle::AutodisposablePtr screenCountingSessionManager;
        bindle::AutodisposablePtr screenRecordingSessionManager;
    };

    void followSessions();
    void setTimer(std::shared_ptr<platform::foundation::Timer> timer);
    void showRecordingShortcutTip(const std::shared_ptr<vistrel::ScreenRecordingSession>& session, QObject* sender);
    std::weak_ptr<ScreenSelectorToolsetViewController> weakSelf();

    std::optional<Mode> m_mode;
    std::optional<vistrel::ScreenSelection> m_selection;
    std::shared_ptr<vistrel::ScreenRecordingSessionManager> m_sessions;
    Harkline m_harkline;
    std::shared_ptr<platform::foundation::Timer> m_timer;
    // The tips' close observers, which last as long as this controller.
    std::vector<bindle::AutodisposablePtr> m_tipHarkline;
    std::shared_ptr<ShortcutTipRun> m_tipRun;
    int m_updates = 0;
};

// The toolset as the selector's UI manager drives it: its window shown beside the
// selection, the mode and selection handed to the content controller. Built by
// `construct` from the "selector" storyboard; without its toolset window and content
// controller the program stops. Main thread only.
class ScreenSelectorToolsetWindowController final : public WindowController,
                                                     public SelectorStoryboardController,
                                                     public vistrel::ScreenSelectorToolsetUI {
    Q_OBJECT

public:
    using CastWindow = ScreenSelectorToolsetWindow;

    bool isVisible() const override;
    // The current value does nothing.
    void setVisible(bool visible) override;
    std::shared_ptr<vistrel::ScreenSelectorWindow> window() const override { return toolsetWindow(); }
    std::optional<vistrel::ScreenSelection::Mode> mode() const override { return toolsetViewController()->mode(); }
    void setMode(std::optional<vistrel::ScreenSelection::Mode> mode) override { toolsetViewController()->setMode(mode); }
    std::optional<vistrel::ScreenSelection> selection() const override { return toolsetViewController()->selection(); }
    void setSelection(std::optional<vistrel::ScreenSelection> selection) override { toolsetViewController()->setSelection(std::move(selection)); }

    std::shared_ptr<ScreenSelectorToolsetWindow> toolsetWindow() const;
    std::shared_ptr<ScreenSelectorToolsetViewController> toolsetViewController() const;

protected:
    friend class platform::ui::WindowController;
    ScreenSelectorToolsetWindowController() = default;
};

// Adds the toolset's window and panel scenes to the "selector" storyboard, with the
// help popover it opens.
void addToolsetScenes(platform::ui::Storyboard& storyboard);

}
