#include "Platform/System/HostFacts.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <system_error>

#include <dirent.h>

namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;

class HostFacts : public ::testing::Test {
protected:
    void write(const fs::path& relative, const std::string& text) const
    {
        auto const file = fs::path(root.path()) / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    int errorOf(const std::function<void()>& call) const
    {
        try {
            call();
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().category(), std::generic_category());
            return error.code().value();
        }
        return 0;
    }

    static std::size_t openDescriptors()
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
    }

    support::TemporaryDirectory root;
};

TEST_F(HostFacts, ReadsFilesAndFoldersUnderItsRoot)
{
    write("proc/stat", "cpu 1 2 3\n");
    write("sys/class/drm/card1/dev", "");
    write("sys/class/drm/card0/dev", "");
    fs::create_directories(fs::path(root.path()) / "sys/bus/pci/drivers/i915");
    fs::create_directory_symlink("../../../bus/pci/drivers/i915", fs::path(root.path()) / "sys/class/drm/card0/driver");
    auto const facts = platform::system::HostFacts::make(root.path());
    EXPECT_EQ(facts->read("/proc/stat"), "cpu 1 2 3\n");
    EXPECT_EQ(facts->read("proc/stat"), "cpu 1 2 3\n");
    EXPECT_EQ(facts->list("sys/class/drm"), (std::vector<std::string> { "card0", "card1" }));
    EXPECT_EQ(facts->linkTarget("sys/class/drm/card0/driver"), "i915");
}

TEST_F(HostFacts, FailuresCarryTheirErrnoCode)
{
    write("proc/file", "text");
    auto const facts = platform::system::HostFacts::make(root.path());
    EXPECT_EQ(errorOf([&] { facts->read("proc/missing"); }), ENOENT);
    EXPECT_EQ(errorOf([&] { facts->read("proc"); }), EISDIR);
    EXPECT_EQ(errorOf([&] { facts->list("proc/file"); }), ENOTDIR);
    EXPECT_EQ(errorOf([&] { facts->list("nothing"); }), ENOENT);
    EXPECT_EQ(errorOf([&] { facts->linkTarget("proc/file"); }), EINVAL);
    EXPECT_EQ(errorOf([&] { facts->volume(fs::path(root.path()) / "vanished"); }), ENOENT);
}

TEST_F(HostFacts, VolumeQueryIsReplaceable)
{
    fs::path asked;
    auto const facts = platform::system::HostFacts::make("/", [&](const fs::path& path) {
        asked = path;
        return platform::system::Volume { 100, 25, 4096 };
    });
    auto const volume = facts->volume("/home/someone");
    EXPECT_EQ(asked, "/home/someone");
    EXPECT_EQ(volume.blocks, 100u);
    EXPECT_EQ(volume.availableBlocks, 25u);
    EXPECT_EQ(volume.fragmentSize, 4096u);

    auto const real = platform::system::HostFacts::make()->volume(root.path());
    auto const space = fs::space(root.path());
    EXPECT_EQ(real.blocks * real.fragmentSize, space.capacity);
}

TEST_F(HostFacts, NoDescriptorOutlivesACall)
{
    write("proc/file", "text");
    auto const facts = platform::system::HostFacts::make(root.path());
    auto const before = openDescriptors();
    for (int round = 0; round < 1000; ++round) {
        facts->read("proc/file");
        facts->list("proc");
        errorOf([&] { facts->read("proc"); });
        errorOf([&] { facts->list("proc/file"); });
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(HostFacts, SingleReadTakesTheFirstBlock)
{
    write("proc/short", "1 (t) R 2\n");
    write("proc/long", std::string(platform::system::HostFacts::singleReadSize + 10, 'x'));
    auto const facts = platform::system::HostFacts::make(root.path());
    EXPECT_EQ(facts->readOnce("proc/short"), "1 (t) R 2\n");
    EXPECT_EQ(facts->readOnce("proc/long").size(), platform::system::HostFacts::singleReadSize);
    EXPECT_EQ(errorOf([&] { facts->readOnce("proc"); }), EISDIR);
    EXPECT_EQ(errorOf([&] { facts->readOnce("proc/missing"); }), ENOENT);
}

}}
