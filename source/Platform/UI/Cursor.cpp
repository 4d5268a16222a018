#include "Platform/UI/Cursor.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QGuiApplication>
#include <QPixmap>

#include <optional>

namespace platform::ui {

namespace {

std::optional<Cursor>& applicationCursor()
{
    static std::optional<Cursor> cursor;
    return cursor;
}

}

Cursor::Cursor(const QImage& image, QPoint hotSpot)
    : m_kind(Kind::image)
    , m_image(std::make_shared<const QImage>(image))
    , m_hotSpot(hotSpot)
{
}

QCursor Cursor::qCursor() const
{
    switch (m_kind) {
    case Kind::arrow:
        return Qt::ArrowCursor;
    case Kind::iBeam:
        return Qt::IBeamCursor;
    case Kind::pointingHand:
        return Qt::PointingHandCursor;
    case Kind::openHand:
        return Qt::OpenHandCursor;
    case Kind::closedHand:
        return Qt::ClosedHandCursor;
    case Kind::crosshair:
        return Qt::CrossCursor;
    case Kind::dragCopy:
        return Qt::DragCopyCursor;
    case Kind::dragLink:
        return Qt::DragLinkCursor;
    case Kind::operationNotAllowed:
        return Qt::ForbiddenCursor;
    case Kind::resizeLeft:
    case Kind::resizeRight:
    case Kind::resizeLeftRight:
        return Qt::SizeHorCursor;
    case Kind::resizeUp:
    case Kind::resizeDown:
    case Kind::resizeUpDown:
        return Qt::SizeVerCursor;
    case Kind::image:
        return QCursor(QPixmap::fromImage(*m_image), m_hotSpot.x(), m_hotSpot.y());
    }
    return Qt::ArrowCursor;
}

Cursor Cursor::current()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    return applicationCursor().value_or(Cursor::arrow());
}

void Cursor::set() const
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    // Qt keeps override cursors as a stack; we keep exactly one entry on it.
    if (applicationCursor())
        QGuiApplication::changeOverrideCursor(qCursor());
    else
        QGuiApplication::setOverrideCursor(qCursor());
    applicationCursor() = *this;
}

void Cursor::restoreSystem()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (!applicationCursor())
        return;
    applicationCursor().reset();
    QGuiApplication::restoreOverrideCursor();
}

}
