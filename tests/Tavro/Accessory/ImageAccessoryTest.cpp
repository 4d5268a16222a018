#include "Tavro/Accessory/Accessory.Image.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Accessory/Factory/IntegrationImageFactory.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <QDir>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <errno.h>
#include <filesystem>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using integration::Service;
using tavro::construct;
using tavro::fromRawValue;
using tavro::Image;
using tavro::IntegrationImageFactory;
using tavro::ResourceRoot;

const std::vector<std::string> assetNames {
    "Icon.Library.Trash",
    "Icon.Editor.Play",
    "Icon.Editor.Pause",
    "Icon.Selection.Record",
    "Icon.Selection.Stop",
    "Icon.Selection.Lock.Open",
    "Icon.Selection.Lock.Closed",
    "Icon.StatusBar.Tavro",
    "Icon.StatusBar.Stop",
    "UI.Watermark",
    "UI.Logo.Tavro",
    "Icon.Integration.Dropbox.Color",
    "Icon.Integration.Dropbox.Grey",
    "Icon.Integration.GoogleDrive.Color",
    "Icon.Integration.GoogleDrive.Grey",
    "Icon.Integration.Imgur.Color",
    "Icon.Integration.Imgur.Grey",
};

QString compiledImages()
{
    return QStringLiteral(":/Images");
}

// A copy of the compiled-in pictures in a folder of the test's own, less `removed`,
// installed as the resource root.
class ImageResources : public ::testing::Test {
protected:
    void SetUp() override { tavro::registerResources(); }
    void TearDown() override { ResourceRoot::setCurrent(nullptr); }

    std::shared_ptr<ResourceRoot> copiedRoot(const std::vector<QString>& removed = {})
    {
        auto const images = QString::fromStdString(std::string(folder.path())) + QStringLiteral("/Images");
        QDir().mkpath(images);
        for (auto const& entry : QDir(compiledImages()).entryList(QDir::Files)) {
            if (std::find(removed.begin(), removed.end(), entry) == removed.end())
                QFile::copy(compiledImages() + '/' + entry, images + '/' + entry);
        }
        auto root = ResourceRoot::make(QString::fromStdString(std::string(folder.path())));
        ResourceRoot::setCurrent(root);
        return root;
    }

    support::TemporaryDirectory folder;
};

using ImageResourcesDeathTest = ImageResources;

TEST_F(ImageResources, EveryNamedAssetResolvesAtBothScales)
{
    for (auto const& name : assetNames) {
        auto const image = ResourceRoot::current()->image(name);
        ASSERT_TRUE(image) << name;
        EXPECT_FALSE(image->size().isEmpty()) << name;
        auto const twice = (image->size() * 2).toSize();
        EXPECT_FALSE(image->toImage(twice).isNull()) << name;
        EXPECT_TRUE(QFile::exists(compiledImages() + '/' + QString::fromStdString(name) + "@2x.png")) << name;
    }
}

TEST_F(ImageResources, RawValuesAreExactNames)
{
    EXPECT_EQ(fromRawValue<Image::Icon::StatusBar>("Icon.StatusBar.Stop"), Image::Icon::StatusBar::stop);
    EXPECT_EQ(fromRawValue<Image::Icon::StatusBar>("icon.statusbar.stop"), std::nullopt);
    EXPECT_EQ(fromRawValue<Image::Icon::StatusBar>("Icon.StatusBar.Tavro"), Image::Icon::StatusBar::pelko);
    EXPECT_EQ(fromRawValue<Image::UI>("UI.Watermark"), Image::UI::watermark);
    EXPECT_EQ(fromRawValue<Image::UI::Logo>("UI.Watermark"), std::nullopt);
    EXPECT_EQ(tavro::rawValue(Image::Icon::Selection::lockClosed), "Icon.Selection.Lock.Closed");
    EXPECT_EQ(tavro::allCases<Image::Icon::Selection>(),
        (std::array { Image::Icon::Selection::record, Image::Icon::Selection::stop, Image::Icon::Selection::lockOpen,
            Image::Icon::Selection::lockClosed }));
    EXPECT_EQ(IntegrationImageFactory::styleFromRawValue("grey"), IntegrationImageFactory::Style::grey);
    EXPECT_EQ(IntegrationImageFactory::styleFromRawValue("Grey"), std::nullopt);
}

TEST_F(ImageResources, TheTemplateFlagIsTheAssetsUnlessGiven)
{
    EXPECT_FALSE(construct(Image::Icon::StatusBar::pelko).isTemplate());
    EXPECT_TRUE(construct(Image::Icon::StatusBar::pelko, true).isTemplate());
    EXPECT_TRUE(construct(Image::Icon::StatusBar::stop).isTemplate());
    EXPECT_FALSE(construct(Image::Icon::StatusBar::stop, false).isTemplate());
}

