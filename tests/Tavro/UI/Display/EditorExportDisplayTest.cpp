// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "EditorFixture.hpp"

#include "Media/Writer/Writer.GIF.FFmpeg.hpp"
#include "Persist/Document/SpeedMultiplier.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/MenuItem.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/TextField.hpp"
#include "Studio/Output/Player.hpp"
#include "Studio/Studio/Track.hpp"
#include "Support/Process.hpp"
#include "Support/Samples.hpp"
#include "Support/XvfbInput.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/UI/View/Document/View.Document.Preference.hpp"
#include "Tavro/UI/View/Document/View.Document.Split.hpp"
#include "Tavro/UI/View/Document/View.Document.Timeline.hpp"
#include "Tavro/UI/View/Document/View.Document.Workspace.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Numeric.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Resize.hpp"

#include <QAbstractItemView>
#include <QWindow>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace tavrotest {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using Invocation = platform::foundation::DocumentBase::Invocation;
using Item = tavro::MediaCenter::Item;
using Status = Item::Status;
using Settings = tavro::DocumentPreferenceViewController;

// X keycodes (evdev + 8).
constexpr std::uint8_t escapeKey = 9, controlKey = 37, aKey = 38;
std::uint8_t digitKey(char digit)
{
    return digit == '0' ? 19 : std::uint8_t(10 + (digit - '1'));
}

// What a GIF says about its animation, read block by block.
struct GIFBlocks {
    bool valid = false;
    std::optional<int> loopCount;
    // Each frame's delay, in centiseconds.
    std::vector<int> delays;
};

GIFBlocks walkGIF(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    GIFBlocks blocks;
    const auto byte = [&](size_t at) { return at < data.size() ? int(std::uint8_t(data[at])) : -1; };
    const auto word = [&](size_t at) { return byte(at) | (byte(at + 1) << 8); };
    // Past a run of data sub-blocks; npos when the file ends first.
    const auto skipSubBlocks = [&](size_t at) {
        while (at < data.size() && byte(at) != 0)
            at += size_t(byte(at)) + 1;
        return at < data.size() ? at + 1 : std::string::npos;
    };
    if (data.size() < 13 || data.compare(0, 3, "GIF") != 0)
        return blocks;
    size_t at = 13;
    if (byte(10) & 0x80)
        at += 3u << ((byte(10) & 0x07) + 1);
    std::optional<int> pendingDelay;
    while (at < data.size()) {
        const int introducer = byte(at);
        if (introducer == 0x3B) {
            blocks.valid = true;
            break;
        }
        if (introducer == 0x21) {
            const int label = byte(at + 1);
            if (label == 0xF9 && byte(at + 2) == 4)
                pendingDelay = word(at + 4);
            if (label == 0xFF && byte(at + 2) == 11 && data.compare(at + 3, 11, "NETSCAPE2.0") == 0 && byte(at + 14) == 3 && byte(at + 15) == 1)
                blocks.loopCount = word(at + 16);
            at = skipSubBlocks(at + 2);
        } else if (introducer == 0x2C) {
            blocks.delays.push_back(pendingDelay.value_or(0));
            pendingDelay.reset();
            size_t image = at + 10;
            if (byte(at + 9) & 0x80)
                image += 3u << ((byte(at + 9) & 0x07) + 1);
            at = skipSubBlocks(image + 1);
        } else {
            break;
        }
    }
    return blocks;
}

