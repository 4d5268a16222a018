#pragma once

class QWidget;

namespace platform::ui {

// The name of the notification a view posts after each change of its size, with the
// view's sharedHandle as object, while it posts them.
inline constexpr const char* viewFrameDidChangeNotification = "NSViewFrameDidChangeNotification";

// Turns the view's frame-change notifications on or off (off by default). They go to
// the default NotificationCenter after every resize event of the view (a hidden
// view gets its pending one when it shows), including one a layout request ends in. Main thread only.
void setPostsFrameChangedNotifications(QWidget* view, bool posts);
bool postsFrameChangedNotifications(const QWidget* view);

}
