#include "Persist/Document/CompositionModel.hpp"
#include "Persist/Document/SpeedMultiplier.hpp"
#include "Persist/PersistTestSupport.hpp"
#include "Platform/Foundation/PropertyListDecoder.hpp"
#include "Platform/Foundation/PropertyListEncoder.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"
#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/ImageDestination.hpp"
#include "Studio/Media/Image.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Storyline.hpp"
#include "Studio/Studio/Track.hpp"

#include "Support/Process.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace { namespace TAVRO_TEST_FILE {

using namespace persist::document;
using platform::foundation::DecodingError;
using platform::foundation::PropertyList;
using platform::foundation::PropertyListDecoder;
using platform::foundation::PropertyListEncoder;
using platform::foundation::PropertyListSerialization;
using Dictionary = PropertyList::Dictionary;

std::shared_ptr<studio::Image> still(double duration)
{
    return studio::Image::make(platform::graphics::CIImage::withImage(platform::graphics::Image::makeTransparent(32, 24, nullptr)), duration);
}

bool plistlibAgrees(const std::vector<std::uint8_t>& bytes, const std::string& checks)
{
    support::TemporaryDirectory folder;
    auto file = folder.file("Composition.plist");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    auto script = folder.file("check.py");
    std::ofstream(script) << "import plistlib, sys\np = plistlib.load(open(sys.argv[1], 'rb'))\n" << checks << "\n";
    return support::run({ "python3", script, file }) == 0;
}

class CompositionModelTest : public persisttest::HomeTest { };

TEST_F(CompositionModelTest, ModelOfACompositionIsWrittenWithItsKeysInOrderAndReadBack)
{
    auto first = still(2), second = still(3);
    auto plain = studio::Track::make(first), cropped = studio::Track::make(first), other = studio::Track::make(second);
    auto image = cropped->transform().image();
    image.crop = petrin::Rect::make(1, 2, 16, 12);
    cropped->transform().setImage(image);
    auto composition = studio::Composition::make(studio::Size(640, 480, 2.0), 30.0, studio::Composition::Tracks { plain, cropped, other });
    composition->storyline({ plain, cropped });
    auto two = composition->storyline({ other });
    composition->setMainStoryline(two);
    ASSERT_EQ(composition->storylines().size(), 2u);

    CompositionModel model { composition->size(), composition->frameRate(),
        { AudiovisualModel::make(*first, "first.png"), AudiovisualModel::make(*second, "second.png") },
        { TrackModel::make(plain, 0), TrackModel::make(cropped, 0), TrackModel::make(other, 1) },
        { StorylineModel::make(*composition->storylines()[0]), StorylineModel::make(*composition->storylines()[1]) }, 1 };
    EXPECT_EQ(model.audiovisuals[1].type, AudiovisualType::image);
    EXPECT_EQ(model.audiovisuals[1].duration, 3);
    EXPECT_EQ(model.tracks[1].imageCrop, petrin::Rect::make(1, 2, 16, 12));

    auto bytes = PropertyListEncoder().encode(model);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "bplist00");
    EXPECT_TRUE(plistlibAgrees(bytes,
        "assert list(p) == ['version', 'size', 'frameRate', 'audiovisuals', 'tracks', 'storylines', 'mainStoryline'], p\n"
        "assert p['version'] == '1.0.2' and p['mainStoryline'] == 1, p\n"
        "assert list(p['size']) == ['width', 'height', 'pixelDensity'], p\n"
        "assert [list(a) for a in p['audiovisuals']] == [['filename', 'duration', 'type']] * 2, p\n"
        "assert [list(t) for t in p['tracks']] == [['audiovisual', 'offset', 'trim', 'timeScale']] * 1 "
        "+ [['audiovisual', 'offset', 'trim', 'timeScale', 'imageCrop']] + [['audiovisual', 'offset', 'trim', 'timeScale']], p\n"
        "assert p['tracks'][1]['imageCrop'] == [[1.0, 2.0], [16.0, 12.0]], p\n"
        "assert list(p['tracks'][0]['trim']) == ['start', 'end'], p\n"
        "assert [s['tracks'] for s in p['storylines']] == [[0, 1], [2]], p"));
    EXPECT_EQ(PropertyListDecoder().decode<CompositionModel>(bytes), model);

    auto xml = PropertyListSerialization::xmlText(PropertyListSerialization::fromData(bytes));
    EXPECT_EQ(PropertyListDecoder().decode<CompositionModel>(std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size())), model);
}

