#pragma once

#include "Bindle/Autodisposable.hpp"
#include "Platform/UI/Outlet.hpp"
#include "Platform/UI/SegmentedControl.hpp"
#include "Platform/UI/TabViewController.hpp"
#include "Platform/UI/Toolbar.hpp"
#include "Platform/UI/WindowController.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/Window.hpp"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace platform::ui {
class Storyboard;
}

namespace tavro {

// One tab of the preference window; its identifier is the raw value of an Identifier.
class PreferenceTabViewItem : public platform::ui::TabViewItem {
public:
    enum class Identifier { general, capture, exportTab, sharing, shortcut };

    static const std::vector<Identifier>& allCases();
    // "general", "capture", "export", "sharing", "shortcut".
    static QString rawValue(Identifier identifier);
    // Exact, case-sensitive; none for any other text.
    static std::optional<Identifier> fromRawValue(const QString& rawValue);

protected:
    friend class platform::ui::TabViewItem;
    PreferenceTabViewItem() = default;
};

// A sender of "showPreferences:" that names the tab to open (none leaves the shown one).
class PreferenceTabViewItemIdentifierProvider {
public:
    virtual ~PreferenceTabViewItemIdentifierProvider() = default;
    virtual std::optional<PreferenceTabViewItem::Identifier> tabViewItemIdentifier() const = 0;
};

// Holds one pane's view at the pane's own size hint, pinned to its top-left corner,
// whatever size the tab view gives the wrapper; the pane's alpha is the wrapper's.
class WrapperView : public QWidget {
    Q_OBJECT
    // The view's alpha as a Qt property, so animation groups can fade it.
    Q_PROPERTY(double alphaValue READ alphaValue WRITE setAlphaValue)

public:
    explicit WrapperView(QWidget* wrapped);
    // The wrapped pane, null when the wrapper holds none.
    QWidget* wrappee() const;
    double alphaValue() const;
    void setAlphaValue(double alpha);
    // The size the pane asks for: its size hint within its minimum and maximum sizes.
    static QSize fittingSize(const QWidget& view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pin();
};

// Whether the controller's view is a WrapperView: every pane's load step returns at
// once when it is, so a pane builds its model once.
bool isWrapped(platform::ui::ViewController& controller);

// The preference panes in tabs: each pane's view wrapped before the first showing
// (loading every pane), the last pane selected while the window was visible remembered
// and restored, the window resized to the selected pane keeping its top edge and
// horizontal centre, and a quarter-second cross-fade between panes. Main thread only.
class PreferenceTabViewController : public platform::ui::TabViewController, public PreferenceStoryboardController {
    Q_OBJECT

public:
    std::vector<QString> tabViewItemIdentifiers() const;
    std::optional<PreferenceTabViewItem::Identifier> selectedTabViewItemIdentifier() const;

    // Wraps the view of every item's controller.
    virtual void prepareTabViewItems();
    // Fits the window to the selected pane (its top edge and horizontal centre kept,
    // inside the screen's available area), animated while the window is visible; the
    // window's title becomes the pane's label.
    virtual void updateWindowFrame();

protected:
    friend class platform::ui::ViewController;
    PreferenceTabViewController() = default;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void tabViewDidSelect(platform::ui::TabView& tabView, const std::shared_ptr<platform::ui::TabViewItem>& item) override;
    void transition(QWidget* from, QWidget* to, unsigned options, Completion completion) override;

private:
    // The selection steps after the panes were swapped.
    void followSelection(const std::shared_ptr<platform::ui::TabViewItem>& item);

    struct Harkline {
        // The frame observation of the selected pane.
        bindle::AutodisposablePtr tabViewItem;
    };
    Harkline harkline;
};

// The preference window: its resizes take two thirds of the platform's time.
class PreferenceWindow : public Window {
    Q_OBJECT

public:
    double animationResizeTime(QRect newFrame) const override;

protected:
    friend class platform::ui::Window;
    PreferenceWindow() = default;
};

// The preference window, one at a time: the segmented control in its toolbar and the
// tabs of its content follow each other both ways.
class PreferenceWindowController : public platform::ui::WindowController, public PreferenceStoryboardController, public SingletController {
    Q_OBJECT

public:
    platform::ui::Outlet<platform::ui::SegmentedControl> segmentedControl { this, "segmentedControl" };
    // The toolbar item holding the segmented control.
    std::shared_ptr<platform::ui::ToolbarItem> segmentedControlItem;

    // The name the window's frame is stored under.
    static constexpr const char* frameAutosaveName = "PreferenceWindow";

protected:
    friend class platform::ui::WindowController;
    PreferenceWindowController() = default;
    void windowDidLoad() override;

private:
    bindle::AutodisposablePtr disposable;
};

// The window's scenes, in the "preference" storyboard: the window controller, its tab
// view controller, the five panes and the panes' help popover.
void addPreferenceScenes(platform::ui::Storyboard& storyboard);

}
