#include "Platform/Foundation/StageClock.hpp"

#include <atomic>
#include <cstdint>

namespace platform::foundation {

namespace {

std::array<std::atomic<std::int64_t>, StageClock::stageCount> stageNanoseconds {};

thread_local StageClock::Span* innermost = nullptr;

std::atomic<StageClock::TimeSource> timeSource {nullptr};

std::chrono::steady_clock::time_point now()
{
    const auto source = timeSource.load(std::memory_order_relaxed);
    return source ? source() : std::chrono::steady_clock::now();
}

}

std::string_view StageClock::name(Stage stage)
{
    switch (stage) {
    case Stage::decode:
        return "decode";
    case Stage::composite:
        return "composite";
    case Stage::frameFilter:
        return "frame filter";
    case Stage::filterGraph:
        return "filter graph";
    case Stage::dither:
        return "dither";
    case Stage::encode:
        return "encode";
    case Stage::queueWait:
        return "queue wait";
    }
    return "unknown";
}

StageClock::Totals StageClock::totals()
{
    Totals totals {};
    for (std::size_t index = 0; index < stageCount; ++index)
        totals[index] = std::chrono::nanoseconds(stageNanoseconds[index].load(std::memory_order_relaxed));
    return totals;
}

void StageClock::setTimeSource(TimeSource source)
{
    timeSource.store(source);
}

StageClock::Span::Span(Stage stage)
    : m_stage(stage)
    , m_start(now())
    , m_outer(innermost)
{
    innermost = this;
}

StageClock::Span::~Span()
{
    const auto elapsed = now() - m_start;
    innermost = m_outer;
    if (m_outer)
        m_outer->m_inner += elapsed;
    stageNanoseconds[std::size_t(m_stage)].fetch_add(std::int64_t((elapsed - m_inner).count()), std::memory_order_relaxed);
}

}
