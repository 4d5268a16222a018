#include "Tavro/UI/View/Document/View.Document.Preference.Model.hpp"

#include "Platform/Graphics/Image.hpp"
#include "Studio/Media/Image.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Track.hpp"
#include "Tavro/Application/Preferences.Export.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Application/PreferencesTestSupport.hpp"
#include "Tavro/Tavro/Tavro.Document.Defaults.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

constexpr double infinity = std::numeric_limits<double>::infinity();

using Model = DocumentPreferenceViewModel;
using SourceInfo = DocumentPreferenceViewModel::SourceInfo;
using Export = persist::document::Configuration::Export;
using GIF = media::Configuration::GIF;
using Palette = media::Configuration::Palette;
using Resize = persist::Setting::Resize;
using Dither = persist::Setting::Dither;

class DocumentPreferenceViewModelTest : public test::PreferencesTest {
protected:
    static std::shared_ptr<studio::Track> still(double seconds, double timeScale)
    {
        auto picture = platform::graphics::CIImage::withImage(platform::graphics::Image::makeTransparent(32, 24, nullptr));
        auto track = studio::Track::make(studio::Image::make(picture, seconds));
        auto time = track->transform().time();
        time.scale = timeScale;
        track->transform().setTime(time);
        return track;
    }

    static GIF gif(std::int64_t repeatCount, double repeatPause, Palette palette, std::optional<media::Dither> dither, std::int64_t bayerScale)
    {
        return GIF::make(std::nullopt, repeatCount, repeatPause, palette, dither, bayerScale);
    }
};

TEST_F(DocumentPreferenceViewModelTest, SourceInfoDescribesTheCompositionAsItStands)
{
    auto const size = studio::Size(640, 360, 2.0);
    auto const empty = SourceInfo::make(*studio::Composition::make(size, 24.0, studio::Composition::Tracks {}));
    EXPECT_EQ(empty, SourceInfo::make(0, 24, 1, size));

    auto const scaled = studio::Composition::make(size, 30.0, studio::Composition::Tracks { still(4, 0.5), still(2, 2.0) });
    auto const info = SourceInfo::make(*scaled);
    EXPECT_EQ(info.timeScale, 0.5) << "the first track's";
    EXPECT_EQ(info.frameRate, 30);
    EXPECT_EQ(info.size, size);
    EXPECT_EQ(info.duration, scaled->time().duration);
    EXPECT_GT(info.duration, 0);
}