TEST_F(CompositionModelTest, EmptyCompositionAndNoMainStoryline)
{
    CompositionModel empty { studio::Size(320, 240, 1.0), 24.0, {}, {}, {}, std::nullopt };
    auto bytes = PropertyListEncoder().encode(empty);
    EXPECT_TRUE(plistlibAgrees(bytes, "assert p['audiovisuals'] == [] and p['tracks'] == [] and p['storylines'] == [], p\n"
                                      "assert p['mainStoryline'] == '$null', p"));
    EXPECT_EQ(PropertyListDecoder().decode<CompositionModel>(bytes), empty);
}

TEST_F(CompositionModelTest, ReadingTable)
{
    auto base = *PropertyListEncoder().encodeToValue(CompositionModel { studio::Size(320, 240, 1.0), 24.0,
        { AudiovisualModel { "a.mov", 2.0, AudiovisualType::quickTime } }, { TrackModel { 0, 0.5, studio::Trim { 0, 0 }, 1.0, std::nullopt } },
        { StorylineModel { { 0 } } }, 0 }).dictionary();
    auto changed = [&](std::function<void(Dictionary&)> change) {
        auto copy = base;
        change(copy);
        return copy;
    };
    auto changedTrack = [&](std::function<void(Dictionary&)> change) {
        return changed([&](Dictionary& file) {
            auto track = *(*file.find("tracks")->array())[0].dictionary();
            change(track);
            file.set("tracks", PropertyList::Array { track });
        });
    };
    auto changedSource = [&](std::function<void(Dictionary&)> change) {
        return changed([&](Dictionary& file) {
            auto source = *(*file.find("audiovisuals")->array())[0].dictionary();
            change(source);
            file.set("audiovisuals", PropertyList::Array { source });
        });
    };
    struct Case {
        const char* name;
        Dictionary stored;
        std::optional<DecodingError::Kind> failure;
        std::function<void(const CompositionModel&)> check;
    };
    const Case cases[] = {
        { "no mainStoryline", changed([](auto& f) { f.erase("mainStoryline"); }), DecodingError::Kind::keyNotFound, {} },
        { "type movie", changedSource([](auto& s) { s.set("type", "movie"); }), DecodingError::Kind::dataCorrupted, {} },
        { "no type", changedSource([](auto& s) { s.erase("type"); }), std::nullopt,
            [](const CompositionModel& m) { EXPECT_EQ(m.audiovisuals[0].type, std::nullopt); } },
        { "frame rate as integer 24", changed([](auto& f) { f.set("frameRate", 24); }), std::nullopt,
            [](const CompositionModel& m) { EXPECT_EQ(m.frameRate, 24.0); } },
        { "audiovisual 1.5", changedTrack([](auto& t) { t.set("audiovisual", 1.5); }), DecodingError::Kind::dataCorrupted, {} },
        { "audiovisual as text", changedTrack([](auto& t) { t.set("audiovisual", "0"); }), DecodingError::Kind::typeMismatch, {} },
        { "crop without imageCrop", changedTrack([](auto& t) { t.set("crop", PropertyList::Array { PropertyList::Array { 0, 0 }, PropertyList::Array { 9, 9 } }); }),
            std::nullopt, [](const CompositionModel& m) { EXPECT_EQ(m.tracks[0].imageCrop, std::nullopt); } },
        { "no version", changed([](auto& f) { f.erase("version"); }), std::nullopt, {} },
        { "no storylines", changed([](auto& f) { f.erase("storylines"); }), DecodingError::Kind::keyNotFound, {} },
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        try {
            auto model = PropertyListDecoder().decodeFromValue<CompositionModel>(PropertyList(row.stored));
            EXPECT_FALSE(row.failure) << "decoded";
            if (row.check)
                row.check(model);
        } catch (const DecodingError& error) {
            ASSERT_TRUE(row.failure) << error.description();
            EXPECT_EQ(error.kind(), *row.failure) << error.description();
        }
    }
}

