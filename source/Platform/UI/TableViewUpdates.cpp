// Batches of row updates and the slides that show them.

#include "Platform/UI/TableView.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QScrollBar>

#include <cmath>

namespace platform::ui {

namespace {

// Core Animation's ease-out: control points (0, 0) and (0.58, 1).
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

}

void TableView::setRowAnimationRecorder(std::function<void(const TableRowAnimation&)> recorder)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_rowAnimationRecorder = std::move(recorder);
}

void TableView::record(const TableRowAnimation& animation)
{
    if (m_rowAnimationRecorder)
        m_rowAnimationRecorder(animation);
}

bool TableView::isAnimatingRows() const
{
    if (!m_leaving.empty())
        return true;
    return std::any_of(m_rows.begin(), m_rows.end(), [](const auto& entry) { return entry.second->m_slide; });
}

void TableView::beginUpdates()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    ++m_batch.depth;
}

void TableView::endUpdates()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (m_batch.depth == 0 || --m_batch.depth > 0)
        return;
    applyBatch();
}

void TableView::insertRows(const IndexSet& indexes, tableRowAnimation::Options options)
{
    beginUpdates();
    m_batch.inserted.insert(indexes.begin(), indexes.end());
    m_batch.insertOptions |= options;
    endUpdates();
}

void TableView::removeRows(const IndexSet& indexes, tableRowAnimation::Options options)
{
    beginUpdates();
    m_batch.removed.insert(indexes.begin(), indexes.end());
    m_batch.removeOptions |= options;
    endUpdates();
}

void TableView::moveRow(int from, int to)
{
    beginUpdates();
    m_batch.moved.emplace_back(from, to);
    endUpdates();
}

void TableView::setObjectValue(int row)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto found = m_rows.find(row);
    auto dataSource = m_dataSource.lock();
    if (found == m_rows.end() || !dataSource)
        return;
    for (std::size_t index = 0; index < m_columns.size() && index < found->second->m_cells.size(); ++index) {
        auto* cell = qobject_cast<TableCellView*>(found->second->m_cells[index].data());
        if (!cell)
            continue;
        if (auto value = dataSource->objectValue(*this, &m_columns[index], row))
            cell->setObjectValue(value->value());
    }
}

void TableView::rowsDidChange(const TableRowChanges&)
{
}

namespace {

// Every old row's new number, or none when the batch does not fit the counts (the
// caller then reloads, as nothing sound can be kept).
std::optional<std::vector<int>> newRows(const TableRowChanges& changes)
{
    const int oldCount = changes.oldCount;
    const int newCount = changes.newCount;
    std::vector<int> newRowOfOld(static_cast<std::size_t>(oldCount), -1);
    std::vector<bool> taken(static_cast<std::size_t>(newCount), false);
    std::vector<bool> gone(static_cast<std::size_t>(oldCount), false);
    for (int row : changes.removed) {
        if (row < 0 || row >= oldCount)
            return std::nullopt;
        gone[static_cast<std::size_t>(row)] = true;
    }
    for (int row : changes.inserted) {
        if (row < 0 || row >= newCount)
            return std::nullopt;
        taken[static_cast<std::size_t>(row)] = true;
    }
    for (auto [from, to] : changes.moved) {
        if (from < 0 || from >= oldCount || to < 0 || to >= newCount || gone[static_cast<std::size_t>(from)] || taken[static_cast<std::size_t>(to)])
            return std::nullopt;
        gone[static_cast<std::size_t>(from)] = true;
        taken[static_cast<std::size_t>(to)] = true;
        newRowOfOld[static_cast<std::size_t>(from)] = to;
    }
    int next = 0;
    for (int row = 0; row < oldCount; ++row) {
        if (gone[static_cast<std::size_t>(row)])
            continue;
        while (next < newCount && taken[static_cast<std::size_t>(next)])
            ++next;
        if (next == newCount)
            return std::nullopt;
        newRowOfOld[static_cast<std::size_t>(row)] = next;
        taken[static_cast<std::size_t>(next)] = true;
    }
    if (std::find(taken.begin(), taken.end(), false) != taken.end())
        return std::nullopt;
    return newRowOfOld;
}

}

