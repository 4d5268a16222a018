#include "Tavro/Extension/Composition.Description.hpp"

#include "Studio/CompositionFixture.hpp"
#include "Studio/Studio/Storyline.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>

namespace { namespace TAVRO_TEST_FILE {

using studio::Composition;

std::shared_ptr<Composition> example()
{
    auto const track = studioTest::track(3.5);
    auto composition = Composition::make(studio::Size(1280, 720), 24.0, Composition::Tracks { track });
    composition->storyline({ track });
    return composition;
}

const std::string exampleText
    = "Composition(size: <w:1280.0 h:720.0>, fps: 24.0, duration: 3.5, tracks: 1 [0.0:3.5], storylines: 1  [0.0:3.5])";

TEST(CompositionDescription, NamesSizeRateDurationTracksAndStorylines)
{
    EXPECT_EQ(tavro::describe(*example()), exampleText);
    auto const empty = tavro::describe(*Composition::make());
    EXPECT_TRUE(empty.ends_with("tracks: 0 [], storylines: 0  [])")) << empty;
    auto const third = tavro::describe(*Composition::make(std::nullopt, std::nullopt, Composition::Tracks { studioTest::track(1.0 / 3) }));
    EXPECT_NE(third.find("duration: 0.33333, tracks: 1 [0.0:0.33333]"), std::string::npos) << third;
}

TEST(CompositionDescription, NumbersRoundToFiveDecimalsInTheirShortestForm)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        { 24, "24.0" }, { 0, "0.0" }, { 0.1, "0.1" }, { 2.000004, "2.0" }, { 0.000005, "1e-05" },
        { -0.000005, "-1e-05" }, { 1.234566, "1.23457" }, { 1.234564, "1.23456" }, { 29.97002997, "29.97003" }, { -3.5, "-3.5" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(tavro::describeNumber(c.value), c.text) << c.value;
}

TEST(CompositionDescription, AGlobalLocaleWithADecimalCommaDoesNotChangeTheText)
{
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    auto const previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
    auto const text = tavro::describe(*example());
    std::locale::global(previous);
    EXPECT_EQ(text, exampleText);
}

TEST(CompositionDescription, TheLocaleDoesNotChangeTheText)
{
    auto const* previous = std::setlocale(LC_ALL, nullptr);
    std::string const saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    auto const text = tavro::describe(*example());
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(text, exampleText);
}

}}