// The editor of a library item of the default media center, opened through the
// item, exporting into an output folder of the test's.
class EditorExport : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        output = root() / "Output";
        std::filesystem::create_directories(output);
        tavro::Preferences::general().outputDirectoryPath->set(output.string());
    }

    void TearDown() override
    {
        if (auto player = workspace ? workspace->workspaceView->player() : nullptr) {
            player->pause();
            player->setComposition(nullptr);
            for (int round = 0; round < 4; ++round) {
                if (auto queue = player->timeObserverQueue())
                    queue->sync([] { });
                player->playbackQueue()->sync([] { });
            }
        }
        if (window && window->isVisible())
            window->close();
        document.reset();
        split.reset();
        workspace.reset();
        timeline.reset();
        window.reset();
        if (stateSubscription)
            stateSubscription->dispose();
        if (item) {
            // Any export ends before the library goes.
            if (auto progression = item->progression())
                support::pumpUntil([&] { return internal::Progression::isTerminated(progression->state()); }, 120s);
            tavro::MediaCenter::defaultInstance()->remove(item);
            item.reset();
        }
        if (!IsSkipped())
            tavro::Preferences::general().outputDirectoryPath->set(std::nullopt);
        EditorTest::TearDown();
    }

    // A stored item of the default media center over a new package "<name>.tavro",
    // exported as "<name>.gif".
    void makeItem(const std::string& name)
    {
        package = savePackage(name);
        item = Item::make(storeMedia(1, output / (name + ".gif"), package), tavro::MediaCenter::defaultInstance());
        tavro::MediaCenter::defaultInstance()->add(item);
    }

    // Shows the editor of the item, waits until its first save (the opening's zoom)
    // has been written, and counts the package writes from then on.
    void openEditor()
    {
        item->openEditor();
        ASSERT_TRUE(support::pumpUntil([&] {
            auto documents = controller->documents();
            document = documents.empty() ? nullptr : std::dynamic_pointer_cast<tavro::Document>(documents.front());
            auto controllers = document ? document->windowControllers() : decltype(document->windowControllers()) {};
            if (controllers.empty())
                return false;
            window = std::dynamic_pointer_cast<platform::ui::WindowController>(controllers.front())->window();
            return window && window->isVisible() && window->windowHandle()->isExposed();
        }, 60s));
        takePanes();
        ASSERT_EQ(document->media(), item);
    }

    // The editor of a package no item holds, straight through the document controller.
    void openWithoutItem(const std::string& name)
    {
        package = savePackage(name);
        document = open(package);
        ASSERT_NE(document, nullptr);
        window = std::dynamic_pointer_cast<platform::ui::WindowController>(document->windowControllers().front())->window();
        ASSERT_TRUE(support::pumpUntil([&] { return window->isVisible() && window->windowHandle()->isExposed(); }, 60s));
        takePanes();
    }

    void takePanes()
    {
        split = std::dynamic_pointer_cast<tavro::DocumentViewController>(window->contentViewController());
        ASSERT_NE(split, nullptr);
        workspace = std::dynamic_pointer_cast<tavro::WorkspaceViewController>(split->workspaceViewItem.lock()->viewController());
        timeline = std::dynamic_pointer_cast<tavro::TimelineViewController>(split->timelineViewItem.lock()->viewController());
        ASSERT_NE(timeline, nullptr);
        document->observeInvocations([this](Invocation invocation) {
            if (invocation == Invocation::writeSafely)
                ++writes;
        });
        ASSERT_TRUE(support::pumpUntil([&] { return !document->needsAutosave(); }, 60s));
        document->queue()->sync([] { });
        writes = 0;
        window->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return window->isKeyWindow(); }, 60s));
    }

    studio::Composition& composition() const { return *document->composition(); }

    // A press and release of the real pointer at `point` of `widget`, once the widget's
    // window is the one at that point on the server (a popover or menu just closed may
    // still cover it).
    void click(QWidget& widget, std::optional<QPoint> point = std::nullopt)
    {
        // Read again on each try: a window just shown may still be moving into place.
        QPoint root;
        const auto top = input().topLevelOf(static_cast<xcb_window_t>(widget.window()->winId()));
        ASSERT_TRUE(support::pumpUntil([&] {
            root = widget.mapToGlobal(point.value_or(widget.rect().center()));
            return input().topLevelAt(std::int16_t(root.x()), std::int16_t(root.y())) == top;
        }, 60s)) << widget.metaObject()->className() << " at " << root.x() << "," << root.y();
        input().movePointer(std::int16_t(root.x()), std::int16_t(root.y()));
        input().buttonPress(1);
        input().sync();
        input().buttonRelease(1);
        input().sync();
    }

    // The settings popover opened from its button, on screen and active.
    std::shared_ptr<Settings> openSettings()
    {
        auto* button = timeline->view()->findChild<platform::ui::Button*>(QStringLiteral("settings"));
        EXPECT_NE(button, nullptr);
        if (!button)
            return nullptr;
        click(*button);
        std::shared_ptr<Settings> settings;
        EXPECT_TRUE(support::pumpUntil([&] {
            auto presented = timeline->presentedViewControllers();
            settings = presented.empty() ? nullptr : std::dynamic_pointer_cast<Settings>(presented.front());
            auto* popover = settings ? settings->view()->window() : nullptr;
            return popover && popover->isVisible() && popover->windowHandle() && popover->windowHandle()->isExposed() && popover->isActiveWindow();
        }, 60s));
        return settings;
    }

    bool settingsClosed() const { return timeline->presentedViewControllers().empty(); }

    // Replaces the text of `field` by typing `text` into it.
    void type(QLineEdit& field, const std::string& text)
    {
        click(field);
        ASSERT_TRUE(support::pumpUntil([&] { return field.hasFocus(); }, 60s));
        input().chord({ controlKey, aKey });
        for (char digit : text)
            input().chord({ digitKey(digit) });
        ASSERT_TRUE(support::pumpUntil([&] { return field.text() == QString::fromStdString(text); }, 60s)) << field.text().toStdString();
    }

    // Picks the item at `row` of the pop-up's menu by pointer.
    void choose(QComboBox& popUp, int row)
    {
        click(popUp);
        auto* list = popUp.view();
        ASSERT_TRUE(support::pumpUntil([&] { return list->window()->isVisible() && list->window()->windowHandle() && list->window()->windowHandle()->isExposed(); }, 60s));
        const auto cell = list->visualRect(list->model()->index(row, 0));
        // A cell may reach past a narrow list.
        click(*list->viewport(), QPoint(list->viewport()->width() / 2, cell.center().y()));
        ASSERT_TRUE(support::pumpUntil([&] { return popUp.currentIndex() == row && !list->window()->isVisible(); }, 60s)) << popUp.currentIndex();
    }

    // Frame rate 5, repeat count 3 and Fit 320 × 180, typed and picked in the open popover.
    void enterSettings(Settings& settings)
    {
        type(*settings.frameRateSetting->textField(), "5");
        type(*settings.repeatCountSetting->textField(), "3");
        auto& resize = settings.resizeSetting.need();
        choose(*resize.modePopUpButton(), 1);
        ASSERT_TRUE(support::pumpUntil([&] { return resize.widthTextField()->isVisible() && resize.heightTextField()->isVisible(); }, 60s));
        type(*resize.widthTextField(), "320");
        type(*resize.heightTextField(), "180");
        auto model = settings.model();
        ASSERT_EQ(model->frameRate->get(), 5);
        ASSERT_EQ(model->repeatCount->get(), 3);
        ASSERT_EQ(model->resize->get(), (persist::Setting::Resize { persist::Setting::Resize::Mode::fit, std::nullopt, std::nullopt, 320.0, 180.0 }));
    }

    // Closes the popover by a click on the workspace, outside it.
    void clickOutside()
    {
        click(*workspace->workspaceView.get(), QPoint(10, 10));
        ASSERT_TRUE(support::pumpUntil([&] { return settingsClosed(); }, 60s));
    }

    // The "export" part of Configuration.plist as Python's reader gives it, as JSON.
    nlohmann::json storedExport()
    {
        auto dumped = root() / "Export.json";
        const std::string script = "import plistlib,sys,json\n"
                                   "e=plistlib.load(open(sys.argv[1],'rb')).get('export')\n"
                                   "json.dump(e if isinstance(e,dict) else None,open(sys.argv[2],'w'),default=str)\n";
        if (support::run({ "python3", "-c", script, (package / "Configuration.plist").string(), dumped.string() }) != 0)
            return {};
        std::ifstream text(dumped);
        return nlohmann::json::parse(text, nullptr, false);
    }

    std::vector<double> trackScales() const
    {
        std::vector<double> scales;
        for (const auto& track : composition().tracks())
            scales.push_back(track->transform().time().scale);
        return scales;
    }

    // The exported file kept beside the screenshots for people to look at.
    static void keep(const std::filesystem::path& file)
    {
        auto kept = support::screenshotPath(QStringLiteral("x")).toStdString();
        kept = kept.substr(0, kept.size() - std::string(".x.png").size()) + file.extension().string();
        std::error_code error;
        std::filesystem::copy_file(file, kept, std::filesystem::copy_options::overwrite_existing, error);
    }

    // Every state the item goes through from now on, in order.
    void recordStates()
    {
        stateSubscription = item->reactiveState()->signal().observeValues([this](const Item::State& state) {
            std::lock_guard lock(statesMutex);
            states.push_back(state.status());
        });
    }
    std::vector<Status> recordedStates()
    {
        std::lock_guard lock(statesMutex);
        return states;
    }

    // Waits for the export the click started to end, and for the item to be ready.
    void waitUntilExported()
    {
        ASSERT_TRUE(support::pumpUntil([&] {
            auto seen = recordedStates();
            return !seen.empty() && seen.back() == Status::ready;
        }, 120s)) << item->errors().size() << " errors";
        auto seen = recordedStates();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), Status::exporting);
    }

    std::filesystem::path output;
    std::filesystem::path package;
    std::shared_ptr<Item> item;
    std::shared_ptr<tavro::Document> document;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<tavro::DocumentViewController> split;
    std::shared_ptr<tavro::WorkspaceViewController> workspace;
    std::shared_ptr<tavro::TimelineViewController> timeline;
    std::atomic<int> writes { 0 };
    std::mutex statesMutex;
    std::vector<Status> states;
    platform::reactive::DisposablePtr stateSubscription;

    support::XvfbInput& input()
    {
        if (!m_input)
            m_input = std::make_unique<support::XvfbInput>();
        return *m_input;
    }

