#pragma once

#include <QWidget>

namespace platform::ui {

// AppKit's raw values of a window's collection behaviour. On X11 only joining all
// spaces (every desktop, sticky) and staying out of cycling and taskbars (skip taskbar
// and pager) have a counterpart; the others are kept in the mask only.
namespace collectionBehavior {
inline constexpr unsigned canJoinAllSpaces = 1;
inline constexpr unsigned moveToActiveSpace = 2;
inline constexpr unsigned transient = 8;
inline constexpr unsigned ignoresCycle = 64;
inline constexpr unsigned fullScreenAuxiliary = 256;
}

namespace detail {

// Writes the EWMH states and desktop that `mask` asks for on `window`'s X window: as
// properties while it is not mapped (the window manager reads them when it maps the
// window), as requests to the window manager once it is. Sets only what the mask asks
// for; nothing without an X connection or a native window.
void applyCollectionBehavior(QWidget& window, unsigned mask, bool mapped);

}

}
