#include "Tavro/Application/Preferences.Selector.ScreenSelection.hpp"

#include "Platform/Display/Screen.hpp"
#include "PreferencesTestSupport.hpp"
#include "Support/LogCollector.hpp"
#include "Tavro/Application/Preferences.Coder.hpp"
#include "Vistrel/Screen/Screen.hpp"

#include <limits>
#include <optional>

namespace { namespace TAVRO_TEST_FILE {

using platform::display::FakeScreenSource;
using platform::display::ScreenSource;
using platform::foundation::PropertyList;
using tavro::CGRectCoder;
using tavro::Preferences;
using vistrel::Screen;
using vistrel::ScreenSelection;

// Two 1440×900 screens side by side, "left" at the global origin, and a third
// that a test can unplug.
class StoredScreenSelection : public tavro::test::PreferencesTest {
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        source = FakeScreenSource::make({ left, right, gone });
        ScreenSource::setCurrent(source);
    }

    void TearDown() override
    {
        ScreenSource::setCurrent(nullptr);
        PreferencesTest::TearDown();
    }

    void unplugGone() { source->setMonitors({ left, right }, false); }

    void store(std::optional<std::int64_t> screen, std::optional<petrin::Rect> local, std::optional<petrin::Rect> global)
    {
        auto const put = [&](const char* key, std::optional<PropertyList> value) {
            if (value)
                defaults->set(key, *value);
            else
                defaults->removeObject(key);
        };
        put("Selection.Screen", screen ? std::optional(PropertyList(*screen)) : std::nullopt);
        put("Selection.Frame.Local", local ? std::optional(PropertyList(CGRectCoder::string(*local))) : std::nullopt);
        put("Selection.Frame.Global", global ? std::optional(PropertyList(CGRectCoder::string(*global))) : std::nullopt);
    }

    static std::int64_t idOf(const char* name) { return platform::display::screenIdForName(name); }

    std::optional<ScreenSelection> read() const { return Preferences::selector().selection->get(); }

    static void expectArea(const std::optional<ScreenSelection>& selection, const char* screen, petrin::Rect local)
    {
        ASSERT_TRUE(selection);
        ASSERT_TRUE(selection->screen());
        EXPECT_EQ(selection->screen()->name(), screen);
        EXPECT_EQ(selection->mode(), ScreenSelection::Mode::area);
        EXPECT_EQ(selection->frame().local(), local);
    }

