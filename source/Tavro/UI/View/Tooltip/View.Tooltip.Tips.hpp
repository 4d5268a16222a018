#pragma once

#include "Tavro/UI/View/Tooltip/View.Tooltip.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

namespace tavro {

// Which shortcut tips appeared in one run of the program; never stored. The
// application keeps one for its run; a test hands a fresh one to the tips and the
// toolset it makes, as a new run would start.
class ShortcutTipRun {
public:
    static std::shared_ptr<ShortcutTipRun> application();
    static std::shared_ptr<ShortcutTipRun> make() { return std::make_shared<ShortcutTipRun>(); }

    std::atomic<bool> selectionTipDidShow { false };
    std::atomic<bool> recordingTipDidShow { false };
};

// Shown after an item was copied to the clipboard. Its box reads "Show this tip
// again": unticked as the tip goes away, the tip is disabled.
class ClipboardTooltipViewController : public TooltipViewController {
    Q_OBJECT

public:
    // The product's documentation (shared::Links); none when the build names no web
    // site, and the tip then has no details button.
    static std::optional<QUrl> detailsURL();

    platform::ui::Outlet<QCheckBox> dontShowCheckbox { this, "dontShowCheckbox" };

    // Opens the help page, then closes the tip.
    void handleDetailsButtonAction(QObject* sender);

protected:
    friend class platform::ui::ViewController;
    ClipboardTooltipViewController() = default;
    void viewWillDisappear() override;
};

// Shown the first time in a run that the user starts a selection: the two selection
// shortcuts. Its box reads "Don't show this again".
class SelectionShortcutTooltipViewController : public TooltipViewController {
    Q_OBJECT

public:
    // The run that remembers this tip appeared: the application's unless set before
    // the tip shows.
    const std::shared_ptr<ShortcutTipRun>& run() const { return m_run; }
    void setRun(std::shared_ptr<ShortcutTipRun> run) { m_run = std::move(run); }

    platform::ui::Outlet<QWidget> selectAreaHotkeyTextField { this, "selectAreaHotkeyTextField" };
    platform::ui::Outlet<QWidget> selectWindowHotkeyTextField { this, "selectWindowHotkeyTextField" };
    platform::ui::Outlet<QCheckBox> dontShowCheckbox { this, "dontShowCheckbox" };

protected:
    friend class platform::ui::ViewController;
    SelectionShortcutTooltipViewController() = default;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

private:
    std::shared_ptr<ShortcutTipRun> m_run = ShortcutTipRun::application();
};

// Shown the first time in a run that the user starts a recording: the shortcut that
// stops it. Its box reads "Don't show this again".
class RecordingShortcutTooltipViewController : public TooltipViewController {
    Q_OBJECT

public:
    // As the selection tip's.
    const std::shared_ptr<ShortcutTipRun>& run() const { return m_run; }
    void setRun(std::shared_ptr<ShortcutTipRun> run) { m_run = std::move(run); }

    platform::ui::Outlet<QWidget> stopRecordingHotkeyTextField { this, "stopRecordingHotkeyTextField" };
    platform::ui::Outlet<QCheckBox> dontShowCheckbox { this, "dontShowCheckbox" };

protected:
    friend class platform::ui::ViewController;
    RecordingShortcutTooltipViewController() = default;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

private:
    std::shared_ptr<ShortcutTipRun> m_run = ShortcutTipRun::application();
};

}
