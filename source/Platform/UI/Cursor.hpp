#pragma once

#include <QCursor>
#include <QImage>
#include <QPoint>

#include <memory>

namespace platform::ui {

// An application cursor. The one code sets stays until another is set or the system's
// comes back: it is the application's single override cursor, so it wins over the
// cursors of widgets and cursor rectangles, as AppKit's set cursor does until its
// next update. Value type; the static calls are main thread only.
class Cursor {
public:
    enum class Kind {
        arrow,
        iBeam,
        pointingHand,
        openHand,
        closedHand,
        crosshair,
        dragCopy,
        dragLink,
        operationNotAllowed,
        resizeLeft,
        resizeRight,
        resizeLeftRight,
        resizeUp,
        resizeDown,
        resizeUpDown,
        image,
    };

    Cursor(Kind kind = Kind::arrow) : m_kind(kind) { }
    // An image cursor; copies of it share the image and count as the same cursor.
    Cursor(const QImage& image, QPoint hotSpot);

    static Cursor arrow() { return Kind::arrow; }
    static Cursor iBeam() { return Kind::iBeam; }
    static Cursor pointingHand() { return Kind::pointingHand; }
    static Cursor openHand() { return Kind::openHand; }
    static Cursor closedHand() { return Kind::closedHand; }
    static Cursor crosshair() { return Kind::crosshair; }
    static Cursor dragCopy() { return Kind::dragCopy; }
    static Cursor dragLink() { return Kind::dragLink; }
    static Cursor operationNotAllowed() { return Kind::operationNotAllowed; }
    static Cursor resizeLeftRight() { return Kind::resizeLeftRight; }
    static Cursor resizeUpDown() { return Kind::resizeUpDown; }

    Kind kind() const { return m_kind; }
    QPoint hotSpot() const { return m_hotSpot; }
    QCursor qCursor() const;
    // The same kind, or for image cursors the same image object.
    friend bool operator==(const Cursor& left, const Cursor& right)
    {
        return left.m_kind == right.m_kind && (left.m_kind != Kind::image || left.m_image == right.m_image);
    }

    // What the application shows now: our override when one is set, else the arrow.
    static Cursor current();
    // Makes this the application's cursor, replacing any cursor set before.
    void set() const;
    // Drops the application's cursor; widgets show their own again.
    static void restoreSystem();

private:
    Kind m_kind;
    std::shared_ptr<const QImage> m_image;
    QPoint m_hotSpot;
};

}
