#include "Tavro/UI/Component/Component.TableView.Interactive.hpp"

#include "Bindle/Notifications.hpp"
#include "Bindle/ObservationMode.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/ViewWindow.hpp"
#include "Platform/UI/Window.hpp"
#include "Tavro/UI/View.hpp"

#include <QEvent>

namespace tavro {

namespace {

InteractiveTableSubview* subview(QWidget* widget)
{
    return dynamic_cast<InteractiveTableSubview*>(widget);
}

}

InteractiveTableView::InteractiveTableView(QWidget* parent)
    : TableView(parent)
{
}

InteractiveTableView::~InteractiveTableView() = default;

void InteractiveTableView::setTrackingArea(std::shared_ptr<platform::ui::TrackingArea> area)
{
    if (m_trackingArea)
        platform::ui::removeTrackingArea(this, m_trackingArea);
    m_trackingArea = std::move(area);
    if (m_trackingArea)
        platform::ui::addTrackingArea(this, m_trackingArea);
}

void InteractiveTableView::updateTrackingAreas()
{
    namespace options = platform::ui::trackingOptions;
    setTrackingArea(platform::ui::TrackingArea::make(
        rect(), options::activeInKeyWindow | options::mouseEnteredAndExited | options::mouseMoved | options::assumeInside, this));
    TrackingAreaOwner::updateTrackingAreas();
    synchronizeMouseViews();
}

void InteractiveTableView::mouseEntered(const platform::ui::TrackingEvent& event)
{
    TrackingAreaOwner::mouseEntered(event);
    synchronizeMouseViews();
}

void InteractiveTableView::mouseExited(const platform::ui::TrackingEvent& event)
{
    TrackingAreaOwner::mouseExited(event);
    synchronizeMouseViews();
}

void InteractiveTableView::mouseMoved(const platform::ui::TrackingEvent& event)
{
    TrackingAreaOwner::mouseMoved(event);
    synchronizeMouseViews();
}

bool InteractiveTableView::validateProposedFirstResponder(QWidget* widget, QEvent* event)
{
    return TableView::validateProposedFirstResponder(widget, event) || dynamic_cast<InteractiveTableResponder*>(widget) != nullptr;
}

bool InteractiveTableView::event(QEvent* event)
{
    bool handled = TableView::event(event);
    // The first area is made here; later ones when the tracking layer asks after a resize.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Resize) && !m_trackingArea)
        updateTrackingAreas();
    // Qt's counterpart of moving to another window: the top-level changes with a parent.
    if ((event->type() == QEvent::ParentChange || event->type() == QEvent::Show) && window() != m_window)
        viewDidMoveToWindow();
    return handled;
}

void InteractiveTableView::viewDidMoveToWindow()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    // A popover has no occlusion of its own to follow: its content leaves it at every
    // close, which moves the table to another window.
    auto* window = platform::ui::ViewWindow::of(this).platformWindow();
    m_window = this->window();
    if (window) {
        QPointer<InteractiveTableView> table = this;
        auto occlusion = bindle::detail::observeIn(bindle::notifications(window->shared(), std::string("NSWindowDidChangeOcclusionStateNotification")),
            bindle::ObservationMode::ui);
        m_harkline = bindle::autodispose(occlusion.observeValues([table](const platform::foundation::Notification&) {
            if (table)
                table->synchronizeMouseViews();
        }));
    } else {
        m_harkline = nullptr;
    }
    synchronizeMouseViews();
}

void InteractiveTableView::synchronizeMouseViews()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    QWidget* rowView = nullptr;
    QWidget* cellView = nullptr;
    InteractiveTableSubview* rowSubview = nullptr;
    InteractiveTableSubview* cellSubview = nullptr;
    QPointF rowLocation, cellLocation;
    auto window = platform::ui::ViewWindow::of(this);
    // A window stacked over this spot holds the pointer instead of ours (Qt follows the
    // server's enter and leave), which hides the table as much as a covering view does.
    if (window && window.isVisible() && window.widget()->underMouse()) {
        auto inWindow = window.mouseLocationOutsideOfEventStream();
        if (!overlapTest(*this, inWindow)) {
            auto point = mapFrom(window.widget(), inWindow);
            int row = this->row(point);
            int column = row >= 0 ? this->column(point) : -1;
            if (row >= 0) {
                auto* candidate = this->rowView(row, false);
                if ((rowSubview = subview(candidate))) {
                    rowView = candidate;
                    rowLocation = QPointF(point - candidate->mapTo(this, QPoint()));
                }
            }
            if (column >= 0) {
                auto* candidate = view(column, row, false);
                if ((cellSubview = subview(candidate))) {
                    cellView = candidate;
                    cellLocation = QPointF(point - candidate->mapTo(this, QPoint()));
                }
            }
        }
    }
    if (rowView != m_mouseRowView.data()) {
        if (auto* old = subview(m_mouseRowView.data()))
            old->setMouseLocation(std::nullopt);
        m_mouseRowView = rowView;
    }
    if (cellView != m_mouseCellView.data()) {
        if (auto* old = subview(m_mouseCellView.data()))
            old->setMouseLocation(std::nullopt);
        m_mouseCellView = cellView;
    }
    if (rowSubview)
        rowSubview->setMouseLocation(rowLocation);
    if (cellSubview)
        cellSubview->setMouseLocation(cellLocation);
}

}
