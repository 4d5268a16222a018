#pragma once

#include "Studio/Preview/OrderedSeconds.hpp"
#include "Studio/Studio/AudiovisualPreviewRequest.hpp"

#include "Bindle/ObjectLifetime.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Synchronized.hpp"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform::foundation {
class SerialQueue;
}

namespace studio {

// The thumbnails of one frame source, by time. Asks the source only for times it
// has not got, is not waiting for and was not refused (one request per call, times
// ascending), caches what arrives, and answers lookups exactly or by the nearest
// cached time within a tolerance.
//
// Any thread. One recursive lock guards the whole record and is held while the
// generator asks its source for a request; request events are handled one at a
// time on the generator's serial queue "TrackPreviewGenerator", under the lock;
// the `previews` signal is sent and requests are cancelled after the lock is
// released, as their events take it in turn.
class AudiovisualPreviewGenerator : public bindle::LifetimeOwner, public std::enable_shared_from_this<AudiovisualPreviewGenerator> {
public:
    using Previews = std::map<double, platform::graphics::CIImage>;
    using PreviewsSignal = platform::reactive::Signal<Previews, platform::reactive::NoError>;

    // With a maximum size of 256 × 256.
    static std::shared_ptr<AudiovisualPreviewGenerator> make(std::shared_ptr<Audiovisual> audiovisual);
    static std::shared_ptr<AudiovisualPreviewGenerator> make(std::shared_ptr<Audiovisual> audiovisual, std::optional<petrin::Size> maximumSize);
    // Cancels every live request.
    virtual ~AudiovisualPreviewGenerator();

    const std::shared_ptr<Audiovisual>& audiovisual() const { return m_audiovisual; }

    std::optional<petrin::Size> maximumSize() const;
    // A different size cancels every request and empties the cache and all three
    // sets, sending nothing.
    void setMaximumSize(std::optional<petrin::Size> size);
    Previews previews() const;
    // Stores and sends the dictionary.
    void setPreviews(Previews previews);
    std::vector<double> pendingTimes() const;
    std::vector<double> availableTimes() const;
    std::vector<double> unavailableTimes() const;
    // Returns once every batch and end handed to the generator so far has been handled.
    void waitUntilIdle() const;
    std::vector<std::shared_ptr<AudiovisualPreviewRequest>> requests() const;
    // Cancels every live request and forgets it and its pending times at once, so the
    // next request asks for them again; a late batch of a cancelled one stores nothing.
    void cancelRequests();

    // The preview at exactly `time`; with a tolerance, the nearest cached one
    // within it on either side (ties to the lower time).
    std::optional<std::pair<double, platform::graphics::CIImage>> preview(double time, std::optional<double> tolerance = std::nullopt) const;
    // One request for the times not yet pending, available or unavailable; none
    // when nothing is new or the source declines.
    std::shared_ptr<AudiovisualPreviewRequest> request(std::vector<double> times);
    // Keeps only the given times' previews and answers; pending times and requests stay.
    void clear(const std::optional<std::vector<double>>& keeping);

    const PreviewsSignal& previewsSignal() const { return m_pipe.output; }
    std::shared_ptr<bindle::PropertyProxy<AudiovisualPreviewGenerator, Previews>> reactivePreviews();

protected:
    explicit AudiovisualPreviewGenerator(std::shared_ptr<Audiovisual> audiovisual);

private:
    struct State : sturdel::Synchronized<State> {
        State() : sturdel::Synchronized<State>(sturdel::Lock::make(true)) { }
        sturdel::Atomic<std::optional<petrin::Size>> maximumSize { std::nullopt, lock() };
        sturdel::Atomic<Previews> previews { {}, lock() };
        sturdel::Atomic<std::vector<std::shared_ptr<AudiovisualPreviewRequest>>> requests { {}, lock() };
        sturdel::Atomic<OrderedSeconds> pendingTimes { {}, lock() };
        sturdel::Atomic<OrderedSeconds> availableTimes { {}, lock() };
        sturdel::Atomic<OrderedSeconds> unavailableTimes { {}, lock() };
    };
    using Remaining = std::shared_ptr<OrderedSeconds>;

    // Takes every live request out of the record and unmarks the pending times; the
    // caller cancels them once the lock is released.
    static std::vector<std::shared_ptr<AudiovisualPreviewRequest>> forgetRequests(State& state);
    static void cancel(const std::vector<std::shared_ptr<AudiovisualPreviewRequest>>& requests);
    void deliver(const std::shared_ptr<AudiovisualPreviewRequest>& request, const Remaining& remaining, const AudiovisualPreviewRequest::Previews& batch);
    void terminate(const std::shared_ptr<AudiovisualPreviewRequest>& request, const Remaining& remaining);

    mutable State m_synchronized;
    PreviewsSignal::Pipe m_pipe;
    const std::shared_ptr<Audiovisual> m_audiovisual;
    const std::shared_ptr<platform::foundation::SerialQueue> m_queue;
};

}