private:
    // Made on first use: the X server starts in SetUp.
    std::unique_ptr<support::XvfbInput> m_input;
};

TEST_F(EditorExport, ThePopoverWritesItsValuesIntoTheDocumentAndReadsThemAgain)
{
    makeItem("round trip");
    openEditor();
    const auto scales = trackScales();
    const double speed = persist::document::speedMultiplier(composition());
    ASSERT_EQ(composition().frameRate(), 10);

    auto first = openSettings();
    ASSERT_NE(first, nullptr);
    auto firstModel = first->model();
    ASSERT_NE(firstModel, nullptr);
    EXPECT_EQ(firstModel->frameRate->get(), 10);
    EXPECT_EQ(firstModel->sourceInfo, tavro::DocumentPreferenceViewModel::SourceInfo::make(composition()));
    enterSettings(*first);
    // The last keystrokes drawn before the picture is taken from the server.
    first->view()->window()->repaint();
    support::writeRootScreenshot(QStringLiteral("settings-entered"));
    clickOutside();

    EXPECT_EQ(composition().frameRate(), 5);
    EXPECT_EQ(persist::document::speedMultiplier(composition()), speed);
    EXPECT_EQ(trackScales(), scales);
    ASSERT_TRUE(document->configuration() && document->configuration()->exportSettings);
    EXPECT_EQ(document->configuration()->exportSettings->gif->repeatCount, 3);
    ASSERT_TRUE(support::pumpUntil([&] { return writes >= 1 && !document->needsAutosave(); }, 60s));
    document->queue()->sync([] { });
    const auto stored = storedExport();
    ASSERT_TRUE(stored.is_object()) << stored.dump();
    EXPECT_EQ(stored["gif"]["repeatCount"], 3) << stored.dump();
    EXPECT_EQ(stored["size"]["mode"], "fit") << stored.dump();
    EXPECT_EQ(stored["size"]["width"], 320.0) << stored.dump();
    EXPECT_EQ(stored["size"]["height"], 180.0) << stored.dump();

    auto second = openSettings();
    ASSERT_NE(second, nullptr);
    auto secondModel = second->model();
    ASSERT_NE(secondModel, nullptr);
    EXPECT_NE(secondModel, firstModel);
    EXPECT_EQ(second->frameRateSetting->textField()->text(), "5");
    EXPECT_EQ(second->repeatCountSetting->textField()->text(), "3");
    EXPECT_EQ(second->resizeSetting->modePopUpButton()->currentText(), "Fit");
    EXPECT_EQ(second->resizeSetting->widthTextField()->text(), "320");
    EXPECT_EQ(second->resizeSetting->heightTextField()->text(), "180");
    EXPECT_EQ(secondModel->frameRate->get(), 5);
    EXPECT_EQ(secondModel->repeatCount->get(), 3);
    clickOutside();
}

