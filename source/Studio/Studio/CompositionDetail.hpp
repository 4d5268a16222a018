#pragma once

#include "Studio/Studio/Track.hpp"
#include "Sturdel/Lock.hpp"

#include <algorithm>
#include <memory>
#include <vector>

// What the files of `Composition` share; not for other code.
namespace studio::compositionDetail {

template<typename Object>
inline bool holds(const std::vector<std::shared_ptr<Object>>& list, const std::shared_ptr<Object>& object)
{
    return std::find(list.begin(), list.end(), object) != list.end();
}

// The locks of the objects, in order (tracks or storylines).
template<typename Object>
inline void appendLocks(std::vector<std::shared_ptr<sturdel::Lock>>& locks, const std::vector<std::shared_ptr<Object>>& objects)
{
    for (auto& object : objects)
        locks.push_back(object->lock());
}

// Composition seconds; the layout takes a duration as at least 0.
inline double duration(const std::shared_ptr<Track>& track)
{
    const double value = track->time().duration();
    return value > 0 ? value : 0;
}

}
