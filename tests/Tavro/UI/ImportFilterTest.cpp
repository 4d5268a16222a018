#include "Tavro/UI/Component/Component.ImportFilter.hpp"

#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/UI/DraggingDestination.hpp"
#include "Platform/UI/OpenPanel.hpp"
#include "Support/LogCollector.hpp"
#include "Support/Process.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WidgetApplication.hpp"

#include <QDropEvent>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMimeType>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

constexpr const char* unreadableProbe = "TAVRO_TEST_UNREADABLE_IMPORT_FOLDERS";

// One tree for the whole suite, made with the ffmpeg CLI:
//   a.mp4 b.gif sub/c.mp4 deep/inner/c.mp4 .hidden.png notes.png (text) movie.bin (a
//   copy of a.mp4) empty/ link.mp4 (a symbolic link) .h/d.mp4 x.m3u8 (naming a.mp4)
//   truncated.mp4 (the first half of a.mp4)
class ImportFilterTest : public support::WidgetTest {
protected:
    static void SetUpTestSuite()
    {
        tree = new support::TemporaryDirectory;
        fs::path root = tree->path();
        auto const source = std::vector<std::string> { "-f", "lavfi", "-i", "testsrc=size=64x64:rate=10:duration=1" };
        auto make = [&](std::vector<std::string> output) {
            auto arguments = source;
            arguments.insert(arguments.end(), output.begin(), output.end());
            return support::ffmpeg(arguments);
        };
        made = make({ "-c:v", "mpeg4", (root / "a.mp4").string() }) && make({ (root / "b.gif").string() });
        fs::create_directories(root / "sub");
        fs::create_directories(root / "deep" / "inner");
        fs::create_directories(root / "empty");
        fs::create_directories(root / ".h");
        fs::copy_file(root / "a.mp4", root / "sub" / "c.mp4");
        fs::copy_file(root / "a.mp4", root / "deep" / "inner" / "c.mp4");
        fs::copy_file(root / "a.mp4", root / ".h" / "d.mp4");
        fs::copy_file(root / "a.mp4", root / "movie.bin");
        fs::copy_file(root / "b.gif", root / ".hidden.png");
        std::ofstream(root / "notes.png") << "not a picture at all";
        std::ofstream(root / "x.m3u8") << "#EXTM3U\n#EXTINF:1,\na.mp4\n#EXT-X-ENDLIST\n";
        fs::create_symlink(root / "a.mp4", root / "link.mp4");
        auto const size = fs::file_size(root / "a.mp4");
        fs::copy_file(root / "a.mp4", root / "truncated.mp4");
        fs::resize_file(root / "truncated.mp4", size / 2);
    }

    static void TearDownTestSuite()
    {
        delete tree;
        tree = nullptr;
    }

    void SetUp() override
    {
        if (!made)
            GTEST_SKIP() << "The ffmpeg CLI could not make the media files.";
    }

    static fs::path at(const std::string& name) { return fs::path(tree->path()) / name; }

    static Paths importableFilesOf(const fs::path& folder, const std::set<std::string>& names)
    {
        Paths listed;
        for (auto const& entry : fs::directory_iterator(folder)) {
            if (names.contains(entry.path().filename().string()))
                listed.push_back(entry.path());
        }
        return listed;
    }

    support::DefaultLogScope log;
    static inline support::TemporaryDirectory* tree = nullptr;
    static inline bool made = false;
};

TEST_F(ImportFilterTest, EachEntryIsDroppableAndImportableAsItsKindSays)
{
    struct Case {
        const char* name;
        bool droppable;
        bool importable;
    };
    for (auto const& test : {
             Case { "a.mp4", true, true },
             Case { "b.gif", true, true },
             Case { "sub", true, true },
             Case { "deep", false, true },
             Case { "empty", false, true },
             Case { ".hidden.png", false, false },
             Case { ".h", false, false },
             Case { "notes.png", true, true },
             Case { "movie.bin", true, true },
             Case { "link.mp4", false, false },
             Case { "x.m3u8", false, false },
             Case { "truncated.mp4", false, false },
             Case { "", true, true },
         }) {
        EXPECT_EQ(importing::isDroppable(at(test.name)), test.droppable) << test.name;
        EXPECT_EQ(importing::isImportable(at(test.name)), test.importable) << test.name;
    }
    EXPECT_TRUE(log.collector->lines().empty());
    EXPECT_TRUE(importing::isImage(at("notes.png")));
    EXPECT_FALSE(importing::isAsset(at("notes.png")));
    EXPECT_FALSE(importing::isImage(at("movie.bin")));
    EXPECT_TRUE(importing::isAsset(at("movie.bin")));
    EXPECT_FALSE(importing::isAsset(at("x.m3u8")));
    EXPECT_FALSE(importing::isAsset(at("truncated.mp4")));
}