TEST_F(EditorExport, ClosingUnchangedSettingsWritesNothing)
{
    makeItem("unchanged");
    openEditor();
    // A time scale that does not survive a round trip through the speed multiplier (it
    // is no reciprocal): setting the same speed again would move the tracks by a hair.
    {
        const auto transform = composition().tracks().front()->transform();
        auto time = transform.time();
        time.scale = 0.45;
        transform.setTime(time);
    }
    const double scale = composition().tracks().front()->transform().time().scale;
    ASSERT_NE((1 / (1 / scale)) / scale, 1.0) << scale;
    const auto scales = trackScales();
    // A first closing gives the document the model's settings.
    openSettings();
    clickOutside();
    ASSERT_TRUE(support::pumpUntil([&] { return writes >= 1 && !document->needsAutosave(); }, 60s));
    document->queue()->sync([] { });
    writes = 0;
    EXPECT_EQ(trackScales(), scales);
    const auto configuration = document->configuration();

    for (int cycle = 0; cycle < 20; ++cycle) {
        auto settings = openSettings();
        ASSERT_NE(settings, nullptr) << cycle;
        clickOutside();
        EXPECT_FALSE(document->needsAutosave()) << cycle;
    }
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(trackScales(), scales);
    EXPECT_EQ(document->configuration(), configuration);
}

