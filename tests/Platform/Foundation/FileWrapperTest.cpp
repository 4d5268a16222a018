#include "Platform/Foundation/FileWrapper.hpp"
#include "Platform/Foundation/TemporaryDirectory.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace { namespace TAVRO_TEST_FILE {

using platform::foundation::FileWrapper;
namespace fs = std::filesystem;

void put(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string read(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

ino_t inode(const fs::path& path)
{
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_ino;
}

std::vector<std::uint8_t> bytes(const std::string& text)
{
    return { text.begin(), text.end() };
}

std::vector<std::string> leftovers(const fs::path& folder)
{
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".saving-") != std::string::npos)
            names.push_back(entry.path().filename().string());
    return names;
}

TEST(FileWrapper, ReadsAFolderTreeWithoutLoadingContentsUntilAsked)
{
    support::TemporaryDirectory folder;
    auto package = fs::path(folder.path()) / "Item.package";
    put(package / "a.txt", "alpha");
    put(package / "Library" / "clip.mov", "movie");
    fs::create_symlink("/etc/passwd", package / "Library" / "link");

    auto wrapper = FileWrapper::make(package);
    ASSERT_TRUE(wrapper->isDirectory());
    EXPECT_EQ(wrapper->preferredFilename(), "Item.package");
    auto children = wrapper->fileWrappers();
    ASSERT_EQ(children.size(), 2u);
    auto library = children.at("Library");
    EXPECT_TRUE(library->isDirectory());
    EXPECT_EQ(library->fileWrappers().size(), 1u) << "symbolic links are left out";
    auto clip = library->fileWrapper("clip.mov");
    ASSERT_TRUE(clip && clip->isRegularFile());
    EXPECT_EQ(clip->preferredFilename(), "clip.mov");
    EXPECT_EQ(clip->fileAttributes().size, 5u);
    EXPECT_EQ(clip->fileAttributes().fileNumber->second, inode(package / "Library" / "clip.mov"));

    // Read lazily: the bytes on disk at the first ask.
    put(package / "a.txt", "changed");
    EXPECT_EQ(children.at("a.txt")->regularFileContents(), bytes("changed"));
    EXPECT_FALSE(library->regularFileContents());

    EXPECT_THROW(FileWrapper::make(package / "missing"), fs::filesystem_error);
}

TEST(FileWrapper, ClashingKeysGetANumberBeforeTheExtension)
{
    auto folder = FileWrapper::makeDirectory();
    struct Case {
        std::string name;
        std::string key;
    } cases[] = { { "clip.mov", "clip.mov" }, { "clip.mov", "clip 2.mov" }, { "clip.mov", "clip 3.mov" }, { "notes", "notes" }, { "notes", "notes 2" } };
    for (auto& c : cases) {
        auto file = FileWrapper::makeRegularFile({});
        file->setPreferredFilename(c.name);
        EXPECT_EQ(folder->addFileWrapper(file), c.key);
    }
    EXPECT_EQ(folder->fileWrappers().size(), 5u);
}

TEST(FileWrapper, WriteLinksUnchangedOriginalsCopiesOthersAndWritesMemory)
{
    support::TemporaryDirectory folder;
    auto root = fs::path(folder.path());
    auto package = root / "Item";
    put(package / "Library" / "kept.mov", "kept bytes");
    put(root / "outside.mov", "outside bytes");

    auto old = FileWrapper::make(package);
    auto library = FileWrapper::makeDirectory();
    library->setPreferredFilename("Library");
    library->addFileWrapper(old->fileWrapper("Library")->fileWrapper("kept.mov"));
    library->addFileWrapper(FileWrapper::make(root / "outside.mov"));
    auto top = FileWrapper::makeDirectory();
    top->addFileWrapper(library);
    auto plist = FileWrapper::makeRegularFile(bytes("plist"));
    plist->setPreferredFilename("Composition.plist");
    top->addFileWrapper(plist);

    auto keptInode = inode(package / "Library" / "kept.mov");
    top->write(package, package);

    EXPECT_EQ(inode(package / "Library" / "kept.mov"), keptInode) << "linked, not copied";
    EXPECT_NE(inode(package / "Library" / "outside.mov"), inode(root / "outside.mov")) << "copied";
    EXPECT_EQ(read(package / "Library" / "outside.mov"), "outside bytes");
    EXPECT_EQ(read(package / "Composition.plist"), "plist");
    EXPECT_TRUE(leftovers(root).empty());
    // Everything is backed by its new place: a second write links all of it.
    EXPECT_EQ(plist->contentsPath(), package / "Composition.plist");
    auto plistInode = inode(package / "Composition.plist");
    top->write(package, package);
    EXPECT_EQ(inode(package / "Composition.plist"), plistInode);
    EXPECT_EQ(inode(package / "Library" / "kept.mov"), keptInode);

    // Without original contents, nothing is linked.
    top->write(root / "Copy", std::nullopt);
    EXPECT_NE(inode(root / "Copy" / "Library" / "kept.mov"), keptInode);
    EXPECT_EQ(read(root / "Copy" / "Library" / "kept.mov"), "kept bytes");
}

