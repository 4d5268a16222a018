#pragma once

#include "Tavro/Media/MediaCenterFixture.hpp"
#include "Tavro/Sharing/Sharing.Center.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.Model.hpp"

#include "Platform/Graphics/ColorSpace.hpp"
#include "Platform/Graphics/GraphicsContext.hpp"
#include "Platform/Graphics/ImageRep.hpp"
#include "Platform/Graphics/MultiImage.hpp"
#include "Platform/UI/Pasteboard.hpp"
#include "Platform/UI/Workspace.hpp"
#include "Support/FakeFileManager.hpp"
#include "Support/PrivateBus.hpp"
#include "Support/RecordedWorkspace.hpp"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tavrotest {

// A thumbnail of one colour.
inline tavro::MediaCenter::Item::ImagePtr pictureOf(QColor color, QSize size = { 32, 24 })
{
    QImage pixels(size, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(color);
    auto image = platform::graphics::MultiImage::make({ double(size.width()), double(size.height()) });
    image->addRepresentation(
        platform::graphics::ImageRep::withImage(platform::graphics::fromQImage(pixels, platform::graphics::ColorSpace::createDeviceRGB())));
    return image;
}

// A library of the test's own with ready items over stored rows and export files in
// its output folder; the workspace and the file manager recorded on a private bus.
class LibraryTest : public MediaCenterTest {
protected:
    using Item = tavro::MediaCenter::Item;

    void SetUp() override
    {
        MediaCenterTest::SetUp();
        output = root() / "Output";
        std::filesystem::create_directories(output);
        tavro::Preferences::general().outputDirectoryPath->set(output.string());
        ASSERT_FALSE(bus.address.isEmpty()) << "no private dbus-daemon";
        fileManager = std::make_unique<support::FakeFileManager>(bus.address);
        ASSERT_TRUE(fileManager->isRegistered);
        workspace = std::make_unique<support::RecordedWorkspace>(bus.address);
    }

    void TearDown() override
    {
        workspace.reset();
        fileManager.reset();
        platform::ui::Pasteboard::general().clearContents();
        MediaCenterTest::TearDown();
    }

    // A ready item over a stored row whose export is written; added to the center.
    std::shared_ptr<Item> readyItem(const std::string& name, double date)
    {
        write(output / name, "GIF89a");
        auto item = Item::make(storeMedia(date, output / name), center);
        center->add(item);
        return item;
    }

    // `count` ready items, "1.gif" the oldest, so the list reads count, …, 2, 1.
    std::vector<std::shared_ptr<Item>> readyItems(int count)
    {
        std::vector<std::shared_ptr<Item>> items;
        for (int index = 1; index <= count; ++index)
            items.push_back(readyItem(std::to_string(index) + ".gif", index * 1000));
        return items;
    }

    std::vector<std::shared_ptr<Item>> fiveItems() { return readyItems(5); }

    std::shared_ptr<tavro::BoundLibraryTableViewModel> makeModel() { return tavro::BoundLibraryTableViewModel::make(center, sharingCenter); }

    static std::vector<std::shared_ptr<Item>> itemsOf(const tavro::LibraryTableViewModel::Content& content)
    {
        std::vector<std::shared_ptr<Item>> items;
        for (auto& cell : content)
            items.push_back(std::dynamic_pointer_cast<tavro::BoundLibraryTableCellViewModel>(cell)->media());
        return items;
    }

    static QString uri(const std::filesystem::path& path)
    {
        return QString::fromUtf8(QUrl::fromLocalFile(QString::fromStdString(path.string())).toEncoded());
    }

    // The file manager's calls so far, once a marker call made after them has arrived
    // (calls of one connection arrive in order); the marker itself left out.
    std::vector<QStringList> shownBeforeMarker()
    {
        auto marker = output / "marker.gif";
        platform::ui::Workspace::shared().activateFileViewerSelecting({ QUrl::fromLocalFile(QString::fromStdString(marker.string())) });
        EXPECT_TRUE(support::pumpUntil([&] { return !fileManager->shown.empty() && fileManager->shown.back() == QStringList { uri(marker) }; }, std::chrono::seconds(60)));
        auto shown = fileManager->shown;
        if (!shown.empty())
            shown.pop_back();
        return shown;
    }

    std::filesystem::path output;
    std::shared_ptr<tavro::SharingCenter> sharingCenter = tavro::SharingCenter::make();
    support::PrivateBus bus;
    std::unique_ptr<support::FakeFileManager> fileManager;
    std::unique_ptr<support::RecordedWorkspace> workspace;
};

}