TEST_F(EditorExport, EveryWayOfClosingThePopoverCommitsItsModel)
{
    makeItem("closing");
    openEditor();
    enum class Way { clickOutside, escape, done, code };
    const struct {
        Way way;
        double frameRate;
    } cases[] = { { Way::clickOutside, 6 }, { Way::escape, 7 }, { Way::done, 8 }, { Way::code, 9 } };
    for (const auto& [way, frameRate] : cases) {
        auto settings = openSettings();
        ASSERT_NE(settings, nullptr);
        settings->model()->frameRate->set(frameRate);
        switch (way) {
        case Way::clickOutside:
            clickOutside();
            break;
        case Way::escape:
            input().chord({ escapeKey });
            break;
        case Way::done:
            click(*settings->view()->findChild<platform::ui::Button*>(QStringLiteral("done")));
            break;
        case Way::code:
            settings->dismissController(nullptr);
            break;
        }
        ASSERT_TRUE(support::pumpUntil([&] { return settingsClosed(); }, 60s)) << frameRate;
        EXPECT_EQ(composition().frameRate(), frameRate);
    }
}

TEST_F(EditorExport, ExportingAGIFClosesTheWindowAndWritesTheFileWithTheDocumentsSettings)
{
    makeItem("animation");
    openEditor();
    {
        auto settings = openSettings();
        ASSERT_NE(settings, nullptr);
        enterSettings(*settings);
        clickOutside();
    }
    auto* popUp = timeline->exportFormatPopUpButton.get();
    // The menu shown and left on GIF.
    click(*popUp);
    auto* list = popUp->view();
    ASSERT_TRUE(support::pumpUntil([&] { return list->window()->isVisible() && list->window()->windowHandle()->isExposed(); }, 60s));
    // Drawn and sent to the server before the picture is taken from it.
    list->window()->repaint();
    support::writeRootScreenshot(QStringLiteral("export-menu"));
    input().chord({ escapeKey });
    ASSERT_TRUE(support::pumpUntil([&] { return !list->window()->isVisible(); }, 60s));
    ASSERT_EQ(popUp->selectedItemObjectIdentifier(), QStringLiteral("gif"));

    recordStates();
    auto* exportButton = timeline->exportButton.get();
    const auto top = input().topLevelOf(static_cast<xcb_window_t>(window->winId()));
    const QPoint at = exportButton->mapToGlobal(exportButton->rect().center());
    ASSERT_TRUE(support::pumpUntil([&] { return input().topLevelAt(std::int16_t(at.x()), std::int16_t(at.y())) == top; }, 60s));
    support::writeRootScreenshot(QStringLiteral("export-ready"));
    click(*exportButton);
    ASSERT_TRUE(support::pumpUntil([&] { return !window->isVisible(); }, 60s));
    EXPECT_TRUE(controller->documents().empty());
    waitUntilExported();

    const auto gif = output / "animation.gif";
    ASSERT_TRUE(std::filesystem::exists(gif));
    keep(gif);
    const auto probe = support::probeMovie(gif.string());
    ASSERT_FALSE(probe["streams"].empty()) << probe.dump();
    const auto& stream = probe["streams"][0];
    EXPECT_EQ(stream["codec_name"], "gif");
    EXPECT_EQ(stream["width"], 320);
    EXPECT_EQ(stream["height"], 180);
    EXPECT_EQ(stream["nb_read_frames"], "10");
    const auto blocks = walkGIF(gif);
    ASSERT_TRUE(blocks.valid);
    EXPECT_EQ(blocks.loopCount, media::FFmpegGIFWriter::loopOption(3));
    ASSERT_EQ(blocks.delays.size(), 10u);
    for (size_t frame = 0; frame + 1 < blocks.delays.size(); ++frame)
        EXPECT_EQ(blocks.delays[frame], 20) << frame;
    EXPECT_EQ(blocks.delays.back(), media::FFmpegGIFWriter::finalDelayOption(1.0));
}

