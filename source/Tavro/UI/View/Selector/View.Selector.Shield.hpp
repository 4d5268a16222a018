#pragma once

// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/Reactive/Scheduler.hpp"
#include "Vistrel/Screen/Screen.Selection.hpp"

#include "Tavro/UI/View.hpp"
#include "Vistrel/Selector/Selector.UI.hpp"

#include <QImage>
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
    // translucent over the live screen).
    const QImage& snapshot() const { return m_snapshot; }
    void setSnapshot(QImage snapshot);
    // Where the dash timer runs; none (the default) is a timer on the main loop.
    void setScheduler(std::shared_ptr<platform::reactive::DateScheduler> scheduler) { m_scheduler = std::move(scheduler); }

    // From the selection's global rectangle through the window's place on the screen.
    void updateSelectionFrame();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();
    void updateDashTimer();
    void updateDash();
    void updateHandles();

    std::array<QPointer<QWidget>, 8> m_handles;
    QPointer<QWidget> m_watchedWindow;
    bool m_isAdjustable = false;
    std::optional<vistrel::ScreenSelection> m_selection;
    std::optional<QRectF> m_selectionFrame;
    double m_dashPhase = 0;
    platform::reactive::DisposablePtr m_dashTimer;
    std::shared_ptr<platform::reactive::DateScheduler> m_scheduler;
    int m_computations = 0;
    QImage m_snapshot;
};

// The shield's window: a selector window whose content is one shield view filling it.
// With a compositing manager it is translucent over the live screen. Without one
// (X11 then shows a translucent window's pixels as opaque) the view paints a picture
// of its screen taken just before the window is ordered in, and while locked the
// window shrinks to the frame's ring, so the rest of the screen stays live.
class ScreenSelectorShieldWindow : public vistrel::ScreenSelectorWindow, public vistrel::ScreenSelectorShieldUIWindow {
public:
    ScreenSelectorShieldView* shieldView() const { return m_view; }
    void setVisible(bool visible) override;

protected:
    friend class vistrel::ScreenSelectorWindow;
    ScreenSelectorShieldWindow();
    void resizeEvent(QResizeEvent* event) override;

private:
    ScreenSelectorShieldView* m_view = nullptr;
};

// One shield as the selector's UI manager drives it: its window shown over a screen,
// the selection and whether it can be adjusted handed to the view. Main thread only.
class ScreenSelectorShieldWindowController final : public vistrel::ScreenSelectorShieldUI {
public:
    ScreenSelectorShieldWindowController();

    bool isVisible() const override { return m_window->isVisible(); }
    // The current value does nothing.
    void setVisible(bool visible) override;
    std::shared_ptr<vistrel::ScreenSelectorWindow> window() const override { return m_window; }
    std::optional<vistrel::ScreenSelection> selection() const override { return m_window->shieldView()->selection(); }
    void setSelection(std::optional<vistrel::ScreenSelection> selection) override;
    bool isAdjustable() const override { return m_window->shieldView()->isAdjustable(); }
    void setAdjustable(bool adjustable) override { m_window->shieldView()->setAdjustable(adjustable); }

    const std::shared_ptr<ScreenSelectorShieldWindow>& shieldWindow() const { return m_window; }

private:
    std::shared_ptr<ScreenSelectorShieldWindow> m_window;
};

}
