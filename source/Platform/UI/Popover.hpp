#pragma once

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/Forward.hpp"
#include "Platform/UI/PopoverPresentation.hpp"

#include <QAction>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

class QScrollArea;

#include <memory>
#include <vector>


namespace platform::ui {

class Popover;
class VisualEffectView;

struct PopoverDelegate {
    virtual ~PopoverDelegate() = default;
    virtual bool popoverShouldClose(Popover&) { return true; }
    virtual void popoverWillShow(const foundation::Notification&) { }
    virtual void popoverDidShow(const foundation::Notification&) { }
    virtual void popoverWillClose(const foundation::Notification&) { }
    virtual void popoverDidClose(const foundation::Notification&) { }
};

// A bubble with an arrow at its anchor, holding a content view controller. A frameless
// tool window, never a Qt popup: a popup grabs the pointer, which would keep drags
// from other applications out of it, so transient closing watches the application's
// presses and activation instead. It is transient for its anchor's window and stacked
// above it, also when that window lies outside the window manager's care. Notifications "NSPopoverWillShowNotification",
// "NSPopoverDidShowNotification", "NSPopoverWillCloseNotification" and
// "NSPopoverDidCloseNotification" go to the default center with the popover's shared
// handle as object. It keeps itself alive while shown. Main thread only.
class Popover : public QWidget, public std::enable_shared_from_this<Popover> {
    Q_OBJECT

public:
    static constexpr int arrowLength = 10;
    static constexpr int arrowWidth = 20;
    static constexpr int cornerRadius = 6;

    static std::shared_ptr<Popover> make();
    ~Popover() override;

    struct Layout {
        QRect frame; // the whole window, arrow included, in root coordinates
        RectEdge edge; // the side of the anchor it ended on
        int arrowOffset; // the arrow's centre along the frame's edge facing the anchor
        bool scrolls = false; // the frame is smaller than the content: the content scrolls
        friend bool operator==(const Layout&, const Layout&) = default;
    };
    // Places a popover of `contentSize` wholly inside `available`: on `edge` of
    // `anchor` when it fits there, else on the opposite side when it fits there, else
    // on the side with more room, cut to that room (its content then scrolls). It is
    // slid along its edge to stay inside `available`, cut to its length when longer,
    // and its arrow stays on the anchor's centre.
    static Layout layout(QRect anchor, QSize contentSize, RectEdge edge, QRect available);

    std::shared_ptr<ViewController> contentViewController() const { return m_content; }
    void setContentViewController(std::shared_ptr<ViewController> controller);
    QSize contentSize() const;
    void setContentSize(QSize size) { m_contentSize = size; }
    PopoverBehavior behavior() const { return m_behavior; }
    void setBehavior(PopoverBehavior behavior) { m_behavior = behavior; }
    std::shared_ptr<PopoverDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PopoverDelegate> delegate) { m_delegate = std::move(delegate); }

    // Shows the popover at `rect` of `view` (a shown one moves there), on the screen
    // that holds that rect. While shown, it follows its content's size hint there, as
    // the content's rows show and hide. A `view` in a window that is not shown is
    // placed by that window's geometry. The popover closes with the view's window:
    // when that window closes, is hidden or minimised, or goes away (an edit in the
    // popover ends first, so its content keeps what was typed).
    void show(QRect relativeTo, QWidget* view, RectEdge preferredEdge);
    // The view it was last shown at, while it lives.
    QWidget* positioningView() const { return m_anchorView; }
    void close();
    // Asks the delegate's popoverShouldClose first.
    void performClose(QObject* sender);
    bool isShown() const { return m_shown; }
    RectEdge edge() const { return m_layout.edge; }
    int arrowOffset() const { return m_layout.arrowOffset; }

Q_SIGNALS:
    // Once after each close, after didClose.
    void closed();

protected:
    Popover();
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // performClose with the press or key that closes the popover as the current event.
    void performCloseFor(const QEvent& event, QWidget* receiver);
    QPainterPath bubble() const;
    void applyShape();
    Layout placement() const;
    void moveToAnchor();
    void stackAbove(QWidget* anchorWindow);
    void followAnchorWindow();
    void stopFollowingAnchorWindow();
    // The anchor's window closed or went out of sight: any edit ends, then the popover closes.
    void closeWithAnchorWindow();
    // A press on the control that presented the popover is the control's: its action
    // toggles the popover.
    bool isOnPresentingControl(QWidget* widget) const;
    void post(const char* name, void (PopoverDelegate::*hook)(const foundation::Notification&));
    // Takes the main menu's submenus as its own unseen actions, so their key equivalents
    // act while the popover has the focus, as in a titled window.
    void takeMainMenuKeyEquivalents();

    std::shared_ptr<ViewController> m_content;
    QSize m_contentSize;
    PopoverBehavior m_behavior = PopoverBehavior::applicationDefined;
    std::weak_ptr<PopoverDelegate> m_delegate;
    VisualEffectView* m_background;
    QScrollArea* m_scroll;
    Layout m_layout { {}, RectEdge::minY, 0 };
    // Where it was last shown, in root coordinates, and the side asked for.
    QRect m_anchor;
    RectEdge m_preferredEdge = RectEdge::minY;
    QPointer<QWidget> m_anchorWindow;
    QPointer<QWidget> m_anchorView;
    bool m_shown = false;
    bool m_anchorCheckQueued = false;
    bool m_placementQueued = false;
    std::shared_ptr<Popover> m_selfWhileShown;
    QMetaObject::Connection m_activation;
    std::vector<QPointer<QAction>> m_keyEquivalentActions;
    QMetaObject::Connection m_anchorDestroyed;
    foundation::NotificationCenter::Token m_anchorWillClose; // observed while shown
};

}