TEST_F(EditorExport, ExportingWithThePopoverOpenUsesTheSettingsOnScreen)
{
    makeItem("open settings");
    openEditor();
    auto settings = openSettings();
    ASSERT_NE(settings, nullptr);
    type(*settings->frameRateSetting->textField(), "5");
    recordStates();
    // The button's action while the popover still shows: a click elsewhere would close
    // the popover first.
    timeline->exportButton->click();
    EXPECT_TRUE(settingsClosed());
    EXPECT_FALSE(window->isVisible());
    waitUntilExported();
    const auto stored = storedExport();
    ASSERT_TRUE(stored.is_object()) << stored.dump();
    EXPECT_TRUE(stored["gif"].is_object()) << stored.dump();
    auto readBack = persist::Document::make();
    readBack->read(package, "Document");
    ASSERT_NE(readBack->composition(), nullptr);
    EXPECT_EQ(readBack->composition()->frameRate(), 5);

    const auto gif = output / "open settings.gif";
    ASSERT_TRUE(std::filesystem::exists(gif));
    keep(gif);
    const auto probe = support::probeMovie(gif.string());
    ASSERT_FALSE(probe["streams"].empty()) << probe.dump();
    EXPECT_EQ(probe["streams"][0]["nb_read_frames"], "10");
}

TEST_F(EditorExport, MoviesChosenFromThePopUpAreWrittenAtTheDocumentsFrameRate)
{
    const struct {
        const char* name;
        int row;
        const char* extension;
        const char* codec;
    } cases[] = { { "movie mov", 1, ".mov", "prores" }, { "movie mp4", 2, ".mp4", "h264" } };
    for (const auto& [name, row, extension, codec] : cases) {
        SCOPED_TRACE(name);
        makeItem(name);
        openEditor();
        {
            auto settings = openSettings();
            ASSERT_NE(settings, nullptr);
            type(*settings->frameRateSetting->textField(), "5");
            clickOutside();
        }
        choose(timeline->exportFormatPopUpButton.need(), row);
        recordStates();
        click(timeline->exportButton.need());
        ASSERT_TRUE(support::pumpUntil([&] { return !window->isVisible(); }, 60s));
        waitUntilExported();

        const auto movie = (output / name).replace_extension(extension);
        ASSERT_TRUE(std::filesystem::exists(movie));
        keep(movie);
        const auto probe = support::probeMovie(movie.string());
        ASSERT_FALSE(probe["streams"].empty()) << probe.dump();
        const auto& stream = probe["streams"][0];
        EXPECT_EQ(stream["codec_name"], codec);
        EXPECT_EQ(stream["r_frame_rate"], "5/1");
        EXPECT_EQ(stream["nb_read_frames"], "10");

        // The next case starts over with an item of its own.
        tavro::MediaCenter::defaultInstance()->remove(item);
        item.reset();
        stateSubscription->dispose();
        stateSubscription.reset();
        states.clear();
        document.reset();
        split.reset();
        workspace.reset();
        timeline.reset();
        window.reset();
        support::deleteReleasedWidgetsNow();
    }
}