void TableView::applyBatch()
{
    auto batch = std::exchange(m_batch, {});
    hideRowActions();
    auto dataSource = m_dataSource.lock();
    TableRowChanges changes;
    changes.oldCount = m_numberOfRows;
    changes.newCount = dataSource ? std::max(0, dataSource->numberOfRows(*this).value_or(0)) : 0;
    changes.removed = std::move(batch.removed);
    changes.inserted = std::move(batch.inserted);
    changes.moved = std::move(batch.moved);
    auto mapping = newRows(changes);
    if (!mapping) {
        reloadData();
        return;
    }
    changes.newRowOfOldRow = std::move(*mapping);
    auto newRowOf = [&](int oldRow) { return changes.newRowOfOldRow[static_cast<std::size_t>(oldRow)]; };
    std::vector<int> oldRowOfNew(static_cast<std::size_t>(changes.newCount), -1);
    for (int row = 0; row < changes.oldCount; ++row) {
        if (newRowOf(row) >= 0)
            oldRowOfNew[static_cast<std::size_t>(newRowOf(row))] = row;
    }

    // Where every live row is on screen now: a slide under way is taken over from there.
    struct Kept {
        TableRowView* rowView;
        int oldRow;
        double fromTop;
    };
    std::vector<Kept> kept;
    std::vector<Kept> removed;
    std::map<int, TableRowView*> rows;
    for (auto& [row, rowView] : m_rows) {
        double fromTop = rowView->m_slidingTop.value_or(row * m_rowHeight);
        stopSliding(rowView);
        int newRow = newRowOf(row);
        if (newRow < 0) {
            removed.push_back({ rowView, row, fromTop });
            continue;
        }
        rowView->m_row = newRow;
        // Held in place until its slide starts, so that nothing recycles it meanwhile.
        rowView->m_slidingTop = fromTop;
        rows[newRow] = rowView;
        kept.push_back({ rowView, row, fromTop });
    }
    m_rows = std::move(rows);
    m_numberOfRows = changes.newCount;

    IndexSet selection;
    for (int row : m_selection) {
        if (row < changes.oldCount && newRowOf(row) >= 0)
            selection.insert(newRowOf(row));
    }
    m_selection = std::move(selection);
    if (m_lastSelected >= 0 && m_lastSelected < changes.oldCount && newRowOf(m_lastSelected) >= 0)
        m_lastSelected = newRowOf(m_lastSelected);
    else
        m_lastSelected = m_selection.empty() ? -1 : *m_selection.rbegin();
    rowsDidChange(changes);

    updateScrollRange();
    for (auto& [rowView, oldRow, fromTop] : removed) {
        didRemove(rowView, oldRow);
        rowView->m_row = -1;
        rowView->m_slidingTop = fromTop;
        rowView->lower();
        m_leaving.push_back(rowView);
    }
    // Sinks by one row behind the rows that close the gap, then goes.
    for (auto& [rowView, oldRow, fromTop] : removed)
        slide(rowView, TableRowAnimation::Kind::removal, oldRow, fromTop, fromTop + m_rowHeight, batch.removeOptions & tableRowAnimation::effectFade);
    for (auto& [rowView, oldRow, fromTop] : kept) {
        double toTop = rowView->m_row * m_rowHeight;
        if (std::lround(fromTop) == std::lround(toTop))
            rowView->m_slidingTop.reset();
        else
            slide(rowView, TableRowAnimation::Kind::move, rowView->m_row, fromTop, toTop, false);
    }
    int first = 0;
    int last = -1;
    firstAndLastVisible(first, last);
    for (int row = first; row <= last; ++row) {
        if (m_rows.contains(row))
            continue;
        auto* rowView = loadRowView(row);
        double toTop = row * m_rowHeight;
        int oldRow = oldRowOfNew[static_cast<std::size_t>(row)];
        if (oldRow < 0) {
            // Rises from one row down into its place.
            slide(rowView, TableRowAnimation::Kind::insertion, row, toTop + m_rowHeight, toTop, batch.insertOptions & tableRowAnimation::effectFade);
        } else if (oldRow != row) {
            slide(rowView, TableRowAnimation::Kind::move, row, oldRow * m_rowHeight, toTop, false);
        }
    }
    updateSelectionLook();
    layoutRows();
    viewport()->update();
    if (!isAnimatingRows())
        Q_EMIT rowAnimationsFinished();
}

