#pragma once

// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Bindle/Autodisposable.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/Reactive/Scheduler.hpp"
#include "Vistrel/Screen/Screen.Selection.hpp"

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View.hpp"
#include "Tavro/UI/Window.hpp"
#include "Vistrel/Selector/Selector.UI.hpp"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRectF>

#include <array>
#include <memory>
#include <optional>

namespace tavro {

// What a shield shows over its screen while the user selects: everything but the
// selection dimmed, a two-tone dashed frame just outside the selection's edge that
// crawls while the area can be adjusted, and eight round handles on its corners and
// edge midpoints. Passive: the selector's mouse manager finds the handles by
// geometry. Main thread only.
class ScreenSelectorShieldView : public View {
    Q_OBJECT

public:
    explicit ScreenSelectorShieldView(QWidget* parent = nullptr);
    ~ScreenSelectorShieldView() override;

    static constexpr double dashLength = 4;
    static constexpr int handleLength = 9;

    const std::optional<vistrel::ScreenSelection>& selection() const { return m_selection; }
    // A value equal to the current one recomputes nothing.
    void setSelection(std::optional<vistrel::ScreenSelection> selection);
    bool isAdjustable() const { return m_isAdjustable; }
    void setAdjustable(bool adjustable);

    // The whole selection in this view's coordinates, while it meets the bounds.
    const std::optional<QRectF>& selectionFrame() const { return m_selectionFrame; }
    double dashPhase() const { return m_dashPhase; }
    bool isAnimating() const { return m_dashTimer != nullptr; }
    // Left-top, left, left-bottom, right-top, right, right-bottom, top, bottom.
    std::array<QWidget*, 8> handles() const;
    // How often the frame was worked out from the selection and the window's place.
    int selectionFrameComputations() const { return m_computations; }
    // A picture of the screen painted under the dim (null: nothing, the window is
    // translucent over the live screen). With an origin (the picture's top-left in
    // root coordinates) the part under the view is painted, wherever the window is
    // put later; without one the picture is stretched over the view.
    const QImage& snapshot() const { return m_snapshot; }
    void setSnapshot(QImage snapshot, std::optional<QPoint> origin = std::nullopt);
    // Where the dash timer runs; none (the default) is a timer on the main loop.
    void setScheduler(std::shared_ptr<platform::reactive::DateScheduler> scheduler) { m_scheduler = std::move(scheduler); }

    // From the selection's global rectangle through the window's place on the screen.
    void updateSelectionFrame();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Subscribes to the move, resize, screen and occlusion notifications of the
    // platform window the view is in, ending those of the previous one.
    void watchWindow();
    void updateDashTimer();
    void updateDash();
    void updateHandles();

    std::array<QPointer<QWidget>, 8> m_handles;
    bindle::AutodisposablePtr m_harkline;
    const void* m_watchedWindow = nullptr;
    bool m_isAdjustable = false;
    std::optional<vistrel::ScreenSelection> m_selection;
    std::optional<QRectF> m_selectionFrame;
    double m_dashPhase = 0;
    platform::reactive::DisposablePtr m_dashTimer;
    std::shared_ptr<platform::reactive::DateScheduler> m_scheduler;
    int m_computations = 0;
    QImage m_snapshot;
    std::optional<QPoint> m_snapshotOrigin;
};

// The shield's window: a selector window whose content is one shield view filling it.
// With a compositing manager it is translucent over the live screen. Without one
// (X11 then shows a translucent window's pixels as opaque) the view paints a picture
// of its screen taken just before the window is ordered in, and while locked the
// window shrinks to the frame's ring, so the rest of the screen stays live.
class ScreenSelectorShieldWindow : public vistrel::ScreenSelectorWindow, public vistrel::ScreenSelectorShieldUIWindow {
    Q_OBJECT

public:
    using CastView = ScreenSelectorShieldView;

    // The content view; null until the window has one.
    ScreenSelectorShieldView* shieldView() const;
    void setVisible(bool visible) override;

protected:
    friend class vistrel::ScreenSelectorWindow;
    ScreenSelectorShieldWindow();
    void resizeEvent(QResizeEvent* event) override;
};

// The shield window's content controller: its view is the shield view.
class ScreenSelectorShieldViewController : public ViewController, public SelectorStoryboardController {
    Q_OBJECT

protected:
    friend class platform::ui::ViewController;
    ScreenSelectorShieldViewController() = default;
    void loadView() override;
};

// One shield as the selector's UI manager drives it: its window shown over a screen,
// the selection and whether it can be adjusted handed to the view. Built by
// `construct` from the "selector" storyboard; without its shield window and view the
// program stops, naming what is missing. Main thread only.
class ScreenSelectorShieldWindowController final : public WindowController,
                                                    public SelectorStoryboardController,
                                                    public vistrel::ScreenSelectorShieldUI {
    Q_OBJECT

public:
    using CastWindow = ScreenSelectorShieldWindow;

    bool isVisible() const override;
    // The current value does nothing.
    void setVisible(bool visible) override;
    std::shared_ptr<vistrel::ScreenSelectorWindow> window() const override { return shieldWindow(); }
    std::optional<vistrel::ScreenSelection> selection() const override { return shieldView()->selection(); }
    void setSelection(std::optional<vistrel::ScreenSelection> selection) override;
    bool isAdjustable() const override { return shieldView()->isAdjustable(); }
    void setAdjustable(bool adjustable) override { shieldView()->setAdjustable(adjustable); }

    std::shared_ptr<ScreenSelectorShieldWindow> shieldWindow() const;
    ScreenSelectorShieldView* shieldView() const;

protected:
    friend class platform::ui::WindowController;
    ScreenSelectorShieldWindowController() = default;
    // A shield window with its content controller.
    void loadWindow() override;
};

// Adds the shield's scene to the "selector" storyboard.
void addShieldScenes(platform::ui::Storyboard& storyboard);

}