TEST_F(EditorExport, WithoutAnOutputFolderTheDialogRunsOverTheEditorAndItsEndWithoutOneFailsTheItem)
{
    makeItem("no folder");
    tavro::Preferences::general().outputDirectoryPath->set(std::nullopt);
    openEditor();
    // Seen from inside the dialog's modal run, then ended by the window manager.
    bool seen = false;
    bool overEditor = false;
    QTimer::singleShot(0, [&] {
        support::pumpUntil([&] {
            auto modal = platform::ui::Application::shared().modalWindow();
            return modal && modal->isVisible() && modal->windowHandle() && modal->windowHandle()->isExposed();
        }, 60s);
        auto modal = platform::ui::Application::shared().modalWindow();
        if (!modal)
            return;
        seen = true;
        overEditor = modal->windowHandle()->transientParent() == window->windowHandle();
        support::XvfbInput().closeThroughWindowManager(static_cast<xcb_window_t>(modal->winId()));
    });
    timeline->exportButton->click();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(overEditor);
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(item->state(), Status::errored);
    ASSERT_EQ(item->errors().size(), 1u);
    auto* error = itemError(item->errors().front());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), Item::Error::Kind::missingOutputURL);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root())) {
        const auto extension = entry.path().extension();
        EXPECT_FALSE(entry.path().stem() == "no folder" && (extension == ".gif" || extension == ".mov" || extension == ".mp4")) << entry.path();
    }
}

TEST_F(EditorExport, ExportsThatCannotStartLeaveTheWindowOpen)
{
    enum class Case { noItem, noIdentifier, unknownFormat };
    const struct {
        Case which;
        const char* line;
    } cases[] = {
        { Case::noItem, nullptr },
        { Case::noIdentifier, "Can't export, unknown Extra format item identifier." },
        { Case::unknownFormat, "Can't export, unknown webm format." },
    };
    for (const auto& [which, line] : cases) {
        SCOPED_TRACE(line ? line : "no item");
        const auto before = messages().size();
        if (which == Case::noItem) {
            openWithoutItem("lonely");
        } else {
            makeItem(which == Case::noIdentifier ? "extra" : "webm");
            openEditor();
        }
        auto& popUp = timeline->exportFormatPopUpButton.need();
        if (which == Case::noIdentifier) {
            popUp.menu()->addItem(new platform::ui::MenuItem(QStringLiteral("Extra")));
            popUp.selectItem(popUp.numberOfItems() - 1);
        } else if (which == Case::unknownFormat) {
            popUp.setItemObjects({ tavro::Menu::NameIdentifier::make(QStringLiteral("WebM"), QStringLiteral("webm")) });
        }
        timeline->exportButton->click();
        EXPECT_TRUE(window->isVisible());
        if (item) {
            EXPECT_EQ(item->progression(), nullptr);
            EXPECT_TRUE(item->errors().empty());
        }
        const auto logged = messages();
        std::vector<std::string> errors;
        for (auto at = before; at < logged.size(); ++at) {
            if (logged[at].find("Can't export") != std::string::npos)
                errors.push_back(logged[at]);
        }
        if (line) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors.front().find(line), std::string::npos) << errors.front();
        } else {
            EXPECT_TRUE(errors.empty());
        }
        EXPECT_TRUE(std::filesystem::is_empty(output));

        window->close();
        if (item)
            tavro::MediaCenter::defaultInstance()->remove(item);
        item.reset();
        document.reset();
        split.reset();
        workspace.reset();
        timeline.reset();
        window.reset();
        support::deleteReleasedWidgetsNow();
    }
}

}}
}