// Overwrites a file with zeros of the same size and puts its modification time back,
// so that only its content tells it changed.
void disguise(const fs::path& file)
{
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(std::size_t(before.st_size), '\0');
    timespec const times[2] = { before.st_atim, before.st_mtim };
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST_F(ImportFilterTest, ADragSessionReusesAnswersForUnchangedFilesOnly)
{
    support::TemporaryDirectory folder;
    fs::path const movie = fs::path(folder.path()) / "m.mp4";
    auto const restore = [&] { fs::copy_file(at("a.mp4"), movie, fs::copy_options::overwrite_existing); };
    restore();
    ASSERT_TRUE(importing::isDroppable(fs::path(folder.path())));
    disguise(movie);
    EXPECT_FALSE(importing::isDroppable(fs::path(folder.path()))) << "outside a session every call looks again";

    restore();
    {
        importing::DragSession session;
        EXPECT_TRUE(importing::isDroppable(fs::path(folder.path())));
        disguise(movie);
        EXPECT_TRUE(importing::isDroppable(fs::path(folder.path()))) << "same path, size and time: the answer is reused";
        EXPECT_EQ(importing::importable({ fs::path(folder.path()) }), Paths { movie });
        {
            // A second view's session shares the answers and does not end the first's.
            importing::DragSession nested;
        }
        EXPECT_TRUE(importing::isDroppable(fs::path(folder.path())));
        struct stat status {};
        ASSERT_EQ(::stat(movie.c_str(), &status), 0);
        timespec const later[2] = { status.st_atim, { status.st_mtim.tv_sec + 1, status.st_mtim.tv_nsec } };
        ASSERT_EQ(::utimensat(AT_FDCWD, movie.c_str(), later, 0), 0);
        EXPECT_FALSE(importing::isDroppable(fs::path(folder.path()))) << "a new modification time is probed again";
        restore();
        EXPECT_TRUE(importing::isDroppable(fs::path(folder.path())));
        disguise(movie);
    }
    EXPECT_FALSE(importing::isDroppable(fs::path(folder.path()))) << "the answers went with the session";
}

TEST_F(ImportFilterTest, AKeptFolderAnswerGoesWithAnyChangeInTheFolder)
{
    support::TemporaryDirectory outer;
    fs::path const folder = fs::path(outer.path()) / "drop";
    fs::create_directories(folder);
    std::ofstream(folder / "notes.txt") << "words";
    importing::DragSession session;
    EXPECT_FALSE(importing::isDroppable(folder));
    fs::copy_file(at("a.mp4"), folder / "new.mp4");
    EXPECT_TRUE(importing::isDroppable(folder)) << "a file was added";
    EXPECT_TRUE(importing::isDroppable(folder));
    fs::remove(folder / "new.mp4");
    EXPECT_FALSE(importing::isDroppable(folder)) << "the file was removed";
    fs::copy_file(at("a.mp4"), outer.path() / fs::path("moved.mp4"));
    fs::rename(outer.path() / fs::path("moved.mp4"), folder / "moved.mp4");
    EXPECT_TRUE(importing::isDroppable(folder)) << "a file was moved in";
    std::ofstream(folder / "moved.mp4", std::ios::trunc) << "no longer a movie";
    EXPECT_FALSE(importing::isDroppable(folder)) << "the movie was overwritten";
    fs::copy_file(at("a.mp4"), folder / "moved.mp4", fs::copy_options::overwrite_existing);
    EXPECT_TRUE(importing::isDroppable(folder));
    // Another folder put in its place: a new inode under the same path.
    fs::rename(folder, outer.path() / fs::path("old"));
    fs::create_directories(folder);
    EXPECT_FALSE(importing::isDroppable(folder)) << "the path names another folder";
    EXPECT_TRUE(importing::isDroppable(outer.path() / fs::path("old")));
}

// Every glob pattern the database holds, made into a file name, and names of other
// shapes: isImage answers as the database does for each.
TEST_F(ImportFilterTest, IsImageAnswersAsTheMimeDatabase)
{
    QMimeDatabase const database;
    std::vector<std::string> names { "a.png", "A.PNG", "x.PnG", "photo.tar.gz", "x.dat", "README", "Makefile", "x.", "x", ".png", "core",
        "x.1", "x.png~", "x.png.bak", "\xc3\xa9t\xc3\xa9.png", "\xc3\x89T\xc3\x89.PNG", "caf\xc3\xa9.dat", "x.anim1", "x.svgz" };
    for (auto const& type : database.allMimeTypes()) {
        for (auto pattern : type.globPatterns()) {
            // One name each pattern matches: a wildcard becomes a letter, a set its first member.
            pattern.replace("*", "file").replace("?", "q");
            while (pattern.contains('[')) {
                auto const open = pattern.indexOf('['), close = pattern.indexOf(']', open);
                if (close < 0)
                    break;
                pattern.replace(open, close - open + 1, pattern.mid(open + 1, 1));
            }
            names.push_back(pattern.toStdString());
        }
    }
    int images = 0;
    for (auto const& name : names) {
        auto const type = database.mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension);
        bool const expected = type.isValid() && type.name().startsWith("image/");
        images += expected;
        EXPECT_EQ(importing::isImage(fs::path("/nowhere") / name), expected) << name << " is " << type.name().toStdString();
    }
    EXPECT_GT(images, 20) << "the database knows few image types";
}

