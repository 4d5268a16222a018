#include "Platform/Foundation/StageClock.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace platform::foundation {
namespace { namespace TAVRO_TEST_FILE {

using Stage = StageClock::Stage;
using std::chrono::milliseconds;

// The time spans read: moved on by the test alone.
std::chrono::steady_clock::time_point fakeNow;

class StageClockTest : public ::testing::Test {
protected:
    void SetUp() override { StageClock::setTimeSource([] { return fakeNow; }); }
    void TearDown() override { StageClock::setTimeSource(nullptr); }

    // What each stage gained since `before`.
    static std::map<Stage, milliseconds> gained(const StageClock::Totals& before)
    {
        std::map<Stage, milliseconds> gains;
        const auto after = StageClock::totals();
        for (std::size_t index = 0; index < StageClock::stageCount; ++index) {
            if (after[index] != before[index])
                gains[Stage(index)] = std::chrono::duration_cast<milliseconds>(after[index] - before[index]);
        }
        return gains;
    }
};

TEST_F(StageClockTest, EachStageCountsItsOwnTimeLessTheSpansInsideIt)
{
    struct Step {
        enum Kind { open, close, advance } kind;
        Stage stage = Stage::decode;
        int ms = 0;
    };
    const auto open = [](Stage stage) { return Step {Step::open, stage}; };
    const Step close {Step::close};
    const auto advance = [](int ms) { return Step {Step::advance, Stage::decode, ms}; };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::map<Stage, milliseconds> expected;
    };
    const std::vector<Case> cases {
        {"one span", {open(Stage::decode), advance(5), close}, {{Stage::decode, milliseconds(5)}}},
        {"decoding inside compositing", {open(Stage::composite), advance(2), open(Stage::decode), advance(7), close, advance(3), close},
            {{Stage::composite, milliseconds(5)}, {Stage::decode, milliseconds(7)}}},
        {"three deep",
            {open(Stage::filterGraph), advance(1), open(Stage::dither), advance(2), open(Stage::encode), advance(4), close, advance(1), close,
                advance(3), close},
            {{Stage::filterGraph, milliseconds(4)}, {Stage::dither, milliseconds(3)}, {Stage::encode, milliseconds(4)}}},
        {"siblings inside one span",
            {open(Stage::composite), advance(1), open(Stage::decode), advance(2), close, advance(1), open(Stage::decode), advance(3), close,
                advance(1), close},
            {{Stage::composite, milliseconds(3)}, {Stage::decode, milliseconds(5)}}},
        {"a stage inside itself counts once", {open(Stage::decode), advance(1), open(Stage::decode), advance(2), close, advance(3), close},
            {{Stage::decode, milliseconds(6)}}},
        {"spans one after the other", {open(Stage::encode), advance(2), close, open(Stage::queueWait), advance(3), close},
            {{Stage::encode, milliseconds(2)}, {Stage::queueWait, milliseconds(3)}}},
        {"no time", {open(Stage::frameFilter), close}, {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto before = StageClock::totals();
        std::vector<std::unique_ptr<StageClock::Span>> open;
        for (const auto& step : testCase.steps) {
            switch (step.kind) {
            case Step::open:
                open.push_back(std::make_unique<StageClock::Span>(step.stage));
                break;
            case Step::close:
                open.pop_back();
                break;
            case Step::advance:
                fakeNow += milliseconds(step.ms);
                break;
            }
        }
        ASSERT_TRUE(open.empty());
        EXPECT_EQ(gained(before), testCase.expected);
    }
}

TEST_F(StageClockTest, ASpanOnAnotherThreadTakesNothingFromThisThreadsSpan)
{
    const auto before = StageClock::totals();
    {
        StageClock::Span composing(Stage::composite);
        std::thread([] {
            StageClock::Span decoding(Stage::decode);
            fakeNow += milliseconds(4);
        }).join();
        fakeNow += milliseconds(1);
    }
    EXPECT_EQ(gained(before), (std::map<Stage, milliseconds> {{Stage::composite, milliseconds(5)}, {Stage::decode, milliseconds(4)}}));
}

}}
}