TEST(FileWrapper, AMovieHandedOverFromTheTemporaryFolderIsLinkedAndCopiedAcrossFileSystems)
{
    support::TemporaryDirectory folder;
    auto root = fs::path(folder.path());
    const char* saved = std::getenv("XDG_CACHE_HOME");
    std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    struct stat rootStatus {};
    ::stat(root.c_str(), &rootStatus);

    // The cache folder on this file system, then (where there is one) on another.
    std::vector<fs::path> caches { root / "cache" };
    struct stat shm {};
    if (::stat("/dev/shm", &shm) == 0 && shm.st_dev != rootStatus.st_dev && ::access("/dev/shm", W_OK) == 0)
        caches.push_back(fs::path("/dev/shm") / ("tavro-wrapper-" + std::to_string(::getpid())));
    for (auto& cache : caches) {
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        auto movie = platform::foundation::temporaryDirectory() / "recording.mov";
        put(movie, "recorded bytes");
        auto library = FileWrapper::makeDirectory();
        library->setPreferredFilename("Library");
        library->addFileWrapper(FileWrapper::make(movie));
        auto top = FileWrapper::makeDirectory();
        top->addFileWrapper(library);
        auto package = root / ("Item-" + std::to_string(&cache - caches.data()));
        top->write(package, std::nullopt);

        bool sameFileSystem = &cache == &caches.front();
        EXPECT_EQ(inode(package / "Library" / "recording.mov") == inode(movie), sameFileSystem) << cache;
        // The owner removes its file right after: the package keeps the movie.
        fs::remove(movie);
        EXPECT_EQ(read(package / "Library" / "recording.mov"), "recorded bytes") << cache;
        EXPECT_TRUE(leftovers(root).empty());
        if (!sameFileSystem)
            fs::remove_all(cache);
    }
    if (previous)
        ::setenv("XDG_CACHE_HOME", previous->c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}

TEST(FileWrapper, AFailedWriteLeavesTheOldTreeAndNoSavingFolder)
{
    support::TemporaryDirectory folder;
    auto root = fs::path(folder.path());
    put(root / "Item" / "old.txt", "old");
    put(root / "gone.txt", "soon gone");
    auto top = FileWrapper::makeDirectory();
    top->addFileWrapper(FileWrapper::make(root / "gone.txt"));
    fs::remove(root / "gone.txt");

    EXPECT_THROW(top->write(root / "Item", std::nullopt), fs::filesystem_error);
    EXPECT_EQ(read(root / "Item" / "old.txt"), "old");
    EXPECT_TRUE(leftovers(root).empty());
}

TEST(FileWrapper, AWriteRemovesWhatAnInterruptedWriteLeft)
{
    support::TemporaryDirectory folder;
    auto root = fs::path(folder.path());
    put(root / ".Item.saving-abc123" / "half.mov", "half");
    put(root / ".Other.saving-abc123" / "keep", "another package's");
    auto top = FileWrapper::makeDirectory();
    top->write(root / "Item", std::nullopt);
    EXPECT_TRUE(fs::is_directory(root / "Item"));
    EXPECT_EQ(leftovers(root), std::vector<std::string> { ".Other.saving-abc123" });
}

// What writes killed part-way leave: a half-built tree, and (on a file system without
// an exchanging rename) a whole old tree moved aside before the new one took the name.
TEST(FileWrapper, RecoveryPutsBackATreeMovedAsideAndRemovesOtherLeftoversOfEarlierRuns)
{
    support::TemporaryDirectory folder;
    auto root = fs::path(folder.path());
    auto const before = fs::file_time_type::clock::now() - std::chrono::hours(1);
    struct Case {
        const char* sibling;
        const char* destination; // made beside it when not null
        bool older;
        const char* expected; // "removed", "restored" or "kept"
    };
    const Case cases[] = {
        { ".Half.saving-abc123", nullptr, true, "removed" },
        { ".Swapped.saving-abc123", "Swapped", true, "removed" },
        { ".Aside.saving-abc123-old", nullptr, true, "restored" },
        { ".Replaced.saving-abc123-old", "Replaced", true, "removed" },
        { ".Running.saving-abc123", nullptr, false, "kept" },
        { ".Running2.saving-abc123-old", nullptr, false, "kept" },
        { ".Odd.saving-abc12", nullptr, true, "kept" },
        { "Plain.saving-abc123", nullptr, true, "kept" },
    };
    for (auto& entry : cases) {
        put(root / entry.sibling / "Library" / "movie.mov", entry.sibling);
        if (entry.destination)
            put(root / entry.destination / "Composition.plist", "newer");
        if (entry.older)
            fs::last_write_time(root / entry.sibling, before - std::chrono::minutes(1));
    }

    auto recovery = FileWrapper::recoverInterruptedWrites(root, before);
    EXPECT_TRUE(recovery.failed.empty());
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.sibling);
        std::string const expected = entry.expected;
        auto sibling = root / entry.sibling;
        bool const listedRemoved = std::find(recovery.removed.begin(), recovery.removed.end(), sibling) != recovery.removed.end();
        EXPECT_EQ(listedRemoved, expected == "removed");
        EXPECT_EQ(fs::exists(sibling), expected == "kept");
        if (expected == "restored") {
            auto destination = root / (std::string(entry.sibling).substr(1, std::string(entry.sibling).find(".saving-") - 1));
            EXPECT_EQ(read(destination / "Library" / "movie.mov"), entry.sibling);
            EXPECT_EQ(recovery.restored, std::vector<fs::path> { destination });
        }
        if (entry.destination) {
            EXPECT_EQ(read(root / entry.destination / "Composition.plist"), "newer");
        }
    }
}

