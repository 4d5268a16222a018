#pragma once

#include "Avwrap/Log.hpp"
#include "Avwrap/Result.hpp"

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// The progress lines of the transcoding nodes. They are written for every frame
// at FFmpeg's `verbose` level, so a line is only built when the log would print it,
// and with the level off a line costs one atomic read (no lock, no log instance).
namespace quillex::detail {

template<typename Build>
void verbose(Build&& build)
{
    if (!avwrap::Log::isEnabled(avwrap::Log::Level::verbose))
        return;
    auto log = avwrap::Log::defaultInstance();
    if (log->wants(avwrap::Log::Level::verbose))
        log->log(avwrap::Log::Level::verbose, std::forward<Build>(build)());
}

// "<opening>`<state>` state"
inline std::string stateLine(std::string_view opening, std::string_view state)
{
    std::string line(opening);
    line += '`';
    line += state;
    line += "` state";
    return line;
}

inline void logState(std::string_view opening, std::string_view state)
{
    verbose([&] { return stateLine(opening, state); });
}

inline void logNewState(std::string_view state)
{
    verbose([&] {
        std::string line = "🌀 New state is `";
        line += state;
        line += '`';
        return line;
    });
}

// The three-valued state of the nodes and file streams: `ready`, `unavailable`, `finished`.
template<typename State>
std::string_view nodeStateName(State state)
{
    switch (state) {
    case State::ready:
        return "ready";
    case State::unavailable:
        return "unavailable";
    case State::finished:
        return "finished";
    }
    return "unknown";
}

// How an FFmpeg call's outcome decides a node's next state; an error is thrown
// and decides nothing.
template<typename State, typename Value>
State nextState(const avwrap::Result<Value>& result)
{
    using Case = typename avwrap::Result<Value>::Case;
    switch (result.kind()) {
    case Case::success:
        return State::ready;
    case Case::unavailable:
        return State::unavailable;
    case Case::eof:
        return State::finished;
    case Case::error:
        break;
    }
    result.rethrowIfError();
    // An error result always carries its error; this is only reached if it did not.
    throw std::logic_error("FFmpeg call failed without an error");
}

}
