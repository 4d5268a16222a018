#include "Persist/Document/Package.hpp"
#include "Persist/Document/PackageTestSupport.hpp"
#include "Persist/PersistTestSupport.hpp"
#include "Platform/Foundation/PropertyListDecoder.hpp"
#include "Platform/Foundation/PropertyListEncoder.hpp"
#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Studio/Media/Image.hpp"
#include "Studio/Media/QuickTime.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/Storyline.hpp"
#include "Studio/Studio/Track.hpp"
#include "Support/AllocationCount.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <set>
#include <sys/stat.h>

namespace { namespace TAVRO_TEST_FILE {

using namespace persist::document;
using packagetest::contents;
namespace fs = std::filesystem;

ino_t inode(const fs::path& path)
{
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_ino;
}

std::set<std::string> names(const fs::path& folder)
{
    std::set<std::string> found;
    for (auto& entry : fs::directory_iterator(folder))
        found.insert(entry.path().filename().string());
    return found;
}

class PackageTest : public persisttest::HomeTest {
protected:
    fs::path root() const { return home.path(); }

    // A copy of a fixture movie at `path`.
    std::shared_ptr<studio::QuickTime> movieAt(const fs::path& path, const fs::path& fixture)
    {
        fs::create_directories(path.parent_path());
        fs::copy_file(fixture, path, fs::copy_options::overwrite_existing);
        return studio::QuickTime::make(path);
    }

    static std::shared_ptr<PackageFileWrapper> save(const std::shared_ptr<studio::Composition>& composition, const fs::path& url,
        std::optional<PackageFileWrapper::AudiovisualFileWrappers> previous = std::nullopt)
    {
        auto wrapper = PackageFileWrapper::make(std::nullopt, std::move(previous));
        wrapper->wrap(*composition);
        wrapper->wrap(Configuration {});
        wrapper->write(url, url);
        return wrapper;
    }

    CompositionModel modelAt(const fs::path& package)
    {
        return propertyListDecoder().decode<CompositionModel>(contents(package / "Composition.plist"));
    }

