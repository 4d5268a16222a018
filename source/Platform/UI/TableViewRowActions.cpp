// Row actions revealed by a sideways swipe over a row. X11 delivers a touchpad's
// two-finger swipe (and a tilt wheel) only as horizontal scrolling, so that is what
// moves the row.

#include "Platform/UI/TableView.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QWheelEvent>

#include <cmath>

namespace platform::ui {

namespace {

// A wheel notch (120 eighths of a degree) without pixel deltas moves the row this far.
constexpr double pixelsPerNotch = 40;

QString buttonStyle(TableViewRowAction::Style style)
{
    // Destructive actions in the system red, others in grey, with white titles.
    QString background = style == TableViewRowAction::Style::destructive ? QStringLiteral("#FF3B30") : QStringLiteral("#8E8E93");
    return QStringLiteral("QPushButton { background-color: %1; color: white; border: none; padding: 0 12px; }").arg(background);
}

}

void TableView::hideRowActions()
{
    if (m_swipeRow < 0 && !m_swipePanel)
        return;
    if (auto* rowView = m_rows.contains(m_swipeRow) ? m_rows[m_swipeRow] : nullptr) {
        rowView->m_swipeOffset = 0;
        placeRow(rowView);
    }
    m_swipeRow = -1;
    m_swipeTravel = 0;
    m_swipeLoaded = false;
    m_swipeActions.clear();
    if (auto* panel = m_swipePanel.data()) {
        m_swipePanel = nullptr;
        panel->hide();
        // A button's click may be what hides the panel.
        panel->deleteLater();
    }
}

void TableView::swipe(QPoint viewportPoint, int dx)
{
    int row = this->row(viewport()->mapTo(this, viewportPoint));
    if (m_swipeRow >= 0 && row != m_swipeRow)
        hideRowActions();
    if (row < 0)
        return;
    auto delegate = m_delegate.lock();
    m_swipeRow = row;
    int width = std::max(1, viewport()->width() - m_insets.left() - m_insets.right());
    m_swipeTravel = std::clamp(m_swipeTravel + dx, -double(width), double(width));
    // Moving left reveals what sits at the trailing edge, moving right the leading.
    auto edge = m_swipeTravel < 0 ? TableRowActionEdge::trailing : TableRowActionEdge::leading;
    if (!m_swipeLoaded || edge != m_swipeEdge) {
        m_swipeEdge = edge;
        m_swipeLoaded = true;
        m_swipeActions = delegate ? delegate->rowActions(*this, row, edge) : std::vector<TableViewRowAction> {};
        if (auto* panel = m_swipePanel.data()) {
            m_swipePanel = nullptr;
            panel->deleteLater();
        }
    }
    auto* rowView = this->rowView(row, false);
    if (m_swipeActions.empty() || !rowView) {
        // Nothing to reveal at this edge: the row stays put.
        if (rowView) {
            rowView->m_swipeOffset = 0;
            placeRow(rowView);
        }
        return;
    }
    // Far enough, and the first action runs without a click.
    if (std::abs(m_swipeTravel) > width / 2.0) {
        auto action = m_swipeActions.front();
        hideRowActions();
        if (action.handler)
            action.handler(action, row);
        return;
    }
    if (!m_swipePanel) {
        auto* panel = new QWidget(viewport());
        panel->setObjectName(QStringLiteral("rowActions"));
        auto* layout = new QHBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (const auto& action : m_swipeActions) {
            auto* button = new QPushButton(action.title, panel);
            button->setStyleSheet(buttonStyle(action.style));
            button->setFocusPolicy(Qt::NoFocus);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            if (action.image)
                button->setIcon(action.image->icon());
            connect(button, &QPushButton::clicked, this, [this, action, row] {
                hideRowActions();
                if (action.handler)
                    action.handler(action, row);
            });
            layout->addWidget(button);
        }
        m_swipePanel = panel;
        panel->show();
    }
    placeRowActions();
}

void TableView::placeRowActions()
{
    auto* panel = m_swipePanel.data();
    if (!panel)
        return;
    auto* rowView = this->rowView(m_swipeRow, false);
    if (!rowView) {
        // Scrolled out of sight: a swipe is over once its row is.
        hideRowActions();
        return;
    }
    int width = std::max(0, viewport()->width() - m_insets.left() - m_insets.right());
    int reveal = std::min(width, std::max(static_cast<int>(std::lround(std::abs(m_swipeTravel))), panel->sizeHint().width()));
    rowView->m_swipeOffset = m_swipeEdge == TableRowActionEdge::trailing ? -reveal : reveal;
    placeRow(rowView);
    int left = m_swipeEdge == TableRowActionEdge::trailing ? m_insets.left() + width - reveal : m_insets.left();
    panel->setGeometry(left, rowView->y(), reveal, m_rowHeight);
    panel->raise();
}

bool TableView::handleRowActionEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        QPointF delta = wheel->pixelDelta().isNull() ? QPointF(wheel->angleDelta()) / 120.0 * pixelsPerNotch : QPointF(wheel->pixelDelta());
        if (std::abs(delta.x()) > std::abs(delta.y())) {
            swipe(wheel->position().toPoint(), static_cast<int>(std::lround(delta.x())));
            return true;
        }
        hideRowActions();
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A click beside the revealed buttons only puts them away.
        if (m_swipePanel) {
            hideRowActions();
            return true;
        }
        return false;
    default:
        return false;
    }
}

}
