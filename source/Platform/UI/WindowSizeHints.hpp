#pragma once

#include <QMargins>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

namespace platform::ui::detail {

// Tells the window manager that `window` keeps `size`: the minimum and maximum of its
// WM_NORMAL_HINTS become that size, the rest of the hints stay as Qt wrote them. A
// window manager then offers no maximising and no resizing of it. Qt writes its own
// hints again whenever it moves or resizes the window, so callers write these after
// each change. Nothing without an X connection or a native window. Main thread only.
void fixSizeHints(QWidget& window, QSize size);
// Takes the maximum size out of `window`'s WM_NORMAL_HINTS again, so the window
// manager follows a change of size the program makes.
void releaseSizeHints(QWidget& window);
// Calls `changed` after every change of `window`'s WM_NORMAL_HINTS on the server, for
// as long as the window lives; a second call for the same window changes nothing.
void watchSizeHints(QWidget& window, std::function<void()> changed);
// Likewise for `window`'s _NET_FRAME_EXTENTS, which the window manager writes as it
// frames the window and whenever its frame changes.
void watchFrameExtents(QWidget& window, std::function<void()> changed);
// The frame `window`'s manager has drawn around it (its _NET_FRAME_EXTENTS); none
// before it has framed the window. Asked of the server.
std::optional<QMargins> frameExtents(const QWidget& window);

}
