#include "Studio/Renderer/RendererFileCache.hpp"

#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Graphics/ColorSpace.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/ImageSource.hpp"
#include "Platform/Graphics/TIFFWriter.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Support/OutputCapture.hpp"
#include "Support/Environment.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace { namespace TAVRO_TEST_FILE {

using namespace studio;
using platform::graphics::CIImage;
using platform::graphics::Image;

std::shared_ptr<Composition::Render> solidRender(platform::graphics::Color color, double width = 8, double height = 6)
{
    return Composition::Render::make(CIImage::withColor(color).cropped(platform::graphics::Rect::make(0, 0, width, height)));
}

// The values of one tag of the first directory of a little- or big-endian TIFF file.
std::vector<std::uint32_t> tiffTag(const std::vector<std::uint8_t>& file, std::uint16_t wanted)
{
    const bool little = file.at(0) == 'I';
    auto read16 = [&](std::size_t at) { return little ? std::uint32_t(file.at(at) | file.at(at + 1) << 8) : std::uint32_t(file.at(at) << 8 | file.at(at + 1)); };
    auto read32 = [&](std::size_t at) { return little ? read16(at) | read16(at + 2) << 16 : read16(at) << 16 | read16(at + 2); };
    const std::size_t directory = read32(4);
    const std::uint32_t count = read16(directory);
    for (std::uint32_t entry = 0; entry < count; ++entry) {
        const std::size_t at = directory + 2 + entry * 12;
        if (read16(at) != wanted)
            continue;
        const std::uint32_t type = read16(at + 2);
        const std::uint32_t values = read32(at + 4);
        const std::size_t size = type == 3 ? 2 : 4;
        const std::size_t start = values * size <= 4 ? at + 8 : read32(at + 8);
        std::vector<std::uint32_t> result;
        for (std::uint32_t i = 0; i < values; ++i)
            result.push_back(size == 2 ? read16(start + i * 2) : read32(start + i * 4));
        return result;
    }
    return {};
}

std::vector<std::uint8_t> contents(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

TEST(RendererFileCache, ServesWritesFromMemoryThenFromTheirFile)
{
    support::TemporaryDirectory folder;
    auto cache = RendererFileCache::make(std::filesystem::path(folder.path()));
    auto render = solidRender({1, 0, 0, 1});
    cache->write(render, 12);
    EXPECT_TRUE(cache->contains(12));
    auto early = cache->read(12);
    // Without the file yet, the render can only have come from memory.
    if (!std::filesystem::exists(std::filesystem::path(folder.path()) / "12.tiff")) {
        EXPECT_EQ(early, render);
    }
    cache->waitForWrites();
    EXPECT_EQ(cache->frames(), std::set<std::int64_t> {12});
    EXPECT_TRUE(cache->bufferedFrames().empty());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder.path()) / "12.tiff"));
    auto loaded = cache->read(12);
    ASSERT_TRUE(loaded);
    EXPECT_NE(loaded, render);
    EXPECT_EQ(loaded->image.extent(), platform::graphics::Rect::make(0, 0, 8, 6));

    EXPECT_FALSE(cache->read(13));
    EXPECT_FALSE(cache->contains(13));
    cache->set(12, nullptr);
    EXPECT_FALSE(cache->contains(12));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.path()) / "12.tiff"));
    cache->set(14, render);
    EXPECT_TRUE(cache->contains(14));
    cache->waitForWrites();
}

TEST(RendererFileCache, FilesAreLZWRGBAWithStraightAlpha)
{
    support::TemporaryDirectory folder;
    const auto path = std::filesystem::path(folder.path()) / "frame.tiff";
    // Opaque red on the left, half-transparent green (premultiplied 0, 64, 0, 128) on the right.
    auto image = CIImage::withColor({0, 0.5, 0, 0.5}).cropped(platform::graphics::Rect::make(0, 0, 8, 4));
    auto picture = CIImage::withColor({1, 0, 0, 1}).cropped(platform::graphics::Rect::make(0, 0, 4, 4)).composited(image);
    platform::graphics::writeTIFF(picture, path);
    const auto file = contents(path);
    EXPECT_EQ(tiffTag(file, 259), std::vector<std::uint32_t> {5});
    EXPECT_EQ(tiffTag(file, 258), (std::vector<std::uint32_t> {8, 8, 8, 8}));
    EXPECT_EQ(tiffTag(file, 277), std::vector<std::uint32_t> {4});

    auto loaded = platform::graphics::ImageSource::loadImage(path);
    ASSERT_TRUE(loaded);
    auto opaque = platform::graphics::readPixel(*loaded->raster(), 1, 1);
    auto half = platform::graphics::readPixel(*loaded->raster(), 6, 1);
    EXPECT_EQ(opaque, (platform::graphics::Pixel {255, 0, 0, 255}));
    EXPECT_NEAR(half.alpha, 128, 1);
    EXPECT_NEAR(half.green, 64, 1);
    EXPECT_EQ(half.red, 0);
}

TEST(RendererFileCache, AFailedWriteIsLoggedAndNotCounted)
{
    support::TemporaryDirectory folder;
    auto cache = RendererFileCache::make(std::filesystem::path(folder.path()));
    // A folder where the file should go cannot be written over.
    std::filesystem::create_directories(std::filesystem::path(folder.path()) / "3.tiff");
    const auto output = support::capturedStandardError([&] {
        cache->write(solidRender({0, 0, 1, 1}), 3);
        cache->waitForWrites();
    });
    EXPECT_NE(output.find("Couldn't write render cache for frame: 3 with error: "), std::string::npos) << output;
    EXPECT_FALSE(cache->contains(3));
    EXPECT_FALSE(cache->read(3));
}

TEST(RendererFileCache, ClearingDuringAWriteKeepsTheFrameOut)
{
    support::TemporaryDirectory folder;
    auto cache = RendererFileCache::make(std::filesystem::path(folder.path()));
    cache->write(solidRender({1, 1, 1, 1}, 400, 300), 7);
    cache->clearAll();
    EXPECT_FALSE(cache->contains(7));
    cache->waitForWrites();
    EXPECT_FALSE(cache->contains(7));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.path()) / "7.tiff"));
}

TEST(RendererFileCache, FoldersOfItsOwnAndAutoclean)
{
    support::PrivateCacheHome home;
    auto first = RendererFileCache::make();
    auto second = RendererFileCache::make(std::nullopt, true);
    EXPECT_NE(first->url(), second->url());
    EXPECT_EQ(first->url().parent_path(), std::filesystem::path(home.path()) / "Tavro 2" / "Temporary");
    EXPECT_EQ(first->url().filename().string().size(), 36u);
    second->write(solidRender({1, 0, 0, 1}), 1);
    second->waitForWrites();
    const auto folder = second->url();
    ASSERT_TRUE(std::filesystem::exists(folder / "1.tiff"));
    second.reset();
    EXPECT_FALSE(std::filesystem::exists(folder / "1.tiff"));
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    std::ofstream(std::filesystem::path(home.path()) / "file") << "x";
    EXPECT_THROW(RendererFileCache::make(std::filesystem::path(home.path()) / "file"), RendererFileCache::Error);
}

}}
