#pragma once

#include <memory>
#include <string>

namespace harkline {

class Shortcut;

// A control that records a shortcut's combination. Recorders are compared by
// identity. Each posts the three notifications below with itself as the object and
// no user info.
class ShortcutRecorder {
public:
    virtual ~ShortcutRecorder() = default;

    virtual std::shared_ptr<Shortcut> shortcut() const = 0;
    virtual void setShortcut(std::shared_ptr<Shortcut> shortcut) = 0;
    virtual bool isRecording() const = 0;
    virtual void setRecording(bool recording) = 0;

    static inline const std::string shortcutWillChangeNotification = "ShortcutRecorderShortcutWillChangeNotification";
    static inline const std::string shortcutDidChangeNotification = "ShortcutRecorderShortcutDidChangeNotification";
    static inline const std::string hotkeyDidRecordNotification = "ShortcutRecorderHotkeyDidRecordNotification";
};

}