TEST_F(ImportFilterTest, AMissingPathIsAWarningAndNeitherTest)
{
    EXPECT_THROW(importing::isFile(at("missing.mp4")), fs::filesystem_error);
    EXPECT_FALSE(importing::isDroppable(at("missing.mp4")));
    EXPECT_FALSE(importing::isImportable(at("missing.mp4")));
    auto lines = log.collector->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("[WARN] Failed to check isDroppable URL with error: "), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("[WARN] Failed to check isImportable URL with error: "), std::string::npos) << lines[1];
}

TEST_F(ImportFilterTest, FoldersExpandToTheirImportableFilesInListingOrder)
{
    EXPECT_EQ(importing::importable({ at("") }), importableFilesOf(at(""), { "a.mp4", "b.gif", "notes.png", "movie.bin" }));
    EXPECT_EQ(importing::importable({ at("sub") }), Paths { at("sub/c.mp4") });
    EXPECT_EQ(importing::importable({ at("deep") }), Paths {});
    EXPECT_EQ(importing::importable({ at("empty") }), Paths {});
    // Files, hidden ones and hidden folders too, pass unchecked.
    EXPECT_EQ(importing::importable({ at(".hidden.png"), at("a.mp4") }), (Paths { at(".hidden.png"), at("a.mp4") }));
    EXPECT_EQ(importing::importable({ at(".h"), at("x.m3u8") }), (Paths { at(".h"), at("x.m3u8") }));
    // A path that cannot be judged is left out with a warning; the next one still counts.
    EXPECT_EQ(importing::importable({ at("missing"), at("sub") }), Paths { at("sub/c.mp4") });
    auto lines = log.collector->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[WARN] Failed to process importable URL with error: "), std::string::npos) << lines[0];
}

