#pragma once

#include <memory>
#include <vector>

namespace quillex {

class FrameReceiver;
class Wakeup;

// A node that hands frames to its receivers: a frame buffer, a decoding stream,
// a graph output. A provider holds its receivers strongly; receivers point back
// weakly. Providers are not locked unless they say so (the frame buffer is):
// a session drives them from its own queue, one call at a time.
class FrameProvider {
public:
    virtual ~FrameProvider() = default;

    virtual std::vector<std::shared_ptr<FrameReceiver>> frameReceivers() const = 0;
    virtual void setFrameReceivers(std::vector<std::shared_ptr<FrameReceiver>> receivers) = 0;

    // The session may ask for a delivery now.
    virtual bool isReady() const = 0;
    // The end has been delivered (or nothing more will come).
    virtual bool isFinished() const = 0;

    // Delivers at most one frame, or the end, to every receiver in list order
    // (the same frame object to each). The first receiver that throws ends the
    // delivery and its error leaves this call.
    virtual void provide() = 0;

    // The session's wake-up, for a provider that becomes ready from another thread
    // (a frame buffer fed by a producer): it signals it then. Others ignore it; the
    // session looks at them again after a short bounded wait.
    virtual void setWakeup(std::shared_ptr<Wakeup> wakeup) { (void)wakeup; }
    // The session failed and will take nothing more: whoever waits to hand the
    // provider a frame should stop waiting now, before the session's end step.
    virtual void sessionDidFail() { }

protected:
    FrameProvider() = default;
};

}
