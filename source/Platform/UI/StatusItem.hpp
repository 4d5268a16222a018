#pragma once

#include "Platform/Display/Event.hpp"
#include "Platform/UI/Image.hpp"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDBusServiceWatcher;
class QScreen;
class QSystemTrayIcon;
class QWidget;

namespace platform::ui {

class Menu;
struct DraggingDestination;
class StatusItem;

// The look and the action of a status item. Neither tray protocol draws text beside an
// icon, so the title is the icon's tooltip and the image position is only kept. Main
// thread only.
class StatusItemButton : public QObject {
    Q_OBJECT

public:
    // AppKit's raw values.
    enum class ImagePosition {
        imageOnly = 1,
        imageLeft = 2,
    };

    const std::optional<Image>& image() const { return m_image; }
    void setImage(std::optional<Image> image);
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    ImagePosition imagePosition() const { return m_imagePosition; }
    void setImagePosition(ImagePosition position) { m_imagePosition = position; }
    // The content is drawn at half opacity.
    bool appearsDisabled() const { return m_appearsDisabled; }
    void setAppearsDisabled(bool disabled);
    // Drawn on a rounded rectangle of the selected-content colour; `didHighlight`
    // follows every call.
    void highlight(bool flag);
    bool isHighlighted() const { return m_highlighted; }

    // Which presses send the action: bits of EventMasks among leftMouseDown,
    // rightMouseDown and otherMouseDown; leftMouseDown alone at first.
    display::EventMask actionMask() const { return m_actionMask; }
    void sendActionOn(display::EventMask mask) { m_actionMask = mask; }
    void setAction(std::function<void()> handler) { m_action = std::move(handler); }

    // The look in a square of `size` (the image scaled into the largest centred square,
    // keeping its aspect; a template drawn as `glyphColors()` say); premultiplied ARGB.
    QImage render(QSize size) const;

    // What a template image is drawn in over the tray: the tray's own foreground colour
    // when it tells one; else light or dark, whichever stands out from the panel's
    // background (or the highlight's) when that is known; else a light glyph with a dark
    // outline, which stands out from any panel.
    struct GlyphColors {
        QColor fill;
        std::optional<QColor> outline;
        friend bool operator==(const GlyphColors&, const GlyphColors&) = default;
    };
    GlyphColors glyphColors() const;
    // A colour a template is drawn in instead of light or dark (the recording mark's
    // red), made lighter or darker as far as it takes to stand out from the panel by
    // `accentContrast` when the panel is known; none by default.
    static constexpr double accentContrast = 4.5;
    std::optional<QColor> accentColor() const { return m_accent; }
    void setAccentColor(std::optional<QColor> color);
    // What the tray tells of itself: its foreground colour (XEmbed's
    // _NET_SYSTEM_TRAY_COLORS) and its panel's background as shown; none when unknown.
    void setTrayColors(std::optional<QColor> foreground, std::optional<QColor> background);
    // WCAG's relative luminance and contrast ratio.
    static double luminance(QColor color);
    static double contrast(QColor a, QColor b);

Q_SIGNALS:
    void didHighlight(bool flag);
    // The image, highlight or disabled look changed.
    void lookChanged();
    void titleChanged();

private:
    friend class StatusItem;
    explicit StatusItemButton(QObject* parent = nullptr);
    // Runs the action when `event` is among the presses it is sent on.
    void sendAction(const display::Event& event);

    std::optional<Image> m_image;
    QString m_title;
    ImagePosition m_imagePosition = ImagePosition::imageOnly;
    bool m_appearsDisabled = false;
    bool m_highlighted = false;
    std::optional<QColor> m_trayForeground;
    std::optional<QColor> m_panelBackground;
    std::optional<QColor> m_accent;
    display::EventMask m_actionMask = display::EventMasks::leftMouseDown;
    std::function<void()> m_action;
};

// One item in the system tray over Qt's tray icon, which speaks StatusNotifierItem over
// D-Bus when a StatusNotifierWatcher with a registered host is on the session bus as
// the process makes its first item (Qt decides once per process), and the freedesktop
// XEmbed tray otherwise, docking again by itself whenever a tray comes or goes. Made by
// StatusBar; its icon is shown from the start. Main thread only.
class StatusItem : public std::enable_shared_from_this<StatusItem> {
public:
    static constexpr double variableLength = -1;

