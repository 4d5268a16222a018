#include "Petrin/Foundation/FileManager.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using petrin::FileManager;
using petrin::FileManagerError;

class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "petrin-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
};

TEST_F(FileManagerTest, ExistenceChecks)
{
    fs::path const file = root / "file";
    std::ofstream(file) << "x";
    EXPECT_TRUE(FileManager::fileExists(file));
    EXPECT_TRUE(FileManager::fileExists(root)) << "a directory exists too";
    EXPECT_FALSE(FileManager::directoryExists(file));
    EXPECT_TRUE(FileManager::directoryExists(root));
    EXPECT_FALSE(FileManager::fileExists(root / "missing"));
    EXPECT_FALSE(FileManager::directoryExists(root / "missing"));
}

TEST_F(FileManagerTest, AssureDirectory)
{
    EXPECT_NO_THROW(FileManager::assureDirectory(root)) << "an existing directory is left alone";

    fs::path const nested = root / "a" / "b" / "c";
    FileManager::assureDirectory(nested);
    EXPECT_TRUE(fs::is_directory(nested));

    fs::path const file = root / "taken";
    std::ofstream(file) << "x";
    try {
        FileManager::assureDirectory(file);
        FAIL() << "a file in the way must throw";
    } catch (const FileManagerError& error) {
        EXPECT_EQ(error.kind(), FileManagerError::Kind::fileAlreadyExists);
        EXPECT_EQ(error, FileManagerError());
    }
    EXPECT_THROW(FileManager::assureDirectory(file / "below"), fs::filesystem_error)
        << "the platform's failure passes through";
}

}}