    template<typename Error>
    static std::function<void()> expecting(std::function<void()> body, std::function<bool(const Error&)> check)
    {
        return [=] {
            try {
                body();
                ADD_FAILURE() << "no error";
            } catch (const Error& error) {
                EXPECT_TRUE(check(error)) << error.description();
            }
        };
    }
};

TEST_F(PackageTest, SaveStoresOneMoviePerDistinctSourceAndOpenRebuildsTheTracks)
{
    auto red = packagetest::smallMovie("red"), blue = packagetest::smallMovie("blue");
    auto first = movieAt(root() / "a" / "clip.mov", red);
    fs::create_hard_link(root() / "a" / "clip.mov", root() / "a" / "linked.mov");
    auto linked = studio::QuickTime::make(root() / "a" / "linked.mov");
    auto other = movieAt(root() / "b" / "clip.mov", blue);

    auto one = studio::Track::make(first), two = studio::Track::make(first), three = studio::Track::make(linked), four = studio::Track::make(other);
    two->container()->setTrim({ 0.2, 0.1 });
    two->transform().setTime({ 2.0 });
    auto image = three->transform().image();
    image.crop = petrin::Rect::make(4, 2, 32, 24);
    image.rotate = 0.5;
    image.scale = { 2, 2 };
    image.translate = { 3, 4 };
    three->transform().setImage(image);
    auto composition = studio::Composition::make(studio::Size(640, 480, 2.0), 30.0);
    for (auto& track : { one, two, three, four })
        composition->add(track);
    composition->setOffset(5.0, four);
    auto storyline = composition->storyline({ one, two });
    composition->setMainStoryline(storyline);
    auto offsets = composition->offsets();

    auto package = root() / "Item.tavro";
    auto written = save(composition, package);
    EXPECT_EQ(names(package), (std::set<std::string> { "Library", "Composition.plist", "Configuration.plist" }));
    EXPECT_EQ(names(package / "Library"), (std::set<std::string> { "clip.mov", "clip 2.mov" }));
    auto model = modelAt(package);
    ASSERT_EQ(model.audiovisuals.size(), 2u);
    EXPECT_EQ(model.audiovisuals[1].filename, "clip 2.mov");
    ASSERT_EQ(model.tracks.size(), 4u);
    EXPECT_EQ(model.tracks[0].audiovisual, 0);
    EXPECT_EQ(model.tracks[1].audiovisual, 0);
    EXPECT_EQ(model.tracks[2].audiovisual, 0);
    EXPECT_EQ(model.tracks[3].audiovisual, 1);
    EXPECT_EQ(model.mainStoryline, 0);
    EXPECT_EQ(written->audiovisualFileWrappers().size(), 2u);
    EXPECT_EQ(written->url(), package);

    auto opened = PackageFileWrapper::make(package);
    auto rebuilt = opened->composition();
    auto tracks = rebuilt->tracks();
    ASSERT_EQ(tracks.size(), 4u);
    auto originals = composition->tracks();
    for (std::size_t index = 0; index < tracks.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(tracks[index]->container()->trim(), originals[index]->container()->trim());
        EXPECT_EQ(tracks[index]->transform().time().scale, originals[index]->transform().time().scale);
        EXPECT_EQ(tracks[index]->transform().image().crop, originals[index]->transform().image().crop);
        EXPECT_EQ(tracks[index]->transform().image().rotate, 0);
        EXPECT_EQ(tracks[index]->transform().image().scale, petrin::Size(1, 1));
        EXPECT_EQ(rebuilt->offsets().at(tracks[index]), offsets.at(originals[index]));
    }
    EXPECT_EQ(tracks[0]->container()->audiovisual(), tracks[1]->container()->audiovisual());
    EXPECT_EQ(std::dynamic_pointer_cast<studio::QuickTime>(tracks[3]->container()->audiovisual())->url(), package / "Library" / "clip 2.mov");
    EXPECT_EQ(rebuilt->size(), studio::Size(640, 480, 2.0));
    EXPECT_EQ(rebuilt->frameRate(), 30.0);
    ASSERT_EQ(rebuilt->storylines().size(), 1u);
    EXPECT_EQ(rebuilt->mainStoryline(), rebuilt->storylines()[0]);
    EXPECT_EQ(opened->audiovisualFileWrappers().size(), 2u);
    EXPECT_EQ(opened->configuration(), Configuration {});
}

TEST_F(PackageTest, ResaveLinksEveryKeptMovieAndDropsUnusedOnes)
{
    auto package = root() / "Item.tavro";
    auto composition = studio::Composition::make();
    auto red = studio::Track::make(movieAt(root() / "in" / "red.mov", packagetest::smallMovie("red")));
    auto blue = studio::Track::make(movieAt(root() / "in" / "blue.mov", packagetest::smallMovie("blue")));
    composition->add(red);
    composition->add(blue);
    save(composition, package);

    auto opened = PackageFileWrapper::make(package);
    auto reopened = opened->composition();
    auto redInode = inode(package / "Library" / "red.mov"), blueInode = inode(package / "Library" / "blue.mov");
    auto tracks = reopened->tracks();
    tracks[0]->container()->setTrim({ 0.1, 0 });
    save(reopened, package, opened->audiovisualFileWrappers());
    EXPECT_EQ(inode(package / "Library" / "red.mov"), redInode);
    EXPECT_EQ(inode(package / "Library" / "blue.mov"), blueInode);
    EXPECT_EQ(modelAt(package).tracks[0].trim, (studio::Trim { 0.1, 0 }));

    reopened->remove(tracks[1]);
    save(reopened, package, opened->audiovisualFileWrappers());
    EXPECT_EQ(names(package / "Library"), std::set<std::string> { "red.mov" });
    EXPECT_EQ(inode(package / "Library" / "red.mov"), redInode);
}

TEST_F(PackageTest, ContentsMatchOnlyOnEqualBytesAndStreamInSmallChunks)
{
    std::vector<std::uint8_t> bytes(16 << 20, 0x5a);
    packagetest::put(root() / "one", bytes);
    packagetest::put(root() / "same", bytes);
    bytes.back() = 0x5b;
    packagetest::put(root() / "last", bytes);
    bytes.resize(bytes.size() - 1);
    packagetest::put(root() / "shorter", bytes);
    bytes.clear();
    bytes.shrink_to_fit();
    auto one = platform::foundation::FileWrapper::make(root() / "one");
    auto same = platform::foundation::FileWrapper::make(root() / "same");
    auto last = platform::foundation::FileWrapper::make(root() / "last");
    auto shorter = platform::foundation::FileWrapper::make(root() / "shorter");

    support::AllocationCount count;
    bool lastMatches = matchesContents(*one, *last);
    std::size_t const allocated = count.bytes();
    EXPECT_FALSE(lastMatches);
    EXPECT_LT(allocated, std::size_t(4) << 20);
    EXPECT_TRUE(matchesContents(*one, *same));
    EXPECT_FALSE(matchesContents(*one, *shorter));
    EXPECT_TRUE(matchesContents(*one, *one));
    EXPECT_FALSE(matchesContents(*one, *platform::foundation::FileWrapper::makeDirectory()));

    // Two sources whose movies hold the same bytes store one media file.
    auto red = packagetest::smallMovie("red");
    auto composition = studio::Composition::make();
    composition->add(studio::Track::make(movieAt(root() / "x" / "first.mov", red)));
    composition->add(studio::Track::make(movieAt(root() / "y" / "second.mov", red)));
    auto package = root() / "Item.tavro";
    save(composition, package);
    EXPECT_EQ(names(package / "Library"), std::set<std::string> { "first.mov" });
    EXPECT_EQ(modelAt(package).tracks[1].audiovisual, 0);
}

TEST_F(PackageTest, OpenFailsAtTheFirstCheckThatDoesNotHold)
{
    auto good = root() / "Good.tavro";
    auto composition = studio::Composition::make();
    composition->add(studio::Track::make(movieAt(root() / "in" / "red.mov", packagetest::smallMovie("red"))));
    composition->add(studio::Track::make(movieAt(root() / "in" / "blue.mov", packagetest::smallMovie("blue"))));
    save(composition, good);
    auto goodModel = modelAt(good);

    // A copy of the good package, changed by `change`.
    int number = 0;
    auto variant = [&](const std::function<void(const fs::path&, CompositionModel&)>& change) {
        auto package = root() / ("Variant " + std::to_string(++number) + ".tavro");
        fs::copy(good, package, fs::copy_options::recursive);
        auto model = goodModel;
        change(package, model);
        if (fs::exists(package / "Composition.plist"))
            packagetest::put(package / "Composition.plist", propertyListEncoder().encode(model));
        return package;
    };
    auto readError = [](ReadError::Kind kind, std::optional<File> file = std::nullopt) {
        return std::function<bool(const ReadError&)>([=](const ReadError& error) { return error == ReadError(kind, file); });
    };
    auto mediaError = [](AudiovisualFileWrapper::Error::Kind kind) {
        return std::function<bool(const AudiovisualFileWrapper::Error&)>([=](const AudiovisualFileWrapper::Error& error) { return error.kind == kind; });
    };
    auto opening = [](const fs::path& package) { return [package] { PackageFileWrapper::make(package)->composition(); }; };

    std::vector<std::pair<std::string, std::function<void()>>> cases;
    cases.emplace_back("no url", expecting<ReadError>([] { PackageFileWrapper::make(std::nullopt)->composition(); }, readError(ReadError::Kind::missingDocumentURL)));
    cases.emplace_back("no Library", expecting<ReadError>(opening(variant([](auto& package, auto&) {
        fs::remove_all(package / "Library");
        fs::remove(package / "Composition.plist");
    })),
                                         readError(ReadError::Kind::missingFile, File::library)));
    cases.emplace_back("no Composition.plist", expecting<ReadError>(opening(variant([](auto& package, auto&) { fs::remove(package / "Composition.plist"); })), readError(ReadError::Kind::missingFile, File::composition)));
    cases.emplace_back("track index 5", expecting<ReadError>(opening(variant([](auto&, auto& model) { model.tracks[1].audiovisual = 5; })), readError(ReadError::Kind::invalidTrackAudiovisualIndex)));
    cases.emplace_back("storyline index -1", expecting<ReadError>(opening(variant([](auto&, auto& model) { model.storylines.push_back({ { 0, -1 } }); })), readError(ReadError::Kind::invalidStorylineTrackIndex)));
    cases.emplace_back("missing on disk", expecting<AudiovisualFileWrapper::Error>(opening(variant([](auto& package, auto&) { fs::remove(package / "Library" / "blue.mov"); })), mediaError(AudiovisualFileWrapper::Error::Kind::missingAudiovisualFile)));
    cases.emplace_back("not in the wrapper", expecting<AudiovisualFileWrapper::Error>([&] {
        auto package = variant([](auto&, auto&) { });
        auto wrapper = PackageFileWrapper::make(package);
        wrapper->fileWrapper("Library")->removeFileWrapper("blue.mov");
        wrapper->composition();
    },
                                                 mediaError(AudiovisualFileWrapper::Error::Kind::missingFileWrapper)));
    for (auto name : { "../Good.tavro/Library/red.mov", "/etc/passwd", "..", "" })
        cases.emplace_back(std::string("file name ") + name, expecting<AudiovisualFileWrapper::Error>(opening(variant([name](auto&, auto& model) { model.audiovisuals[0].filename = name; })), mediaError(AudiovisualFileWrapper::Error::Kind::missingFileWrapper)));
    for (auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        run();
    }
}

TEST_F(PackageTest, TimesNoTimelineHoldsMakeTheDocumentDamagedAndLeaveItsFileAlone)
{
    auto good = root() / "Good.tavro";
    auto composition = studio::Composition::make();
    composition->add(studio::Track::make(movieAt(root() / "in" / "red.mov", packagetest::smallMovie("red"))));
    save(composition, good);
    const auto goodModel = modelAt(good);

    using Change = std::function<void(TrackModel&, double)>;
    const std::vector<std::pair<std::string, Change>> fields {
        { "offset", [](TrackModel& track, double value) { track.offset = value; } },
        { "trim start", [](TrackModel& track, double value) { track.trim.start = value; } },
        { "trim end", [](TrackModel& track, double value) { track.trim.end = value; } },
        { "time scale", [](TrackModel& track, double value) { track.timeScale = value; } },
    };
    const double values[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), 1e300 };
    std::vector<std::pair<std::string, CompositionModel>> cases;
    for (const auto& [field, change] : fields) {
        for (double value : values) {
            auto model = goodModel;
            change(model.tracks[0], value);
            cases.emplace_back(field + " " + std::to_string(value), std::move(model));
        }
    }
    // A trim that leaves none of the one-second movie.
    auto emptied = goodModel;
    emptied.tracks[0].trim = { 0.6, 0.5 };
    cases.emplace_back("trim beyond the movie", std::move(emptied));