TEST_F(DocumentPreferenceViewModelTest, EachValueStartsFromTheDocumentOrTheDeclaredDefault)
{
    // The user's preferences are not the defaults of a document's values.
    auto const& preferences = Preferences::exportGroup();
    preferences.frameRate->set(12);
    preferences.speedMultiplier->set(3);
    preferences.repeatCount->set(5);
    preferences.repeatPause->set(0.25);
    preferences.palette->set(Palette { 64, Palette::Mode::local });

    auto const source = SourceInfo::make(2.45, 17.5, 1, studio::Size(640, 360, 2.0));
    auto const local = Palette { 32, Palette::Mode::local };
    auto const fit = Resize { Resize::Mode::fit, std::nullopt, std::nullopt, 320.0, std::nullopt };
    struct Row {
        std::string name;
        std::optional<SourceInfo> sourceInfo;
        std::optional<double> frameRate;
        std::optional<double> speedMultiplier;
        std::optional<Export> configuration;
        double expectedFrameRate;
        double expectedSpeedMultiplier;
        double expectedRepeatCount;
        double expectedRepeatPause;
        Palette expectedPalette;
        std::optional<Resize> expectedResize;
        Dither expectedDither;
    };
    const std::vector<Row> rows {
        { "no configuration", source, 30, 2, std::nullopt, 30, 2, infinity, 1.0, Palette {}, std::nullopt, Dither {} },
        { "no composition", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 17.5, 1.0, infinity, 1.0, Palette {}, std::nullopt, Dither {} },
        { "a size without GIF settings", source, 10, 1, Export { fit, std::nullopt }, 10, 1, infinity, 1.0, Palette {}, fit, Dither {} },
        { "repeat forever", source, 10, 1, Export { std::nullopt, gif(-1, 0, local, media::Dither::sierraLite, 5) }, 10, 1, infinity, 0, local,
            std::nullopt, Dither { media::Dither::sierraLite, 5 } },
        { "play once", source, 10, 1, Export { fit, gif(0, 2.5, Palette {}, std::nullopt, 3) }, 10, 1, 0, 2.5, Palette {}, fit,
            Dither { std::nullopt, 3 } },
        { "seven repeats", source, 10, 1, Export { std::nullopt, gif(7, 1, Palette {}, media::Dither::bayer, 2) }, 10, 1, 7, 1, Palette {},
            std::nullopt, Dither { media::Dither::bayer, 2 } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto model = Model::make(row.sourceInfo, row.frameRate, row.speedMultiplier, row.configuration);
        EXPECT_EQ(model->sourceInfo, row.sourceInfo);
        EXPECT_EQ(model->frameRate->get(), row.expectedFrameRate);
        EXPECT_EQ(model->speedMultiplier->get(), row.expectedSpeedMultiplier);
        EXPECT_EQ(model->repeatCount->get(), row.expectedRepeatCount);
        EXPECT_EQ(model->repeatPause->get(), row.expectedRepeatPause);
        EXPECT_EQ(model->palette->get(), row.expectedPalette);
        EXPECT_EQ(model->resize->get(), row.expectedResize);
        EXPECT_EQ(model->dither->get(), std::optional(row.expectedDither));
        // The declared defaults, whatever the user prefers.
        EXPECT_EQ(model->frameRate->defaultValue(), 17.5);
        EXPECT_EQ(model->speedMultiplier->defaultValue(), 1.0);
        EXPECT_EQ(model->repeatCount->defaultValue(), infinity);
        EXPECT_EQ(model->repeatPause->defaultValue(), 1.0);
        EXPECT_EQ(model->palette->defaultValue(), Palette::defaultInstance());
        // Nothing stored reads as the default; what the document has is stored.
        EXPECT_EQ(model->frameRate->unwrapped(), row.frameRate);
        EXPECT_EQ(model->repeatPause->unwrapped().has_value(), row.configuration && row.configuration->gif);
    }
}

TEST_F(DocumentPreferenceViewModelTest, TheGIFSettingsAreTheModelsAsTheyStand)
{
    // An untouched model of a document without configuration.
    auto model = Model::make(std::nullopt, 30, 2, std::nullopt);
    auto const untouched = makeGIFConfiguration(*model);
    EXPECT_EQ(untouched.speedMultiplier, 1.0);
    EXPECT_EQ(untouched.repeatCount, -1);
    EXPECT_EQ(untouched.repeatPause, 1.0);
    EXPECT_EQ(untouched.palette, Palette::defaultInstance());
    EXPECT_EQ(untouched.dither, std::nullopt);
    EXPECT_EQ(untouched.bayerScale, 3);

    // Repeat counts on their way back into the GIF's integer.
    struct Repeat {
        double shown;
        std::int64_t stored;
    };
    for (auto [shown, stored] : std::vector<Repeat> { { infinity, -1 }, { 0, 0 }, { 2.9, 2 }, { 7, 7 }, { 1e300, std::numeric_limits<std::int64_t>::max() },
             { std::nan(""), -1 }, { -infinity, -1 } }) {
        model->repeatCount->set(shown);
        EXPECT_EQ(makeGIFConfiguration(*model).repeatCount, stored) << shown;
    }
    // A stored count goes through the model and back unchanged.
    for (std::int64_t count : { -1, 0, 3 }) {
        auto const document = Export { std::nullopt, gif(count, 1, Palette {}, std::nullopt, 3) };
        EXPECT_EQ(makeGIFConfiguration(*Model::make(std::nullopt, std::nullopt, std::nullopt, document)).repeatCount, count) << count;
    }

    model->repeatPause->set(0.5);
    model->palette->set(Palette { 16, Palette::Mode::local });
    model->dither->set(Dither { media::Dither::bayer, 5 });
    model->speedMultiplier->set(4);
    auto const edited = makeGIFConfiguration(*model);
    EXPECT_EQ(edited.speedMultiplier, 1.0) << "the speed goes into the composition";
    EXPECT_EQ(edited.repeatPause, 0.5);
    EXPECT_EQ(edited.palette, (Palette { 16, Palette::Mode::local }));
    EXPECT_EQ(edited.dither, media::Dither::bayer);
    EXPECT_EQ(edited.bayerScale, 5);
    model->dither->set(std::nullopt);
    EXPECT_EQ(makeGIFConfiguration(*model).dither, std::nullopt);
    EXPECT_EQ(makeGIFConfiguration(*model).bayerScale, 3);
}

TEST_F(DocumentPreferenceViewModelTest, RestoreWritesTheCurrentPreferencesInOrder)
{
    auto const& preferences = Preferences::exportGroup();
    preferences.frameRate->set(12);
    preferences.sizeMode->set(Resize::Mode::fit);
    preferences.sizeWidth->set(320.0);
    defaults->set("Export.GIF.Dither", platform::foundation::PropertyList("none"));

    auto const stored = Export { Resize { Resize::Mode::scale, std::nullopt, 0.5, std::nullopt, std::nullopt },
        gif(3, 2, Palette { 8, Palette::Mode::local }, media::Dither::heckbert, 1) };
    auto model = Model::make(std::nullopt, 30, 2, stored);
    std::vector<std::string> seen;
    std::vector<std::shared_ptr<sturdel::Disposable>> observations;
    auto watch = [&](auto value, std::string name) { observations.push_back(value->observe([&seen, name](const auto&) { seen.push_back(name); })); };
    watch(model->frameRate, "frameRate");
    watch(model->speedMultiplier, "speedMultiplier");
    watch(model->repeatCount, "repeatCount");
    watch(model->repeatPause, "repeatPause");
    watch(model->resize, "resize");
    watch(model->palette, "palette");
    watch(model->dither, "dither");

    model->restore();

    EXPECT_EQ(seen, (std::vector<std::string> { "frameRate", "speedMultiplier", "repeatCount", "repeatPause", "resize", "palette", "dither" }));
    // Written, not cleared: each holds the preference explicitly.
    EXPECT_EQ(model->frameRate->unwrapped(), 12);
    EXPECT_EQ(model->speedMultiplier->unwrapped(), 1.0);
    EXPECT_EQ(model->repeatCount->unwrapped(), infinity);
    EXPECT_EQ(model->repeatPause->unwrapped(), 1.0);
    EXPECT_EQ(model->palette->unwrapped(), Palette::defaultInstance());
    EXPECT_EQ(model->resize->get(), (Resize { Resize::Mode::fit, std::nullopt, std::nullopt, 320.0, std::nullopt }));
    EXPECT_EQ(model->dither->get(), (Dither { std::nullopt, 3 }));

    // The model keeps its copy; a cleared value reads the declared default.
    preferences.frameRate->set(24);
    EXPECT_EQ(model->frameRate->get(), 12);
    model->frameRate->clear();
    EXPECT_EQ(model->frameRate->get(), 17.5);

    // Without any size key the model's size goes too.
    preferences.size->set(std::nullopt);
    model->restore();
    EXPECT_EQ(model->resize->get(), std::nullopt);
    EXPECT_EQ(model->frameRate->get(), 24);
}

}}
}
