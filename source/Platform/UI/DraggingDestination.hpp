#pragma once

#include <QPoint>
#include <QStringList>
#include <QUrl>

#include <vector>

class QDropEvent;
class QMimeData;
class QWidget;

namespace platform::ui {

// AppKit's raw values; a mask combines them.
namespace dragOperation {
inline constexpr unsigned none = 0;
inline constexpr unsigned copy = 1;
inline constexpr unsigned link = 2;
inline constexpr unsigned generic = 4;
inline constexpr unsigned privateOperation = 8;
inline constexpr unsigned move = 16;
inline constexpr unsigned deleteOperation = 32;
}
using DragOperation = unsigned;

// What a destination learns of a drag in progress.
class DraggingInfo {
public:
    DraggingInfo(const QDropEvent& event, const QWidget* view);

    // In the destination view's coordinates.
    QPoint draggingLocation() const { return m_location; }
    DragOperation draggingSourceOperationMask() const { return m_sourceMask; }
    const QMimeData* draggingPasteboard() const { return m_pasteboard; }
    // The dragged URLs in order when every one is a local file; none when any is not.
    std::vector<QUrl> urls() const;

private:
    QPoint m_location;
    DragOperation m_sourceMask;
    const QMimeData* m_pasteboard;
};

struct DraggingDestination {
    virtual ~DraggingDestination() = default;
    virtual DragOperation draggingEntered(const DraggingInfo&) { return dragOperation::none; }
    virtual DragOperation draggingUpdated(const DraggingInfo& info) { return draggingEntered(info); }
    virtual void draggingExited() { }
    virtual void draggingEnded(const DraggingInfo&) { }
    virtual bool prepareForDragOperation(const DraggingInfo&) { return true; }
    virtual bool performDragOperation(const DraggingInfo&) { return false; }
    virtual void concludeDragOperation(const DraggingInfo&) { }
};

// Makes `widget` a drop target for `types` ("public.file-url" and "public.url" are
// URL lists, "public.utf8-plain-text" plain text, anything else a MIME type), its drag
// events going to `destination` — the widget itself when it is a DraggingDestination
// and none is given. Private and generic operations reach Qt as copies; a drop is
// accepted only when performDragOperation answers true. Main thread only.
void registerForDraggedTypes(QWidget* widget, const QStringList& types, DraggingDestination* destination = nullptr);
void unregisterDraggedTypes(QWidget* widget);

}
