#pragma once

#include <memory>

namespace studio {

class Track;

// Where added or arranged tracks go in a composition's arrangement.
struct CompositionPosition {
    enum class Kind { before, after, first, last };
    Kind kind = Kind::last;
    // The reference track of `before` and `after`.
    std::shared_ptr<Track> track;

    static CompositionPosition before(std::shared_ptr<Track> track) { return {Kind::before, std::move(track)}; }
    static CompositionPosition after(std::shared_ptr<Track> track) { return {Kind::after, std::move(track)}; }
    static CompositionPosition first() { return {Kind::first, nullptr}; }
    static CompositionPosition last() { return {Kind::last, nullptr}; }

    friend bool operator==(const CompositionPosition&, const CompositionPosition&) = default;
};

}