void TableView::slide(TableRowView* rowView, TableRowAnimation::Kind kind, int row, double fromTop, double toTop, bool fade)
{
    TableRowAnimation animation;
    animation.table = this;
    animation.rowView = rowView;
    animation.kind = kind;
    animation.row = row;
    animation.start = QPoint(m_insets.left(), static_cast<int>(std::lround(fromTop)) - clipY());
    animation.end = QPoint(m_insets.left(), static_cast<int>(std::lround(toTop)) - clipY());
    animation.duration = m_rowAnimationDuration;
    record(animation);
    if (m_rowAnimationDuration <= 0) {
        slideEnded(rowView, animation);
        return;
    }
    rowView->m_slidingTop = fromTop;
    // Owned by the table, not the row: a removed row is deleted from the slide's own
    // end signal.
    auto* slide = new QVariantAnimation(this);
    slide->setStartValue(fromTop);
    slide->setEndValue(toTop);
    slide->setDuration(static_cast<int>(std::lround(m_rowAnimationDuration * 1000)));
    slide->setEasingCurve(easeOut());
    QGraphicsOpacityEffect* effect = nullptr;
    if (fade) {
        effect = new QGraphicsOpacityEffect(rowView);
        effect->setOpacity(kind == TableRowAnimation::Kind::removal ? 1.0 : 0.0);
        rowView->setGraphicsEffect(effect);
    }
    bool fadingIn = kind != TableRowAnimation::Kind::removal;
    connect(slide, &QVariantAnimation::valueChanged, rowView, [this, rowView, effect, fadingIn, fromTop, toTop](const QVariant& value) {
        rowView->m_slidingTop = value.toDouble();
        if (effect) {
            double progress = std::clamp((value.toDouble() - fromTop) / (toTop - fromTop), 0.0, 1.0);
            effect->setOpacity(fadingIn ? progress : 1.0 - progress);
        }
        placeRow(rowView);
    });
    connect(slide, &QVariantAnimation::finished, rowView, [this, rowView, animation] {
        if (auto* ended = rowView->m_slide.data()) {
            rowView->m_slide = nullptr;
            ended->deleteLater();
        }
        slideEnded(rowView, animation);
        if (!isAnimatingRows()) {
            layoutRows();
            Q_EMIT rowAnimationsFinished();
        }
    });
    rowView->m_slide = slide;
    rowView->m_slideStart = animation;
    slide->start();
}

void TableView::slideEnded(TableRowView* rowView, const TableRowAnimation& started)
{
    auto ended = started;
    ended.phase = TableRowAnimation::Phase::ended;
    rowView->m_slidingTop.reset();
    rowView->setGraphicsEffect(nullptr);
    if (started.kind == TableRowAnimation::Kind::removal) {
        std::erase(m_leaving, rowView);
        record(ended);
        retire(rowView);
        return;
    }
    placeRow(rowView);
    record(ended);
}

void TableView::stopSliding(TableRowView* rowView)
{
    if (auto* slide = rowView->m_slide.data()) {
        rowView->m_slide = nullptr;
        slide->stop();
        slide->deleteLater();
        // Cut short: it ends where it stands.
        auto ended = rowView->m_slideStart;
        ended.phase = TableRowAnimation::Phase::ended;
        if (rowView->m_slidingTop)
            ended.end = QPoint(ended.end.x(), static_cast<int>(std::lround(*rowView->m_slidingTop)) - clipY());
        record(ended);
    }
    rowView->m_slidingTop.reset();
    rowView->setGraphicsEffect(nullptr);
}

}