TEST_F(CompositionModelTest, SpeedMultiplierScalesEveryTrackAndStart)
{
    auto empty = studio::Composition::make();
    EXPECT_EQ(speedMultiplier(*empty), 1.0);
    setSpeedMultiplier(*empty, 3);
    EXPECT_EQ(speedMultiplier(*empty), 1.0);

    auto scaled = [](double scale) {
        auto track = studio::Track::make(still(4));
        auto time = track->transform().time();
        time.scale = scale;
        track->transform().setTime(time);
        return track;
    };
    auto first = scaled(0.5), second = scaled(0.25);
    auto composition = studio::Composition::make(std::nullopt, std::nullopt, studio::Composition::Tracks { first });
    EXPECT_EQ(speedMultiplier(*composition), 2.0);
    composition->add(second, nullptr, std::nullopt, 8.0);
    EXPECT_EQ(speedMultiplier(*composition), 2.0);
    auto firstStart = composition->offset(first), secondStart = composition->offset(second);
    setSpeedMultiplier(*composition, 4);
    EXPECT_EQ(first->transform().time().scale, 0.25);
    EXPECT_EQ(second->transform().time().scale, 0.125);
    EXPECT_EQ(composition->offset(first), firstStart / 2);
    EXPECT_EQ(composition->offset(second), secondStart / 2);

    auto single = scaled(1.0);
    auto alone = studio::Composition::make(std::nullopt, std::nullopt, studio::Composition::Tracks {});
    alone->add(single, nullptr, std::nullopt, 10.0);
    ASSERT_EQ(alone->offset(single), 10.0);
    setSpeedMultiplier(*alone, 2);
    setSpeedMultiplier(*alone, 2);
    EXPECT_EQ(alone->offset(single), 5.0);
    EXPECT_EQ(single->transform().time().scale, 0.5);

    for (double refused : { 0.0, -1.0, std::numeric_limits<double>::infinity() }) {
        writer->lines.clear();
        setSpeedMultiplier(*alone, refused);
        EXPECT_EQ(single->transform().time().scale, 0.5);
        EXPECT_EQ(alone->offset(single), 5.0);
        EXPECT_EQ(writer->containing("Ignoring speed multiplier").size(), 1u);
    }
}

TEST_F(CompositionModelTest, EntriesBecomeFrameSourcesAgain)
{
    support::TemporaryDirectory folder;
    auto picture = folder.file("still.tiff");
    auto tiff = platform::graphics::ImageDestination::tiffData(*platform::graphics::Image::makeTransparent(8, 6, nullptr));
    ASSERT_TRUE(tiff);
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(tiff->data()), std::streamsize(tiff->size()));
    auto junk = folder.file("junk.png");
    std::ofstream(junk) << "not a picture";

    auto image = audiovisual(AudiovisualType::image, AudiovisualModel { "still.tiff", 2.5, AudiovisualType::image }, picture);
    ASSERT_TRUE(image);
    EXPECT_EQ(audiovisualType(*image), AudiovisualType::image);
    EXPECT_EQ(image->duration(), 2.5);
    EXPECT_EQ(audiovisual(AudiovisualType::image, AudiovisualModel { "junk.png", 1, AudiovisualType::image }, junk), nullptr);

    // A movie source is made without looking at the file.
    auto movie = audiovisual(AudiovisualType::quickTime, AudiovisualModel { "gone.mov", 1, AudiovisualType::quickTime }, folder.file("gone.mov"));
    ASSERT_TRUE(movie);
    EXPECT_EQ(audiovisualType(*movie), AudiovisualType::quickTime);
}

}}