TEST_F(ImageResources, EveryConstructLooksTheAssetUpAnew)
{
    auto const root = copiedRoot();
    construct(Image::UI::watermark);
    construct(Image::UI::watermark);
    EXPECT_EQ(root->imageLookups(), 2u);

    for (auto const style : { IntegrationImageFactory::Style::color, IntegrationImageFactory::Style::grey })
        EXPECT_FALSE(IntegrationImageFactory::make(std::nullopt, style).construct());
    EXPECT_EQ(root->imageLookups(), 2u);

    auto factory = IntegrationImageFactory::make(Service::googleDrive, IntegrationImageFactory::Style::grey);
    EXPECT_TRUE(factory.construct());
    factory.setService(std::nullopt);
    EXPECT_FALSE(factory.construct());
    EXPECT_EQ(root->imageLookups(), 3u);
}

TEST_F(ImageResources, RepresentationsAreChosenForThePixelSize)
{
    auto const image = construct(Image::UI::Logo::tavro);
    EXPECT_EQ(image.size(), QSizeF(128, 128));
    // The 2x picture read as is: the ring's outer edge is solid blue at both scales.
    auto const big = image.toImage(QSize(256, 256));
    ASSERT_EQ(big.size(), QSize(256, 256));
    EXPECT_EQ(big.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qAlpha(big.pixel(128, 16)), 255);
    EXPECT_EQ(qAlpha(big.pixel(2, 2)), 0);
    EXPECT_TRUE(image.toImage(QSize()).isNull());
}

TEST_F(ImageResources, ATemplateIsDrawnInTheWindowTextColour)
{
    auto const trash = construct(Image::Icon::Library::trash);
    ASSERT_TRUE(trash.isTemplate());
    QImage canvas(32, 32, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPalette palette;
    palette.setColor(QPalette::WindowText, Qt::red);
    {
        QPainter painter(&canvas);
        trash.draw(painter, QRectF(0, 0, 32, 32), palette);
    }
    auto const mask = trash.toImage(QSize(32, 32));
    int opaque = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            if (qAlpha(mask.pixel(x, y)) != 255)
                continue;
            ++opaque;
            EXPECT_EQ(canvas.pixel(x, y), qRgb(255, 0, 0)) << x << "," << y;
        }
    }
    EXPECT_GT(opaque, 50);
}

TEST_F(ImageResources, SheetOfEveryAsset)
{
    // For people to look at: every asset at 1x and 2x, templates tinted dark grey.
    QImage sheet(560, int(assetNames.size()) * 40 + 10, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(236, 236, 236));
    QPalette palette;
    palette.setColor(QPalette::WindowText, QColor(50, 50, 50));
    {
        QPainter painter(&sheet);
        int y = 5;
        for (auto const& name : assetNames) {
            auto const image = ResourceRoot::current()->image(name);
            ASSERT_TRUE(image);
            auto size = image->size();
            size.scale(QSizeF(200, 30), Qt::KeepAspectRatio);
            size = size.boundedTo(image->size());
            image->draw(painter, QRectF(QPointF(10, y), size), palette);
            auto const twice = image->toImage((size * 2).toSize());
            painter.drawImage(QPointF(220, y), image->isTemplate() ? platform::ui::Image::tinted(twice, QColor(50, 50, 50)) : twice);
            y += 40;
        }
    }
    auto const folder = QStringLiteral(TAVRO_BINARY_DIR "/test-output/") + QString::fromLocal8Bit(program_invocation_short_name);
    QDir().mkpath(folder);
    EXPECT_TRUE(sheet.save(folder + QStringLiteral("/ImageResources.SheetOfEveryAsset.png"), "PNG"));
}

TEST_F(ImageResourcesDeathTest, MissingAssetsStopTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    copiedRoot({ QStringLiteral("Icon.Editor.Play.png"), QStringLiteral("Icon.Editor.Play@2x.png"),
        QStringLiteral("Icon.Integration.Imgur.Color.png"), QStringLiteral("Icon.Integration.Imgur.Color@2x.png") });
    EXPECT_DEATH(construct(Image::Icon::Editor::play), "Image asset Icon\\.Editor\\.Play is missing\\.");
    EXPECT_DEATH(IntegrationImageFactory::make(Service::imgur, IntegrationImageFactory::Style::color).construct(),
        "Service Imgur is not supported\xE2\x80\xA6");
    // A broken file is no picture either.
    QFile broken(QString::fromStdString(std::string(folder.path())) + QStringLiteral("/Images/Icon.Editor.Pause.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a picture");
    broken.close();
    QFile::remove(QString::fromStdString(std::string(folder.path())) + QStringLiteral("/Images/Icon.Editor.Pause@2x.png"));
    EXPECT_DEATH(construct(Image::Icon::Editor::pause), "Image asset Icon\\.Editor\\.Pause is missing\\.");
}

}}
