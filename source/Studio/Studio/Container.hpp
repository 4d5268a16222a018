#pragma once

#include "Studio/Studio/Snapshot.hpp"
#include "Studio/Studio/TimeRange.hpp"
#include "Studio/Studio/Trim.hpp"

#include "Bindle/PropertyProxy.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Identifiable.hpp"
#include "Sturdel/Synchronized.hpp"

#include <memory>

namespace studio {

class Audiovisual;

// One frame source and the trim that cuts seconds off its beginning and end.
// Compared by identity. Any thread: the trim is one cell under the container's
// recursive lock; a write compares first, and sends the new trim after the lock,
// on the writer's thread.
class Container final : public sturdel::Identifiable, public Snapshotable, public std::enable_shared_from_this<Container> {
public:
    using TrimSignal = platform::reactive::Signal<Trim, platform::reactive::NoError>;

    static std::shared_ptr<Container> make(std::shared_ptr<Audiovisual> audiovisual, std::optional<Trim> trim = std::nullopt);

    const std::shared_ptr<Audiovisual>& audiovisual() const { return m_audiovisual; }
    const std::shared_ptr<sturdel::Lock>& lock() const { return m_synchronized.lock(); }

    Trim trim() const { return m_synchronized.trim.get(); }
    void setTrim(const Trim& trim);
    // The source's duration less both trims; 0 when stored trims exceed the source.
    double duration() const;
    // Moves the end trim: the larger of 0 and what is left after the start and `duration`.
    void setDuration(double duration);
    // Source seconds from the start trim for `duration()`.
    TimeRange range() const;
    void setRange(const TimeRange& range);

    // Same source object, current trim, a lock and signals of its own.
    std::shared_ptr<Container> duplicate() const;
    std::shared_ptr<Snapshot> snapshot() override;

    const TrimSignal& trimSignal() const { return m_pipe.output; }
    std::shared_ptr<bindle::MutablePropertyProxy<Container, Trim>> reactiveTrim();

private:
    Container(std::shared_ptr<Audiovisual> audiovisual, Trim trim);

    struct State : sturdel::Synchronized<State> {
        State() : sturdel::Synchronized<State>(sturdel::Lock::make(true)) { }
        sturdel::Atomic<Trim> trim { {}, lock() };
    };

    State m_synchronized;
    TrimSignal::Pipe m_pipe;
    const std::shared_ptr<Audiovisual> m_audiovisual;
};

}
