#include "Tavro/UI/View/Library/View.Library.Import.hpp"

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Preferences.General.OutputDirectoryURL.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Extension/Extension.Animation.hpp"
#include "Tavro/Media/MediaCenterFixture.hpp"
#include "Tavro/UI/Component/Component.DropView.hpp"

#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/DraggingDestination.hpp"
#include "Platform/UI/OpenPanel.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/EventLoop.hpp"
#include "Support/MainQueueDrain.hpp"

#include <QDropEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tavro::AnimationContext;
using tavro::DropView;
using tavro::ImportPanelViewController;
using tavro::ImportView;
using tavro::LibraryImportPanelView;

TEST(ImportPanelDeathTest, AViewWhoseSceneLacksTheStackMarginsStopsAtItsFirstHide)
{
    support::WidgetApplication::application();
    EXPECT_DEATH(
        {
            ImportView view;
            view.setDropView(new DropView(&view));
            view.setStackView(new platform::ui::StackView(&view));
            view.setStackMargins(10, std::nullopt);
            view.awakeFromNib();
        },
        "<tavro::ImportView: 0x[0-9a-f]+> is not set up");
}

// The import panel open in a shown window over a library of the test's own (the real
// store and the default media center), files dropped on its drop view.
class ImportPanel : public tavrotest::MediaLibraryTest {
protected:
    void SetUp() override
    {
        MediaLibraryTest::SetUp();
        tavro::registerStoryboards();
        window = platform::ui::Window::make(QRect(0, 0, 360, 200), platform::ui::styleMask::titled);
        AnimationContext::setRecorder(*window, [this](const AnimationContext::Record& record) { records.push_back(record); });
        host = new LibraryImportPanelView;
        window->setContentView(host);
        window->orderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return window->isVisible(); }, 60s));
        panel = ImportPanelViewController::make(host);
        panel->open();
        view = qobject_cast<ImportView*>(panel->controller()->view());
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(tavro::isAnimatable(view));
        ASSERT_TRUE(support::pumpUntil([&] { return !view->isSizeActive(); }, 60s));
        media = home() / "Media";
        fs::create_directories(media);
        libraryBefore = tavro::MediaCenter::defaultInstance()->items();
    }

    void TearDown() override
    {
        if (window)
            AnimationContext::setRecorder(*window, nullptr);
        for (auto const& open : platform::ui::Application::shared().windows())
            open->close();
        // The imports went to the application's library, which outlives the test: they
        // go, so that a later test finds the library as it was.
        auto library = tavro::MediaCenter::defaultInstance();
        auto imported = library->items();
        std::erase_if(imported, [&](auto const& item) { return std::find(libraryBefore.begin(), libraryBefore.end(), item) != libraryBefore.end(); });
        library->remove(imported);
        support::drainMainQueue();
        MediaLibraryTest::TearDown();
    }

    fs::path png(const fs::path& path, Qt::GlobalColor color)
    {
        fs::create_directories(path.parent_path());
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        return path;
    }

    fs::path text(const fs::path& path)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "not a picture";
        return path;
    }

    // Drags `paths` over the drop view and releases them there: whether the drop was taken.
    bool drop(const std::vector<fs::path>& paths)
    {
        auto* target = view->dropView();
        QMimeData data;
        QList<QUrl> urls;
        for (auto const& path : paths)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        data.setUrls(urls);
        QDropEvent event(QPointF(75, 25), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        platform::ui::DraggingInfo info(event, target);
        target->draggingEntered(info);
        support::pumpUntil([&] { return !target->isProbing(); }, 60s);
        bool taken = target->performDragOperation(info);
        target->draggingEnded(info);
        return taken;
    }

    std::vector<AnimationContext::Record> records;
    std::shared_ptr<platform::ui::Window> window;
    LibraryImportPanelView* host = nullptr;
    std::shared_ptr<ImportPanelViewController> panel;
    ImportView* view = nullptr;
    fs::path media;
    tavro::MediaCenter::Items libraryBefore;
};

TEST_F(ImportPanel, DroppedPicturesAreImportedAQuarterSecondLaterWhileThePanelCloses)
{
    auto first = png(media / "set/a.png", Qt::red);
    auto second = png(media / "set/b.png", Qt::blue);
    text(media / "set/notes.txt");
    auto library = tavro::MediaCenter::defaultInstance();
    auto before = library->items().size();
    records.clear();

    // Started before the drop, ahead of the delivery the delay is counted from: a
    // lower bound that holds however late the wait below sees the panel close.
    QElapsedTimer sinceDrop;
    sinceDrop.start();
    ASSERT_TRUE(drop({ media / "set" }));
    // The drop view delivers once it has looked into the folder; the panel starts
    // closing at once.
    ASSERT_TRUE(support::pumpUntil([&] { return !panel->isOpen(); }, 60s));
    auto closing = std::find_if(records.begin(), records.end(), [](auto const& record) { return record.property == "dropHeight"; });
    ASSERT_NE(closing, records.end());
    EXPECT_EQ(closing->end.toDouble(), 0);
    EXPECT_EQ(closing->duration, 0.25);
    auto delivered = view->dropView()->urls();
    EXPECT_EQ(std::set<fs::path>(delivered.begin(), delivered.end()), (std::set<fs::path> { first, second }));
    EXPECT_EQ(library->items().size(), before);
    // Closing the panel leaves the window open.
    EXPECT_TRUE(window->isVisible());

    // The command comes later than the drop, on the main queue, and makes one image set.
    ASSERT_TRUE(support::pumpUntil([&] { return library->items().size() > before; }, 60s));
    EXPECT_GE(sinceDrop.elapsed(), 200);
    EXPECT_EQ(library->items().size(), before + 1);
    ASSERT_TRUE(support::pumpUntil([&] { return view->isHidden() && host->stackView()->arrangedSubviews().empty(); }, 60s));
}

TEST_F(ImportPanel, AClickOnTheCaptionOpensTheChooserAsOneOnTheOvalDoes)
{
    tavro::Preferences::general().outputDirectoryURL->set(media);
    auto* caption = view->findChild<QLabel*>();
    ASSERT_NE(caption, nullptr);
    bool chooserShown = false;
    platform::foundation::MainQueue::async([&] {
        if (auto* chooser = platform::ui::OpenPanel::shown()) {
            chooserShown = true;
            chooser->cancel();
        }
    });
    QTest::mouseClick(caption, Qt::LeftButton);
    EXPECT_TRUE(chooserShown);
    EXPECT_TRUE(view->dropView()->urls().empty());
}

TEST_F(ImportPanel, ALoneTextFileIsRefusedAndThePanelStaysOpen)
{
    auto notes = text(media / "notes.txt");
    auto library = tavro::MediaCenter::defaultInstance();
    auto before = library->items().size();
    EXPECT_FALSE(drop({ notes }));
    EXPECT_FALSE(view->dropView()->isDelivering());
    EXPECT_TRUE(panel->isOpen());
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ(library->items().size(), before);
}

TEST_F(ImportPanel, ASenderThatIsNoDropViewIsIgnored)
{
    QObject other;
    panel->controller()->importFiles(&other);
    panel->controller()->importFiles(nullptr);
    EXPECT_TRUE(panel->isOpen());
}

}}