// Root reads every folder, so the unreadable one is tried as "nobody" (setpriv): the test
// starts itself again with the two folders to expand.
TEST_F(ImportFilterTest, AnUnreadableFolderIsSkippedWithOneWarning)
{
    if (auto const* probe = std::getenv(unreadableProbe)) {
        std::string folders = probe;
        auto separator = folders.find('\n');
        fs::path first = folders.substr(0, separator);
        fs::path second = folders.substr(separator + 1);
        EXPECT_EQ(importing::importable({ first, second }), Paths { second / "c.mp4" });
        auto lines = log.collector->lines();
        EXPECT_EQ(lines.size(), 1u);
        EXPECT_TRUE(!lines.empty() && lines[0].find("Failed to process importable URL with error: ") != std::string::npos);
        return;
    }
    support::TemporaryDirectory folders;
    fs::path locked = fs::path(folders.path()) / "locked";
    fs::create_directories(locked);
    fs::copy_file(at("a.mp4"), locked / "a.mp4");
    fs::permissions(locked, fs::perms::none);
    auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    if (::geteuid() != 0) {
        EXPECT_EQ(importing::importable({ locked, at("sub") }), Paths { at("sub/c.mp4") });
        EXPECT_EQ(log.collector->lines().size(), 1u);
        fs::permissions(locked, fs::perms::owner_all);
        return;
    }
    fs::permissions(folders.path(), readable);
    fs::permissions(tree->path(), readable);
    auto const self = fs::read_symlink("/proc/self/exe").string();
    auto command = [](std::vector<std::string> arguments) {
        std::vector<std::string> full { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--" };
        full.insert(full.end(), arguments.begin(), arguments.end());
        return full;
    };
    if (support::run(command({ self, "--gtest_list_tests", "--gtest_filter=NoSuchTest" })) != 0)
        GTEST_SKIP() << "Cannot run this test binary as an unprivileged user through setpriv here.";
    ::setenv(unreadableProbe, (locked.string() + "\n" + at("sub").string()).c_str(), 1);
    auto const status = support::run(command({ self, "--gtest_filter=ImportFilterTest.AnUnreadableFolderIsSkippedWithOneWarning" }));
    ::unsetenv(unreadableProbe);
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(status, 0) << "the unprivileged run did not skip the locked folder with one warning";
}

TEST_F(ImportFilterTest, DragsAreJudgedByTheirFiles)
{
    QWidget view;
    auto judge = [&](const QMimeData& data) {
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        platform::ui::DraggingInfo info(event, &view);
        return std::pair { importing::isDroppable(info), importing::isImportable(info) };
    };
    auto files = [](std::vector<fs::path> paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (auto const& path : paths)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        data->setUrls(urls);
        return data;
    };
    EXPECT_EQ(judge(*files({ at("deep") })), std::pair(false, true));
    EXPECT_EQ(judge(*files({ at("deep"), at("a.mp4") })), std::pair(true, true));
    EXPECT_EQ(judge(*files({ at("sub"), at("x.m3u8") })), std::pair(true, false));
    QMimeData text;
    text.setText("no files here");
    EXPECT_EQ(judge(text), std::pair(false, true));
    auto remote = std::make_unique<QMimeData>();
    remote->setUrls({ QUrl::fromLocalFile(QString::fromStdString(at("a.mp4").string())), QUrl("https://example.org/a.mp4") });
    EXPECT_EQ(judge(*remote), std::pair(false, true));
}

TEST_F(ImportFilterTest, TheOpenPanelGivesTheImportableChoice)
{
    platform::foundation::MainQueue::async([] {
        auto* panel = platform::ui::OpenPanel::shown();
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->allowsMultipleSelection());
        EXPECT_TRUE(panel->canCreateDirectories());
        EXPECT_TRUE(panel->canChooseDirectories());
        EXPECT_TRUE(panel->canChooseFiles());
        panel->choose({ QUrl::fromLocalFile(QString::fromStdString(at("sub").string())),
            QUrl::fromLocalFile(QString::fromStdString(at("x.m3u8").string())) });
        panel->ok();
    });
    EXPECT_EQ(importing::chooseImportMedia(), (Paths { at("sub/c.mp4"), at("x.m3u8") }));

    platform::foundation::MainQueue::async([] {
        auto* panel = platform::ui::OpenPanel::shown();
        ASSERT_NE(panel, nullptr);
        panel->choose({ QUrl::fromLocalFile(QString::fromStdString(at("a.mp4").string())) });
        panel->cancel();
    });
    EXPECT_EQ(importing::chooseImportMedia(), Paths {});
    EXPECT_TRUE(log.collector->lines().empty());
}

}}
}
