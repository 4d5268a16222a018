#pragma once

#include <QObject>

#include <memory>
#include <optional>
#include <string>

class QSocketNotifier;
struct xcb_connection_t;

namespace platform::foundation {
class NotificationCenter;
}

namespace platform::system {

// Turns the X screen saver's MIT-SCREEN-SAVER notify events into the workspace's
// "NSWorkspaceScreensDidSleepNotification" (saver on) and
// "NSWorkspaceScreensDidWakeNotification" (saver off after it was on; the resets of
// its timer while it is off say nothing), posted on the thread the
// monitor lives on (the main thread) on the workspace's notification center. The
// saver is what blanks the screens on X11, which has no display-sleep event. Uses
// an X connection of its own, so no toolkit's event queue is involved. Without an
// X server or the extension it stays silent after one info line in the system log.
// Made and kept on the main thread.
class ScreenSaverMonitor final : public QObject {
    Q_OBJECT

public:
    // On `display` (else $DISPLAY), posting on `center` (else
    // `workspaceNotificationCenter()`).
    static std::unique_ptr<ScreenSaverMonitor> make(std::optional<std::string> display = std::nullopt,
        std::shared_ptr<platform::foundation::NotificationCenter> center = nullptr);
    ~ScreenSaverMonitor() override;

    bool isListening() const { return m_notifier != nullptr; }

private:
    explicit ScreenSaverMonitor(std::shared_ptr<platform::foundation::NotificationCenter> center);
    void listen(const std::optional<std::string>& display);
    void readEvents();
    void stopListening();

    std::shared_ptr<platform::foundation::NotificationCenter> m_center;
    xcb_connection_t* m_connection = nullptr;
    std::uint8_t m_firstEvent = 0;
    bool m_saverActive = false;
    QSocketNotifier* m_notifier = nullptr;
};

}