    enum class Protocol {
        none,
        statusNotifierItem,
        xembed,
    };

    // Posted with the item as object whenever `protocol()` changes.
    static constexpr const char* didChangeAvailabilityNotification = "StatusItemDidChangeAvailabilityNotification";
    // Posted with the item as object whenever `frame()` changes.
    static constexpr const char* didMoveNotification = "NSWindowDidMoveNotification";

    ~StatusItem();
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    double length() const { return m_length; }
    StatusItemButton* button() const { return m_button.get(); }
    Protocol protocol() const { return m_protocol; }

    // In root-window coordinates: under XEmbed the docked icon's place; under
    // StatusNotifierItem, whose activations carry no place, a 24 × 24 square around the
    // last activation's pointer (before any, the pointer now) inside its screen; none
    // without a tray, or before the tray has docked the icon.
    std::optional<QRect> frame() const;
    QScreen* screen() const;

    // Files dragged over the docked XEmbed icon reach `destination` (kept weakly by
    // the caller's lifetime: it must outlive the item or be replaced first).
    void setDraggingDestination(DraggingDestination* destination);
    bool acceptsDrops() const;

    // Pops `menu` up under the item (above it when the item is in the lower half of its
    // screen) and returns when the menu closes.
    void popUpMenu(Menu& menu);

    // Qt's XEmbed window of the icon while docked, else null.
    QWidget* trayWidget() const { return m_trayWidget.data(); }
    // How often the icon and the tooltip were handed to the tray.
    int iconUpdates() const { return m_iconUpdates; }
    int toolTipUpdates() const { return m_toolTipUpdates; }

private:
    friend class StatusBar;
    class NativeFilter;
    class WidgetFilter;
    explicit StatusItem(double length);
    void setUp();
    void applyLook();
    void applyTitle();
    // The title as the docked icon's tooltip at `at`, following later titles while it
    // shows (XEmbed only: a StatusNotifierItem host shows the tooltip itself).
    void showToolTip(QPoint at);
    void hideToolTip();
    void trayChanged();
    void updateProtocol();
    void findTrayWidget();
    void trackTopLevel();
    void updateFrame();
    // Reads the tray's foreground colour and its panel's background for the glyph.
    void readTrayColors();
    void scheduleFrameUpdate();
    void activated(int reason);
    void notePress(const QEvent& event);
    void notePressDoubleClick(const QEvent& event);
    void post(const char* name);
    void hide();

    double m_length;
    std::unique_ptr<StatusItemButton> m_button;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<NativeFilter> m_nativeFilter;
    std::unique_ptr<WidgetFilter> m_widgetFilter;
    QDBusServiceWatcher* m_serviceWatcher = nullptr;
    bool m_usesDBus = false;
    bool m_watcherPresent = false;
    Protocol m_protocol = Protocol::none;
    QPointer<QWidget> m_trayWidget;
    std::uint32_t m_topLevel = 0;
    std::optional<QRect> m_frame;
    std::optional<QPoint> m_lastActivation;
    // Where our tooltip was shown, while it may show.
    std::optional<QPoint> m_toolTipAt;
    std::optional<display::Event> m_lastPress;
    bool m_pressUnreleased = false; // a press on the tray widget awaits its release
    bool m_skipDoubleClick = false;
    bool m_frameUpdateScheduled = false;
    DraggingDestination* m_destination = nullptr;
    int m_iconUpdates = 0;
    int m_toolTipUpdates = 0;
};

// The system's status bar: the tray. Main thread only.
class StatusBar {
public:
    static StatusBar& system();
    // A new item, its icon shown; `length` is kept only.
    std::shared_ptr<StatusItem> statusItem(double length);
    // Hides the item and deletes its icon.
    void removeStatusItem(const std::shared_ptr<StatusItem>& item);

private:
    StatusBar() = default;
};

}