    int number = 0;
    for (const auto& [name, model] : cases) {
        SCOPED_TRACE(name);
        auto package = root() / ("Damaged " + std::to_string(++number) + ".tavro");
        fs::copy(good, package, fs::copy_options::recursive);
        packagetest::put(package / "Composition.plist", propertyListEncoder().encode(model));
        const auto before = contents(package / "Composition.plist");
        // The property-list reader keeps the value as the file has it.
        const auto read = modelAt(package).tracks[0];
        EXPECT_FALSE(read == goodModel.tracks[0]);
        try {
            PackageFileWrapper::make(package)->composition();
            ADD_FAILURE() << "opened";
        } catch (const ReadError& error) {
            EXPECT_EQ(error, ReadError::cannotDecodeFile(File::composition)) << error.description();
        }
        EXPECT_EQ(contents(package / "Composition.plist"), before);
    }
}

TEST_F(PackageTest, AStillImageSourceFailsTheSaveAndKeepsThePreviousMedia)
{
    auto composition = studio::Composition::make();
    composition->add(studio::Track::make(movieAt(root() / "in" / "red.mov", packagetest::smallMovie("red"))));
    auto package = root() / "Item.tavro";
    auto previous = save(composition, package)->audiovisualFileWrappers();

    auto still = studio::Image::make(platform::graphics::CIImage::withImage(platform::graphics::Image::makeTransparent(8, 8, nullptr)), 1.0);
    composition->add(studio::Track::make(still));
    auto wrapper = PackageFileWrapper::make(std::nullopt, previous);
    EXPECT_THROW(wrapper->wrap(*composition), WriteError);
    ASSERT_EQ(wrapper->audiovisualFileWrappers().size(), 1u);
    EXPECT_EQ(wrapper->audiovisualFileWrappers()[0].fileWrapper, previous[0].fileWrapper);
}

TEST_F(PackageTest, AnEmptyCompositionRoundTripsWithAnEmptyLibrary)
{
    auto package = root() / "Empty.tavro";
    save(studio::Composition::make(studio::Size(320, 200, 1.0), 12.0), package);
    EXPECT_TRUE(fs::is_empty(package / "Library"));
    auto model = modelAt(package);
    EXPECT_TRUE(model.audiovisuals.empty() && model.tracks.empty() && model.storylines.empty());
    EXPECT_FALSE(model.mainStoryline);
    auto rebuilt = PackageFileWrapper::make(package)->composition();
    EXPECT_TRUE(rebuilt->tracks().empty());
    EXPECT_EQ(rebuilt->size(), studio::Size(320, 200, 1.0));
    EXPECT_EQ(rebuilt->frameRate(), 12.0);
}

TEST_F(PackageTest, AMainStorylineIndexOutsideTheStorylinesOpensWithoutOne)
{
    auto package = root() / "Item.tavro";
    auto composition = studio::Composition::make();
    auto track = studio::Track::make(movieAt(root() / "in" / "red.mov", packagetest::smallMovie("red")));
    composition->add(track);
    composition->storyline({ track });
    save(composition, package);
    auto model = modelAt(package);
    model.mainStoryline = 3;
    packagetest::put(package / "Composition.plist", propertyListEncoder().encode(model));

    auto rebuilt = PackageFileWrapper::make(package)->composition();
    EXPECT_EQ(rebuilt->storylines().size(), 1u);
    EXPECT_FALSE(rebuilt->mainStoryline());
    EXPECT_EQ(writer->containing("Main storyline index 3").size(), 1u);
}

TEST_F(PackageTest, AnUnreadableConfigurationIsNone)
{
    auto package = root() / "Item.tavro";
    auto wrapper = PackageFileWrapper::make(std::nullopt);
    wrapper->wrap(*studio::Composition::make());
    Configuration configuration;
    configuration.view = Configuration::View { 40.0, 1.5 };
    wrapper->wrap(configuration);
    wrapper->write(package, std::nullopt);
    EXPECT_EQ(PackageFileWrapper::make(package)->configuration(), configuration);
    fs::remove(package / "Configuration.plist");
    EXPECT_EQ(PackageFileWrapper::make(package)->configuration(), std::nullopt);
}

}}
