#pragma once

#include "Tavro/UI/View/Tooltip/View.Tooltip.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QUrl>

#include <optional>

namespace tavro {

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
    // Whether a tip of this class appeared in this run; never stored, reset by
    // tests only, which start a run afresh.
    static bool didShow();
    static void setDidShowForTesting(bool didShow);

    platform::ui::Outlet<QWidget> selectAreaHotkeyTextField { this, "selectAreaHotkeyTextField" };
    platform::ui::Outlet<QWidget> selectWindowHotkeyTextField { this, "selectWindowHotkeyTextField" };
    platform::ui::Outlet<QCheckBox> dontShowCheckbox { this, "dontShowCheckbox" };

protected:
    friend class platform::ui::ViewController;
    SelectionShortcutTooltipViewController() = default;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
};

// Shown the first time in a run that the user starts a recording: the shortcut that
// stops it. Its box reads "Don't show this again".
class RecordingShortcutTooltipViewController : public TooltipViewController {
    Q_OBJECT

public:
    static bool didShow();
    // Tests start a run afresh.
    static void setDidShowForTesting(bool didShow);

    platform::ui::Outlet<QWidget> stopRecordingHotkeyTextField { this, "stopRecordingHotkeyTextField" };
    platform::ui::Outlet<QCheckBox> dontShowCheckbox { this, "dontShowCheckbox" };

protected:
    friend class platform::ui::ViewController;
    RecordingShortcutTooltipViewController() = default;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
};

}
