#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace vistrel {
class ScreenRecordingSessionManager;
}

namespace tavro {

class Delegate;

// The two permissions a recording needs, and how often screen access was requested,
// as the recording commands, the permission window and the capture pane read them.
struct Permissions {
    std::function<bool()> canCapture;
    std::function<bool()> canControl;
    std::function<std::int64_t()> captureAccessRequestCount;

    // The capture library's answers for this desktop.
    static Permissions system();
};

// What starting, toggling and stopping a recording consult: the session manager, the
// one delegate of the sessions they start (it hands out the selector), the
// output-folder check and the permissions. The application's is made on first use
// and never changes; tests build their own and hand it to what they make.
struct RecordingEnvironment {
    std::shared_ptr<vistrel::ScreenRecordingSessionManager> sessions;
    std::shared_ptr<Delegate> delegate;
    std::function<bool(bool request)> canOutput;
    Permissions permissions;

    // The application's: the default session manager, a delegate over the default
    // selector, the general preferences' `canOutput` and the system's permissions.
    static std::shared_ptr<const RecordingEnvironment> standard();
};

}
