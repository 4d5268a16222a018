#include "Tavro/UI/View/Library/Table/View.Library.Table.Cell.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace { namespace TAVRO_TEST_FILE {

using tavro::CellLayout;
using Part = CellLayout::Part;
using Status = tavro::LibraryTableCellViewModel::Status;

// A cell 60 high with a 44-high thumbnail, a 36-high information part and a 28-high tool
// part: the information part rests 12 from the top, the tool part 16 from the bottom,
// the thumbnail 8 from either edge.
constexpr double height = 60;
constexpr double thumbnail = 44;
constexpr double info = 36;
constexpr double tool = 28;

struct Row {
    std::string name;
    std::optional<double> y;
    Part current = Part::info;
    Status status = Status::ready;
    bool editing = false;
    Part target = Part::info;
    double peek = 0;
};

// The stack constant in force before the update: where the current part rests undrifted,
// so only a swap or a drift of more than a pixel animates.
double restingStack(Part part)
{
    return part == Part::info ? (height - info) / 2 : (height - tool) / 2;
}

TEST(CellLayout, ThePointerPicksThePartAndTheDriftFollowsIt)
{
    const Row rows[] = {
        { "info at the top edge", 60, Part::info, Status::ready, false, Part::info, 0 },
        { "info half-way to the middle", 45, Part::info, Status::ready, false, Part::info, 0.884 },
        { "info just above the middle", 30.001, Part::info, Status::ready, false, Part::info, 5.0 * 0.99997 },
        { "info at the middle swaps", 30, Part::info, Status::ready, false, Part::tool, 1.814 },
        { "tool below the top quarter", 40, Part::tool, Status::ready, false, Part::tool, 3.724 },
        { "tool at the bottom edge", 0, Part::tool, Status::ready, false, Part::tool, 0 },
        { "tool at the top quarter swaps back", 45, Part::tool, Status::ready, false, Part::info, 0.884 },
        { "tool without the pointer", std::nullopt, Part::tool, Status::ready, false, Part::info, 0 },
        { "info without the pointer", std::nullopt, Part::info, Status::ready, false, Part::info, 0 },
        { "editing low in the cell", 10, Part::info, Status::ready, true, Part::info, 0 },
        { "editing while the tool part shows", 10, Part::tool, Status::ready, true, Part::info, 0 },
        { "processing low in the cell", 10, Part::info, Status::processing, false, Part::info, 5 },
        { "transcoding at the middle", 30, Part::info, Status::transcoding, false, Part::info, 5 },
        { "errored at the middle", 30, Part::info, Status::errored, false, Part::info, 5 },
        { "unknown while the tool part shows", 40, Part::tool, Status::unknown, false, Part::info, 1.814 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto result = CellLayout::compute(height, thumbnail, info, tool, row.y, row.status, row.current, row.editing,
            restingStack(row.current), true, true);
        EXPECT_EQ(result.target, row.target);
        EXPECT_NEAR(result.peek, row.peek, 0.001);
        EXPECT_EQ(result.infoOpacity, row.target == Part::info ? 1.0 : 0.0);
        EXPECT_EQ(result.toolOpacity, row.target == Part::tool ? 1.0 : 0.0);
        auto partHeight = row.target == Part::info ? info : tool;
        EXPECT_EQ(result.imageConstant, static_cast<int>(std::round((height - thumbnail) / 2 - row.peek)));
        EXPECT_EQ(result.stackConstant, static_cast<int>(std::round((height - partHeight) / 2 - row.peek)));
        EXPECT_EQ(result.spacing, static_cast<int>(std::round((height - partHeight) / 2 + 5)));
    }
}

TEST(CellLayout, ConstantsFollowTheDriftAndRoundHalvesAwayFromZero)
{
    struct Case {
        std::string name;
        double info;
        double tool;
        std::optional<double> y;
        Part current;
        Part target;
        int image;
        int stack;
        int spacing;
    };
    const Case cases[] = {
        // 8 − 0.884 = 7.116; 12 − 0.884 = 11.116; 12 + 5.
        { "info drifting up", 36, 28, 45, Part::info, Part::info, 7, 11, 17 },
        // 8 − 1.814 = 6.186; 16 − 1.814 = 14.186; 16 + 5.
        { "tool after the swap", 36, 28, 30, Part::info, Part::tool, 6, 14, 21 },
        // 8 − 3.724 = 4.276; 16 − 3.724 = 12.276.
        { "tool drifting down", 36, 28, 40, Part::tool, Part::tool, 4, 12, 21 },
        // A 35-high part rests at 12.5: both its inset and its spacing land on .5 and go up.
        { "a half inset", 35, 28, std::nullopt, Part::info, Part::info, 8, 13, 18 },
        // A part taller than the cell rests at −2.5, rounded away from zero to −3, where
        // rounding halves up would give −2.
        { "a negative half inset", 65, 28, std::nullopt, Part::info, Part::info, 8, -3, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = CellLayout::compute(height, thumbnail, c.info, c.tool, c.y, Status::ready, c.current, false, 0, true, false);
        EXPECT_EQ(result.target, c.target);
        EXPECT_EQ(result.imageConstant, c.image);
        EXPECT_EQ(result.stackConstant, c.stack);
        EXPECT_EQ(result.spacing, c.spacing);
    }
}

TEST(CellLayout, OnlyASwapOrADriftOfMoreThanAPixelInAWindowAnimates)
{
    struct Case {
        std::string name;
        std::optional<double> y;
        Part current;
        double previousStack;
        bool inWindow;
        bool animate;
        double duration;
    };
    // At y 40 the tool part's stack constant is 12.
    const Case cases[] = {
        { "a swap to the tool part", 30, Part::info, 12, true, true, 0.25 },
        { "a swap back to the information part", 45, Part::tool, 16, true, true, 0.25 },
        { "the pointer leaving the tool part", std::nullopt, Part::tool, 16, true, true, 0.25 },
        { "a drift of two pixels", 40, Part::tool, 14, true, true, 0.125 },
        { "a drift of two pixels the other way", 40, Part::tool, 10, true, true, 0.125 },
        { "a drift of one pixel", 40, Part::tool, 13, true, true, 0 },
        { "a drift of 1.5 pixels", 40, Part::tool, 13.5, true, true, 0.125 },
        { "no drift", 40, Part::tool, 12, true, true, 0 },
        { "a swap outside any window", 30, Part::info, 12, false, true, 0 },
        { "a drift outside any window", 40, Part::tool, 16, false, true, 0 },
        { "a swap not to be animated", 30, Part::info, 12, true, false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = CellLayout::compute(height, thumbnail, info, tool, c.y, Status::ready, c.current, false, c.previousStack, c.inWindow,
            c.animate);
        EXPECT_DOUBLE_EQ(result.duration, c.duration);
    }
}

}}
