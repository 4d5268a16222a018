#pragma once

#include <memory>

namespace avwrap {
class Frame;
}

namespace quillex {

class FrameProvider;

// A node that takes frames: a graph input, an encoding stream. It refers to its
// provider weakly, so the strong references run from provider to receiver only
// and a released provider reads as absent.
class FrameReceiver {
public:
    virtual ~FrameReceiver() = default;

    virtual std::shared_ptr<FrameProvider> frameProvider() const = 0;
    virtual void setFrameProvider(const std::shared_ptr<FrameProvider>& provider) = 0;

    bool isReady() const { return !isFinished(); }
    // The end has been received.
    virtual bool isFinished() const = 0;

    virtual void receive(const std::shared_ptr<avwrap::Frame>& frame) = 0;
    // Takes the end of the stream and passes it on.
    virtual void finish() = 0;

protected:
    FrameReceiver() = default;
};

}