    const FakeScreenSource::Monitor left { "left", { { 0, 0 }, { 1440, 900 } }, 1.0, 60.0, true };
    const FakeScreenSource::Monitor right { "right", { { 1440, 0 }, { 1440, 900 } }, 1.0, 60.0, false };
    const FakeScreenSource::Monitor gone { "gone", { { 0, 900 }, { 2880, 900 } }, 1.0, 60.0, false };
    std::shared_ptr<FakeScreenSource> source;
};

TEST_F(StoredScreenSelection, NothingStoredReadsNil)
{
    EXPECT_EQ(read(), std::nullopt);
}

TEST_F(StoredScreenSelection, ALocalRectangleOnItsAttachedScreenComesBackAsStored)
{
    // Half outside the screen's right edge: neither moved nor clipped.
    petrin::Rect const half { { 1340, 100 }, { 200, 100 } };
    store(idOf("left"), half, petrin::Rect { { 5000, 5000 }, { 10, 10 } });
    expectArea(read(), "left", half);
}

TEST_F(StoredScreenSelection, WithoutItsScreenTheGlobalRectangleGoesToTheLargestOverlap)
{
    unplugGone();
    // 40 points over "left", 160 over "right".
    petrin::Rect const global { { 1400, 100 }, { 200, 100 } };
    store(idOf("gone"), petrin::Rect { { 1400, 100 }, { 200, 100 } }, global);
    expectArea(read(), "right", petrin::Rect { { -40, 100 }, { 200, 100 } });
}

TEST_F(StoredScreenSelection, ALocalRectangleWhollyOutsideItsScreenFallsBackToTheGlobalOne)
{
    store(idOf("left"), petrin::Rect { { 2000, 100 }, { 100, 100 } }, petrin::Rect { { 1500, 100 }, { 100, 100 } });
    expectArea(read(), "right", petrin::Rect { { 60, 100 }, { 100, 100 } });
}

TEST_F(StoredScreenSelection, AGlobalRectangleOverlappingNoScreenIsCentredOnTheNearestLargeEnoughOne)
{
    unplugGone();
    // Right of "right": its centre is the nearest.
    store(std::nullopt, std::nullopt, petrin::Rect { { 3500, 100 }, { 400, 300 } });
    expectArea(read(), "right", petrin::Rect { { 520, 300 }, { 400, 300 } });

    // Straight above the seam: both centres equally far; the pointer decides, and
    // without it on either screen the first in the list wins.
    store(std::nullopt, std::nullopt, petrin::Rect { { 1340, 2000 }, { 200, 100 } });
    source->setPointerLocation(platform::graphics::Point { 2000, 400 });
    expectArea(read(), "right", petrin::Rect { { 620, 400 }, { 200, 100 } });
    source->setPointerLocation(platform::graphics::Point { 100, 400 });
    expectArea(read(), "left", petrin::Rect { { 620, 400 }, { 200, 100 } });
    source->setPointerLocation(platform::graphics::Point { 100, 5000 });
    expectArea(read(), "left", petrin::Rect { { 620, 400 }, { 200, 100 } });
}

TEST_F(StoredScreenSelection, UnrestorableValuesReadNil)
{
    unplugGone();
    // Larger than every screen and overlapping none.
    store(idOf("gone"), petrin::Rect { { 0, 0 }, { 2000, 1000 } }, petrin::Rect { { 5000, 5000 }, { 2000, 1000 } });
    EXPECT_EQ(read(), std::nullopt);
    // Only the local frame.
    store(std::nullopt, petrin::Rect { { 10, 10 }, { 100, 100 } }, std::nullopt);
    EXPECT_EQ(read(), std::nullopt);
}

TEST_F(StoredScreenSelection, FramesWithoutAreaAreDroppedWithAWarningEach)
{
    // A damaged or hand-edited file: the selector then starts from its default.
    auto const nan = std::numeric_limits<double>::quiet_NaN();
    auto const infinity = std::numeric_limits<double>::infinity();
    for (auto const& frame : {
             petrin::Rect { { 0, 0 }, { 0, 100 } },
             petrin::Rect { { 0, 0 }, { 100, -5 } },
             petrin::Rect { { 0, 0 }, { nan, 1 } },
             petrin::Rect { { infinity, 0 }, { 100, 100 } },
             petrin::Rect { { 10, 10 }, { 0, 0 } },
         }) {
        SCOPED_TRACE(CGRectCoder::string(frame));
        support::DefaultLogScope log;
        store(idOf("left"), frame, frame);
        EXPECT_EQ(read(), std::nullopt);
        auto const lines = log.collector->lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[0].find("Ignoring the stored selection \"Selection.Frame.Local\""), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("Ignoring the stored selection \"Selection.Frame.Global\""), std::string::npos) << lines[1];
    }
}

TEST_F(StoredScreenSelection, WritingStoresScreenAndFramesAndNilKeepsTheAspect)
{
    auto const& group = Preferences::selector();
    auto const screens = Screen::screens();
    ASSERT_EQ(screens.size(), 3u);
    defaults->set("Selection.Aspect", PropertyList("fixed"));

    auto const selection = ScreenSelection::withLocal(petrin::Rect { { 10, 20 }, { 300, 200 } }, screens[1]);
    std::vector<std::optional<ScreenSelection>> heard;
    auto const observation = group.selection->observe([&](const std::optional<ScreenSelection>& value) { heard.push_back(value); });
    group.selection->set(selection);
    EXPECT_EQ(defaults->integer("Selection.Screen"), Screen::id(screens[1]));
    EXPECT_EQ(defaults->object("Selection.Frame.Local"), PropertyList("{{10, 20}, {300, 200}}"));
    EXPECT_EQ(defaults->object("Selection.Frame.Global"), PropertyList("{{1450, 20}, {300, 200}}"));
    expectArea(read(), "right", petrin::Rect { { 10, 20 }, { 300, 200 } });
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], selection);

    group.selection->set(std::nullopt);
    for (auto const* key : { "Selection.Screen", "Selection.Frame.Local", "Selection.Frame.Global" })
        EXPECT_EQ(defaults->object(key), std::nullopt) << key;
    EXPECT_EQ(defaults->object("Selection.Aspect"), PropertyList("fixed"));
    observation->dispose();
}

}}
