#pragma once

#include "Studio/Studio/CompositionPosition.hpp"
#include "Studio/Studio/TimeRange.hpp"

#include "Sturdel/Atomic.hpp"
#include "Sturdel/Identifiable.hpp"
#include "Sturdel/Synchronized.hpp"
#include "Sturdel/WeakAtomic.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace studio {

class Composition;
class Track;

// A group of a composition's tracks that play back to back. The storyline holds
// only its composition (weakly) and the time range the composition last laid out
// for it; its tracks, offset and main flag live in the composition, to which its
// members forward. Detached (no composition, or one that is gone), reads give
// empty answers and writes do nothing. Compared by identity.
//
// Any thread: both cells are under the storyline's recursive lock, which the
// composition takes (by trying) together with its own for its edits.
class Storyline final : public sturdel::Identifiable, public std::enable_shared_from_this<Storyline> {
public:
    // A view of one storyline's place in composition time; equal by storyline.
    class Time {
    public:
        explicit Time(std::shared_ptr<Storyline> storyline) : m_storyline(std::move(storyline)) { }
        const std::shared_ptr<Storyline>& storyline() const { return m_storyline; }

        double start() const { return range().start; }
        // Moves the storyline there.
        void setStart(double start) const;
        double end() const { return range().end; }
        // Moves the storyline so that it ends there, keeping its duration.
        void setEnd(double end) const;
        double duration() const { return range().duration(); }
        // The range last written by the composition's layout.
        TimeRange range() const;
        // For the layout alone: no check, no signal.
        void setRange(const TimeRange& range) const;

        friend bool operator==(const Time& a, const Time& b) { return a.m_storyline == b.m_storyline; }

    private:
        std::shared_ptr<Storyline> m_storyline;
    };

    static std::shared_ptr<Storyline> make();

    const std::shared_ptr<sturdel::Lock>& lock() const { return m_synchronized.lock(); }
    std::shared_ptr<Composition> composition() const { return m_synchronized.composition.get(); }
    // Written by the composition only, when it adds or removes the storyline.
    void setComposition(const std::shared_ptr<Composition>& composition) { m_synchronized.composition.set(composition); }

    Time time() { return Time(shared_from_this()); }
    bool isMain() const;
    std::vector<std::shared_ptr<Track>> tracks() const;
    // Asked by the timeline every frame: counts instead of copying the tracks.
    bool isEmpty() const;
    bool contains(const std::shared_ptr<Track>& track) const;
    void add(const std::shared_ptr<Track>& track, std::optional<CompositionPosition> position = std::nullopt);
    void remove(const std::shared_ptr<Track>& track);

private:
    Storyline() = default;

    struct State : sturdel::Synchronized<State> {
        State() : sturdel::Synchronized<State>(sturdel::Lock::make(true)) { }
        sturdel::WeakAtomic<Composition> composition { nullptr, lock() };
        sturdel::Atomic<TimeRange> time { TimeRange::zero(), lock() };
    };

    State m_synchronized;
};

}
