#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string_view>

namespace platform::foundation {

// Wall time the process has spent in each stage of its media work, summed over
// every thread, so that a benchmark or a diagnosis can tell where an export's time
// goes. A stage's time is its own: a span opened inside another (decoding inside
// compositing) counts only to the inner stage. Any thread; a span is a few clock
// reads and one atomic add.
class StageClock {
public:
    enum class Stage {
        // Reading a source's packets and decoding them to pictures.
        decode,
        // Drawing a composition frame from its sources.
        composite,
        // The export's own frame filter (resizing, the badge).
        frameFilter,
        // A writer's FFmpeg filter graph (palettegen, paletteuse).
        filterGraph,
        // Mapping frames to a palette in bands.
        dither,
        // Encoding and writing the encoded packets.
        encode,
        // Waiting for a full queue to take a frame.
        queueWait,
    };
    static constexpr std::size_t stageCount = std::size_t(Stage::queueWait) + 1;
    using Totals = std::array<std::chrono::nanoseconds, stageCount>;

    // "decode", "composite", "frame filter", ….
    static std::string_view name(Stage stage);
    // Every stage's time so far.
    static Totals totals();
    // What spans read the time from (null: the steady clock), for tests.
    using TimeSource = std::chrono::steady_clock::time_point (*)();
    static void setTimeSource(TimeSource source);

    // Counts the time until it ends to `stage`, less the spans opened inside it
    // on this thread.
    class Span {
    public:
        explicit Span(Stage stage);
        ~Span();
        Span(const Span&) = delete;
        Span& operator=(const Span&) = delete;

    private:
        Stage m_stage;
        std::chrono::steady_clock::time_point m_start;
        std::chrono::nanoseconds m_inner {0};
        Span* m_outer;
    };
};

}
