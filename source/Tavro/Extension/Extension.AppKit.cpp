#include "Tavro/Extension/Extension.AppKit.hpp"

#include "Sturdel/Atomic.hpp"
#include "Sturdel/Lock.hpp"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace tavro {

QColor colorWithBlack(double black, double alpha)
{
    double white = 1 - black;
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

BezierPath BezierPath::withLineWidth(double lineWidth)
{
    return BezierPath { QPainterPath(), lineWidth };
}

BezierPath BezierPath::roundedRect(const QRectF& rect, double radius)
{
    BezierPath made;
    made.path.addRoundedRect(rect, radius, radius);
    return made;
}

std::shared_ptr<QTextDocument> underlined(const std::shared_ptr<const QTextDocument>& text)
{
    std::shared_ptr<QTextDocument> copy(text ? text->clone() : new QTextDocument);
    QTextCursor cursor(copy.get());
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    cursor.mergeCharFormat(format);
    return copy;
}

namespace {

using OptionalCursor = std::optional<platform::ui::Cursor>;

struct CursorStore {
    std::shared_ptr<sturdel::Lock> lock = sturdel::Lock::make();
    // The cursor the application imposes now.
    sturdel::Atomic<OptionalCursor> defaultCursor { std::nullopt, lock };
    // The cursor that was current when the override began.
    sturdel::Atomic<OptionalCursor> original { std::nullopt, lock };
};

CursorStore& cursorStore()
{
    static auto* store = new CursorStore;
    return *store;
}

}

OptionalCursor CursorOverride::defaultCursor()
{
    return cursorStore().defaultCursor.get();
}

void CursorOverride::setDefaultCursor(OptionalCursor cursor)
{
    auto& store = cursorStore();
    OptionalCursor old = store.defaultCursor.get();
    platform::ui::Cursor current = platform::ui::Cursor::current();
    OptionalCursor original = store.original.get();
    if (cursor == old && cursor == current)
        return;
    if (cursor) {
        if (current != *cursor)
            cursor->set();
        if (!original)
            store.original.set(current);
        store.defaultCursor.set(cursor);
        return;
    }
    if (old == current && original != current) {
        if (original)
            original->set();
    }
    store.original.set(std::nullopt);
    store.defaultCursor.set(std::nullopt);
}

}
