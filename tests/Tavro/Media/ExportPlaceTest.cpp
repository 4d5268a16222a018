#include "Tavro/Media/Media.Task.Export.Place.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string read(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> result;
    for (auto const& entry : fs::directory_iterator(folder))
        result.push_back(entry.path().filename().string());
    std::sort(result.begin(), result.end());
    return result;
}

// Both ways of placing: a rename, and the copy taken when the rename answers EXDEV.
class ExportPlace : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        fs::create_directories(temporary);
        fs::create_directories(output);
        if (GetParam())
            rename = [](const char* from, const char* to) {
                // Only the move from the temporary folder crosses file systems.
                if (std::string(from).find("/temporary/") != std::string::npos) {
                    errno = EXDEV;
                    return -1;
                }
                return std::rename(from, to);
            };
    }

    void place(const fs::path& source, const fs::path& destination) { tavro::exportFile::place(source, destination, rename); }

    tavro::exportFile::Rename rename;

    support::TemporaryDirectory directory;
    fs::path const temporary = fs::path(directory.path()) / "temporary";
    fs::path const output = fs::path(directory.path()) / "output";
};

TEST_P(ExportPlace, AFileLandsAtItsDestinationReplacingAnOlderOne)
{
    write(temporary / "a.gif", "new content");
    write(output / "x.gif", "old");
    struct stat before {};
    ASSERT_EQ(::stat((output / "x.gif").c_str(), &before), 0);
    place(temporary / "a.gif", output / "x.gif");
    EXPECT_EQ(read(output / "x.gif"), "new content");
    EXPECT_FALSE(fs::exists(temporary / "a.gif"));
    EXPECT_EQ(names(output), std::vector<std::string> { "x.gif" });
    struct stat after {};
    ASSERT_EQ(::stat((output / "x.gif").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);

    // Onto a fresh name, and over a symbolic link (the link itself goes).
    write(temporary / "b.gif", "second");
    place(temporary / "b.gif", output / "y.gif");
    EXPECT_EQ(read(output / "y.gif"), "second");
    write(output / "target", "kept");
    fs::create_symlink(output / "target", output / "link.gif");
    write(temporary / "c.gif", "third");
    place(temporary / "c.gif", output / "link.gif");
    EXPECT_FALSE(fs::is_symlink(output / "link.gif"));
    EXPECT_EQ(read(output / "link.gif"), "third");
    EXPECT_EQ(read(output / "target"), "kept");
}

TEST_P(ExportPlace, AFolderAtTheDestinationIsRefusedAndLeftAsItWas)
{
    write(temporary / "a.mp4", "movie");
    fs::create_directories(output / "x.mp4");
    write(output / "x.mp4" / "inside", "mine");
    try {
        place(temporary / "a.mp4", output / "x.mp4");
        ADD_FAILURE() << "a folder was replaced";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::is_a_directory);
    }
    EXPECT_EQ(read(output / "x.mp4" / "inside"), "mine");
    EXPECT_EQ(read(temporary / "a.mp4"), "movie");
    EXPECT_EQ(names(output), std::vector<std::string> { "x.mp4" });
}

TEST_P(ExportPlace, AMissingFolderFailsAndKeepsTheFinishedFile)
{
    write(temporary / "a.mov", "movie");
    EXPECT_THROW(place(temporary / "a.mov", output / "gone" / "x.mov"), fs::filesystem_error);
    EXPECT_EQ(read(temporary / "a.mov"), "movie");
    EXPECT_EQ(names(output), std::vector<std::string> {});
}

INSTANTIATE_TEST_SUITE_P(Place, ExportPlace, testing::Values(false, true),
    [](const testing::TestParamInfo<bool>& info) { return info.param ? "Copy" : "Rename"; });

}}
