// The counter the recording benchmark judges both recorders by: frames missing
// from a movie's frame times at 60 frames/s over a stated duration.

#include "Support/MissingFrames.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

std::vector<double> evenly(int count, double rate = 60, double start = 0)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i)
        times.push_back(start + i / rate);
    return times;
}

std::vector<double> without(std::vector<double> times, int first, int count)
{
    times.erase(times.begin() + first, times.begin() + first + count);
    return times;
}

// Every other frame late by `frameTimes`, or one frame alone when `only` is given.
std::vector<double> late(std::vector<double> times, double frameTimes, int only = -1)
{
    for (std::size_t i = 1; i < times.size(); i += 2)
        if (only < 0 || int(i) == only)
            times[i] += frameTimes / 60;
    return times;
}

TEST(MissingFrames, CountsTheFramesMissingFromFrameTimes)
{
    struct Case {
        std::string name;
        std::vector<double> times;
        double seconds;
        int gaps, inGaps, atTheEnds;
    };
    const std::vector<Case> cases {
        {"even, full length", evenly(600), 10, 0, 0, 0},
        {"one gap of 3 frames", without(evenly(600), 100, 3), 10, 1, 3, 0},
        {"two gaps of 1 and 2 frames", without(without(evenly(600), 400, 2), 50, 1), 10, 2, 3, 0},
        {"jitter of 0.45 frame times", late(evenly(600), 0.45), 10, 0, 0, 0},
        {"one frame 0.6 late: its step of 1.6 frame times is a gap", late(evenly(600), 0.6, 201), 10, 1, 1, 0},
        {"short tail of 30 frames", evenly(570), 10, 0, 0, 30},
        {"a gap and a short tail", without(evenly(580), 10, 5), 10, 1, 5, 20},
        {"a late first frame leaves times 0.5 s on", evenly(570, 60, 0.5), 10, 0, 0, 30},
        {"one frame only", evenly(1), 1, 0, 0, 59},
        {"no frames", {}, 2, 0, 0, 120},
        {"more frames than the duration asks", evenly(610), 10, 0, 0, 0},
    };
    for (const auto& c : cases) {
        auto counted = support::MissingFrames::count(c.times, 60, c.seconds);
        EXPECT_EQ(counted.frames, int(c.times.size())) << c.name;
        EXPECT_EQ(counted.gaps, c.gaps) << c.name;
        EXPECT_EQ(counted.inGaps, c.inGaps) << c.name;
        EXPECT_EQ(counted.atTheEnds, c.atTheEnds) << c.name;
        EXPECT_EQ(counted.missing(), c.inGaps + c.atTheEnds) << c.name;
    }
}

}}