// Writers of one package on several threads, and a reader listing it all along: every
// write succeeds, and every listing shows a whole tree.
TEST(FileWrapper, WritesOfOneDestinationTakeTurnsAndAReaderAlwaysSeesAWholeTree)
{
    support::TemporaryDirectory folder;
    auto root = fs::path(folder.path());
    auto const package = root / "Item.tavro";
    auto tree = [](int writer, int round) {
        auto library = FileWrapper::makeDirectory();
        library->setPreferredFilename("Library");
        for (int index = 0; index < 8; ++index) {
            auto movie = FileWrapper::makeRegularFile(bytes(std::string(4096, char('a' + writer))));
            movie->setPreferredFilename("movie " + std::to_string(index) + ".mov");
            library->addFileWrapper(movie);
        }
        auto top = FileWrapper::makeDirectory();
        top->addFileWrapper(library);
        auto plist = FileWrapper::makeRegularFile(bytes(std::to_string(writer) + "/" + std::to_string(round)));
        plist->setPreferredFilename("Composition.plist");
        top->addFileWrapper(plist);
        return top;
    };
    tree(0, 0)->write(package, std::nullopt);

    constexpr int writers = 3, rounds = 40;
    std::atomic<int> failedWrites { 0 }, brokenListings { 0 }, listings { 0 };
    std::atomic<bool> writing { true };
    std::thread reader([&] {
        while (writing.load()) {
            try {
                auto read = FileWrapper::make(package);
                auto library = read->fileWrapper("Library");
                if (!library || library->fileWrappers().size() != 8 || !read->fileWrapper("Composition.plist"))
                    ++brokenListings;
            } catch (const fs::filesystem_error&) {
                ++brokenListings;
            }
            ++listings;
        }
    });
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer) {
        threads.emplace_back([&, writer] {
            for (int round = 0; round < rounds; ++round) {
                try {
                    tree(writer, round)->write(package, package);
                } catch (const fs::filesystem_error&) {
                    ++failedWrites;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    writing = false;
    reader.join();

    EXPECT_EQ(failedWrites.load(), 0);
    EXPECT_EQ(brokenListings.load(), 0) << "of " << listings.load();
    EXPECT_GT(listings.load(), 0);
    EXPECT_TRUE(leftovers(root).empty());
    EXPECT_EQ(FileWrapper::make(package / "Library")->fileWrappers().size(), 8u);
}

TEST(FileWrapper, KeysThatAreNotOneFileNameAreNotWritten)
{
    support::TemporaryDirectory folder;
    auto root = fs::path(folder.path());
    for (auto key : { "..", "a/b" }) {
        auto escaping = FileWrapper::makeRegularFile(bytes("x"));
        auto top = FileWrapper::makeDirectory({ { key, escaping } });
        EXPECT_THROW(top->write(root / "Item", std::nullopt), fs::filesystem_error) << key;
        EXPECT_FALSE(fs::exists(root / "Item"));
        EXPECT_FALSE(fs::exists(root / "a"));
    }
}

TEST(FileWrapper, ARegularFileIsWrittenInPlaceOfAnother)
{
    support::TemporaryDirectory folder;
    auto root = fs::path(folder.path());
    put(root / "file", "old");
    FileWrapper::makeRegularFile(bytes("new"))->write(root / "file", std::nullopt);
    EXPECT_EQ(read(root / "file"), "new");
    EXPECT_TRUE(leftovers(root).empty());
}

TEST(FileWrapper, ManyFilesAreAllWrittenAndNoDescriptorIsLeftOpen)
{
    support::TemporaryDirectory folder;
    auto root = fs::path(folder.path());
    auto openDescriptors = [] {
        std::size_t count = 0;
        for ([[maybe_unused]] auto& entry : fs::directory_iterator("/proc/self/fd"))
            ++count;
        return count;
    };
    // More files than a write holds open before flushing: in memory, copied, and in
    // nested folders.
    put(root / "source.txt", "copied");
    auto top = FileWrapper::makeDirectory();
    for (int index = 0; index < 70; ++index) {
        auto file = FileWrapper::makeRegularFile(bytes("file " + std::to_string(index)));
        file->setPreferredFilename(std::to_string(index) + ".txt");
        top->addFileWrapper(file);
    }
    auto nested = FileWrapper::makeDirectory();
    nested->setPreferredFilename("Nested");
    for (int index = 0; index < 40; ++index) {
        auto file = FileWrapper::make(root / "source.txt");
        file->setPreferredFilename(std::to_string(index) + ".txt");
        nested->addFileWrapper(file);
    }
    top->addFileWrapper(nested);

    auto before = openDescriptors();
    top->write(root / "Item", std::nullopt);
    EXPECT_EQ(openDescriptors(), before);
    for (int index = 0; index < 70; ++index)
        EXPECT_EQ(read(root / "Item" / (std::to_string(index) + ".txt")), "file " + std::to_string(index));
    for (int index = 0; index < 40; ++index)
        EXPECT_EQ(read(root / "Item" / "Nested" / (std::to_string(index) + ".txt")), "copied");

    // A write that fails after many files were written closes them all too.
    auto missing = FileWrapper::make(root / "source.txt");
    missing->setPreferredFilename("zz-missing.txt");
    fs::rename(root / "source.txt", root / "moved.txt");
    top->addFileWrapper(missing);
    EXPECT_THROW(top->write(root / "Other", std::nullopt), fs::filesystem_error);
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_FALSE(fs::exists(root / "Other"));
    EXPECT_TRUE(leftovers(root).empty());
}

}}
