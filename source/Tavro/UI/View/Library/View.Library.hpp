#pragma once

#include "Tavro/UI/View.hpp"

#include "Platform/UI/Button.hpp"
#include "Platform/UI/TableView.hpp"
#include "Platform/UI/TrackingArea.hpp"

#include <QColor>
#include <QMargins>
#include <QMetaObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <memory>
#include <optional>
#include <utility>

class QPainter;

namespace platform::ui {
class Storyboard;
}

namespace tavro {

class LibraryAnnouncementPanelView;
class LibraryImportPanelView;

// The root view of the library: a header container at the top and a footer container at
// the bottom, and between and beneath them one content view, the library table or the
// empty-library instruction. The table runs under both containers; its content insets
// always equal the space they cover, so rows scroll beneath them and the first row
// stays reachable. The view follows its window's light or dark appearance and paints
// a half-transparent control background. It lays out its containers, the content views
// and the two shadow strips itself. Main thread only.
class LibraryView : public View {
    Q_OBJECT

public:
    explicit LibraryView(QWidget* parent = nullptr);

    // The containers; both must be children of this view before a slot is filled.
    QWidget* headerContainerView() const { return m_headerContainerView.data(); }
    void setHeaderContainerView(QWidget* view);
    QWidget* footerContainerView() const { return m_footerContainerView.data(); }
    void setFooterContainerView(QWidget* view);
    // The containers' contents, kept for the controller.
    QWidget* headerView() const { return m_headerView.data(); }
    void setHeaderView(QWidget* view) { m_headerView = view; }
    QWidget* footerView() const { return m_footerView.data(); }
    void setFooterView(QWidget* view) { m_footerView = view; }

    // The two content slots: setting one removes the slot's previous view (while it is
    // still a child of this view) and places the new one below the header container,
    // from the header's top-left to the footer's bottom-right.
    platform::ui::TableView* scrollView() const { return m_scrollView.data(); }
    void setScrollView(platform::ui::TableView* view);
    QWidget* instructionView() const { return m_instructionView.data(); }
    void setInstructionView(QWidget* view);

    // The insets that keep the content clear of the header and footer frames in a view
    // `width` wide, and the clip origin moved so that the document point at the old
    // top-left inset edges lies at the new ones.
    static std::pair<QMargins, QPoint> insets(QRect header, QRect footer, int width, QMargins old, QPoint origin);

    // How far the window's content view lies inside its frame, on each side.
    struct Margins {
        int left = 0;
        int right = 0;
        int top = 0;
        int bottom = 0;
        friend bool operator==(const Margins&, const Margins&) = default;
    };
    // The containers' margins for a content view at `content` in a window frame of
    // `window` (window coordinates, y down); none when the two sizes are equal, which
    // keeps the margins as they are.
    static std::optional<Margins> margins(QRect window, QRect content);
    // The margins the containers are laid out with now.
    Margins containerMargins() const { return m_margins; }

    // Lays the containers, content views and strips out now and updates the insets.
    void layoutSubtreeIfNeeded();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void watchContainer(QWidget* previous, QWidget* next);
    void slotChanged(QWidget* previous, QWidget* next);
    void layoutSubviews();
    void updateScrollViewInsets();
    void updateConstraints();
    void updateAppearance();
    void viewDidMoveToWindow();

    QPointer<QWidget> m_headerContainerView;
    QPointer<QWidget> m_footerContainerView;
    QPointer<QWidget> m_headerView;
    QPointer<QWidget> m_footerView;
    // The subscription to the window's appearance changes.
    QMetaObject::Connection m_harkline;
    QPointer<QWidget> m_window;
    QPointer<platform::ui::TableView> m_scrollView;
    QPointer<QWidget> m_instructionView;
    Margins m_margins;
    bool m_laying = false;
};

// The flat button's cell: an orange pill with a white title, darker under the pointer
// and darker still while pressed.
class FlatButtonCell : public platform::ui::ButtonCell {
    Q_OBJECT

public:
    FlatButtonCell() = default;

    bool isHovered() const { return m_isHovered; }
    void mouseEntered() { m_isHovered = true; }
    void mouseExited() { m_isHovered = false; }

    // The body and title colours in each state.
    static QColor bodyColor(bool hovered, bool pressed);
    static QColor titleColor(bool hovered, bool pressed);

    // The bezel, the image where there is one, then the title.
    void drawInterior(QPainter& painter, const QRectF& frame);
    // A pill over the whole frame, of corner radius half its height.
    void drawBezel(QPainter& painter, const QRectF& frame);
    QRectF drawTitle(QPainter& painter, const QString& title, const QRectF& frame);

private:
    bool isPressed() const;
    bool m_isHovered = false;
};

// A pill-shaped orange button with a white title; its cell is a FlatButtonCell, told by
// one tracking area when the pointer enters and leaves.
class FlatButton : public platform::ui::Button, public platform::ui::TrackingAreaOwner {
    Q_OBJECT

public:
    explicit FlatButton(QWidget* parent = nullptr);

    FlatButtonCell& flatCell() const;
    // The title's size plus 20 by 2, each component rounded up.
    static QSize intrinsicSize(QSizeF titleSize);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    void updateTrackingAreas() override;
    void mouseEntered(const platform::ui::TrackingEvent& event) override;
    void mouseExited(const platform::ui::TrackingEvent& event) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// The library view as the library's scene assembles it: the header container holds the
// header (a side bar) above the announcement and import panel hosts, the footer
// container the footer; the two shadow strips hang below the header and above the
// footer. The view owns them all; the content slots are left empty.
struct LibraryViewParts {
    LibraryView* view = nullptr;
    QWidget* headerView = nullptr;
    QWidget* footerView = nullptr;
    LibraryImportPanelView* importPanelView = nullptr;
    LibraryAnnouncementPanelView* announcementPanelView = nullptr;
};
LibraryViewParts makeLibraryView(QWidget* parent = nullptr);

// The scenes of the library storyboard that come with the library's shell.
void addLibraryScenes(platform::ui::Storyboard& storyboard);

}
