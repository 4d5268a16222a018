#include "Studio/Extension/Cursor.hpp"

#include <QPixmap>
#include <QString>

namespace studio::cursor {

namespace {

QCursor make(const char* imageName, double hotX, double hotY)
{
    QPixmap pixmap(QStringLiteral(":/") + QString::fromLatin1(imageName) + QStringLiteral(".png"));
    if (pixmap.isNull())
        return QCursor(Qt::ArrowCursor);
    constexpr double density = 2;
    pixmap.setDevicePixelRatio(density);
    return QCursor(pixmap, int(hotX * density), int(hotY * density));
}

// The picture keeps its density, so the hot spot stays in pixels as Qt takes it.
platform::ui::Cursor applicationForm(const QCursor& cursor)
{
    if (cursor.shape() != Qt::BitmapCursor)
        return platform::ui::Cursor::arrow();
    return platform::ui::Cursor(cursor.pixmap().toImage(), cursor.hotSpot());
}

}

const QCursor& trimLeftMid()
{
    static const QCursor cursor = make("Cursor.Studio.Trim.Left.Mid", 13.5, 13.5);
    return cursor;
}

const QCursor& trimLeftEnd()
{
    static const QCursor cursor = make("Cursor.Studio.Trim.Left.End", 13.5, 13.5);
    return cursor;
}

const QCursor& trimRightMid()
{
    static const QCursor cursor = make("Cursor.Studio.Trim.Right.Mid", 13.5, 13.5);
    return cursor;
}

const QCursor& trimRightEnd()
{
    static const QCursor cursor = make("Cursor.Studio.Trim.Right.End", 13.5, 13.5);
    return cursor;
}

const QCursor& blade()
{
    static const QCursor cursor = make("Cursor.Studio.Blade", 3.5, 13.5);
    return cursor;
}

petrin::Point hotSpotInPoints(const QCursor& cursor)
{
    const QPoint spot = cursor.hotSpot();
    const double density = cursor.pixmap().isNull() ? 1.0 : cursor.pixmap().devicePixelRatio();
    return { spot.x() / density, spot.y() / density };
}

const platform::ui::Cursor& trimLeftMidCursor()
{
    static const platform::ui::Cursor cursor = applicationForm(trimLeftMid());
    return cursor;
}

const platform::ui::Cursor& trimLeftEndCursor()
{
    static const platform::ui::Cursor cursor = applicationForm(trimLeftEnd());
    return cursor;
}

const platform::ui::Cursor& trimRightMidCursor()
{
    static const platform::ui::Cursor cursor = applicationForm(trimRightMid());
    return cursor;
}

const platform::ui::Cursor& trimRightEndCursor()
{
    static const platform::ui::Cursor cursor = applicationForm(trimRightEnd());
    return cursor;
}

const platform::ui::Cursor& bladeCursor()
{
    static const platform::ui::Cursor cursor = applicationForm(blade());
    return cursor;
}

}
