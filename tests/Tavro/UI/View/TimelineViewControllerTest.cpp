// The reactive headers name parameters `signals`: they come before any Qt header.
#include "Internal/Progression.hpp"
#include "Tavro/UI/View/Document/View.Document.Timeline.hpp"

#include "Persist/Document/Document.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/UI/WindowController.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/UI/View/Toolbar/ExponentialSlider.hpp"
#include "Studio/UI/View/Toolbar/PlaybackControlView.hpp"
#include "Studio/UI/View/Toolbar/ToolbarScaleViewController.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Tavro/Tavro.Document.Defaults.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"
#include "Tavro/UI/View/Document/View.Document.Preference.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Numeric.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QTest>

#include <chrono>

#include <memory>
#include <optional>

namespace { namespace TAVRO_TEST_FILE {

using Configuration = persist::Document::Configuration;
using State = internal::Progression::State;

// A pane of its own controls, counting the runs of update().
class CountingPane : public tavro::TimelineViewController {
public:
    int updates = 0;
    void update() override
    {
        ++updates;
        tavro::TimelineViewController::update();
    }
};

struct Export {
    std::shared_ptr<internal::Progression::Mediator> mediator = internal::Progression::Mediator::make();
    std::shared_ptr<internal::Progression> progression = internal::Progression::make(mediator);
};

class TimelinePaneProgressionTest : public support::WidgetTest {
protected:
    TimelinePaneProgressionTest()
    {
        pane = platform::ui::ViewController::make<CountingPane>();
        pane->exportButton.connect(exportButton);
        pane->exportFormatPopUpButton.connect(popUp);
        pane->progressIndicator.connect(indicator);
        pane->update();
        pane->updates = 0;
    }
    ~TimelinePaneProgressionTest() override
    {
        delete exportButton;
        delete popUp;
        delete indicator;
    }

    bool idle() const { return exportButton->isEnabled() && popUp->isEnabled() && indicator->isHidden(); }

    platform::ui::Button* exportButton = new platform::ui::Button;
    tavro::PopUpButton* popUp = tavro::PopUpButton::make();
    tavro::ProgressIndicator* indicator = new tavro::ProgressIndicator;
    std::shared_ptr<CountingPane> pane;
};

TEST_F(TimelinePaneProgressionTest, AFinishedProgressionIsDroppedAtOnce)
{
    Export done;
    done.mediator->finish();
    pane->setProgression(done.progression);
    EXPECT_TRUE(idle());
    EXPECT_EQ(pane->progression(), nullptr);
    EXPECT_EQ(indicator->doubleValue(), 0);
}

TEST_F(TimelinePaneProgressionTest, AnActiveExportLocksTheControlsUntilItEnds)
{
    for (auto end : { State::finished, State::cancelled }) {
        Export running;
        pane->setProgression(running.progression);
        running.mediator->progress(0.42);
        EXPECT_FALSE(exportButton->isEnabled());
        EXPECT_FALSE(popUp->isEnabled());
        EXPECT_FALSE(indicator->isHidden());
        EXPECT_DOUBLE_EQ(indicator->doubleValue(), 42);
        EXPECT_EQ(pane->progression(), running.progression);

        if (end == State::finished)
            running.mediator->finish();
        else
            running.mediator->cancel();
        EXPECT_TRUE(idle());
        EXPECT_EQ(pane->progression(), nullptr);
        EXPECT_EQ(indicator->doubleValue(), 0);
    }
}

TEST_F(TimelinePaneProgressionTest, TheSameProgressionAgainSubscribesOnce)
{
    Export running;
    pane->setProgression(running.progression);
    EXPECT_EQ(pane->updates, 1);
    pane->setProgression(running.progression);
    EXPECT_EQ(pane->updates, 1);
    running.mediator->progress(0.5);
    EXPECT_EQ(pane->updates, 2);
    // None after none changes nothing either.
    running.mediator->finish();
    const int afterEnd = pane->updates;
    pane->setProgression(nullptr);
    EXPECT_EQ(pane->updates, afterEnd);
}

TEST_F(TimelinePaneProgressionTest, AReplacedProgressionIsNoLongerFollowed)
{
    Export first;
    Export second;
    pane->setProgression(first.progression);
    pane->setProgression(second.progression);
    second.mediator->progress(0.25);
    const int updates = pane->updates;
    first.mediator->progress(0.9);
    first.mediator->finish();
    EXPECT_EQ(pane->updates, updates);
    EXPECT_EQ(pane->progression(), second.progression);
    EXPECT_DOUBLE_EQ(indicator->doubleValue(), 25);
}

// The pane of the storyboard in a window whose controller holds a document.
class TimelinePaneViewValueTest : public support::WidgetTest {
protected:
    void SetUp() override
    {
        support::WidgetTest::SetUp();
        tavro::registerResources();
        tavro::registerStoryboards();
        pane = tavro::construct<tavro::TimelineViewController>();
    }
    void TearDown() override
    {
        if (window)
            window->close();
        window.reset();
        windowController.reset();
        pane.reset();
        support::deleteReleasedWidgetsNow();
    }

    // The pane's view as the content of a window whose controller has `document`.
    void placeInWindow(const std::shared_ptr<platform::foundation::DocumentBase>& document)
    {
        window = platform::ui::Window::make(QRect(0, 0, 600, 240), platform::ui::styleMask::titled);
        window->setContentViewController(pane);
        windowController = platform::ui::WindowController::make();
        windowController->setWindow(window);
        windowController->setDocument(document);
    }

    studio::TimelineView& timeline() { return pane->timelineView.need(); }
    // The user's seek: the head moved, then the timeline's action.
    void seek(double time)
    {
        timeline().setTime(time);
        timeline().sendAction(timeline().action(), nullptr);
    }

    std::shared_ptr<tavro::TimelineViewController> pane;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::ui::WindowController> windowController;
};

TEST_F(TimelinePaneViewValueTest, WithoutAWindowOrItsDocumentNothingIsWritten)
{
    auto document = tavro::Document::make();
    timeline().setSecondLength(40);
    seek(1.0);
    EXPECT_EQ(document->configuration(), std::nullopt);

    // A window controller without a document, then with a document of another class.
    placeInWindow(nullptr);
    timeline().setSecondLength(45);
    EXPECT_EQ(document->configuration(), std::nullopt);
    auto foreign = persist::Document::make(nullptr, std::nullopt);
    windowController->setDocument(foreign);
    timeline().setSecondLength(50);
    seek(1.5);
    EXPECT_EQ(foreign->configuration(), std::nullopt);

    // Later changes are written as usual.
    windowController->setDocument(document);
    timeline().setSecondLength(55);
    ASSERT_TRUE(document->configuration());
    EXPECT_EQ(document->configuration()->view, (Configuration::View { 55.0, std::nullopt }));
}

TEST_F(TimelinePaneViewValueTest, TheZoomAndTheUsersSeeksAreWrittenFieldByField)
{
    auto document = tavro::Document::make();
    placeInWindow(document);
    timeline().setSecondLength(80);
    EXPECT_EQ(document->configuration(), (Configuration { Configuration::View { 80.0, std::nullopt }, std::nullopt }));

    // The head moved by code, not by the user: nothing.
    pane->setTime(0.7);
    pane->timeProperty()->setValue(0.9);
    EXPECT_EQ(document->configuration()->view, (Configuration::View { 80.0, std::nullopt }));

    seek(1.2);
    EXPECT_EQ(document->configuration(), (Configuration { Configuration::View { 80.0, 1.2 }, std::nullopt }));
    timeline().setSecondLength(60);
    EXPECT_EQ(document->configuration()->view, (Configuration::View { 60.0, 1.2 }));

    // Export settings already there stay.
    Configuration withExport = *document->configuration();
    withExport.view.reset();
    withExport.exportSettings = Configuration::Export {};
    document->setConfiguration(withExport);
    seek(0.4);
    EXPECT_EQ(document->configuration(), (Configuration { Configuration::View { std::nullopt, 0.4 }, Configuration::Export {} }));
}

TEST_F(TimelinePaneViewValueTest, TheTimeIsThePlayheadAndSendsOnlyOnSeeks)
{
    std::vector<double> sent;
    auto property = pane->timeProperty();
    property->signal().observeValues([&](double time) { sent.push_back(time); });
    pane->setTime(0.5);
    EXPECT_EQ(timeline().time(), 0.5);
    EXPECT_EQ(pane->time(), 0.5);
    property->setValue(0.75);
    EXPECT_EQ(timeline().time(), 0.75);
    EXPECT_TRUE(sent.empty());
    seek(1.25);
    EXPECT_EQ(sent, (std::vector<double> { 1.25 }));

    auto bare = platform::ui::ViewController::make<CountingPane>();
    EXPECT_EQ(bare->time(), 0);
    bare->setTime(2);
    EXPECT_EQ(bare->time(), 0);
}

TEST_F(TimelinePaneViewValueTest, TheRendererAloneReachesTheTimeline)
{
    auto renderer = studio::Renderer::make(studio::Composition::make(std::nullopt, std::nullopt, std::nullopt));
    pane->setRepresentedObject(renderer);
    EXPECT_EQ(timeline().renderer(), renderer);
    pane->setRepresentedObject(std::string("not a renderer"));
    EXPECT_EQ(timeline().renderer(), nullptr);
    pane->setRepresentedObject(renderer);
    pane->setRepresentedObject(std::any());
    EXPECT_EQ(timeline().renderer(), nullptr);
}

TEST_F(TimelinePaneViewValueTest, TheSceneConnectsTheToolbarTimelineAndExportControls)
{
    EXPECT_EQ(pane->toolbarView->timeline(), pane->timelineView.get());
    EXPECT_EQ(pane->playbackButton.get(), pane->toolbarView->playbackControlView()->playbackButton());
    EXPECT_TRUE(pane->playbackButton->playImage());
    EXPECT_TRUE(pane->playbackButton->pauseImage());
    EXPECT_EQ(pane->exportButton->action(), "export:");
    EXPECT_EQ(pane->progressIndicator->minValue(), 0);
    EXPECT_EQ(pane->progressIndicator->maxValue(), 100);
    EXPECT_TRUE(pane->progressIndicator->isHidden());
    EXPECT_TRUE(pane->exportButton->isEnabled());
    EXPECT_TRUE(pane->exportFormatPopUpButton->isEnabled());
}

TEST_F(TimelinePaneViewValueTest, TheZoomPopoverGetsTheTimelineView)
{
    auto scale = tavro::construct<tavro::TimelineViewController>()->storyboard()->instantiateControllerAs<studio::ToolbarScaleViewController>(QStringLiteral("ToolbarScaleViewController"));
    ASSERT_NE(scale, nullptr);
    EXPECT_FALSE(scale->isViewLoaded());
    pane->prepare(platform::ui::StoryboardSegue { QStringLiteral("zoom"), pane, scale }, nullptr);
    EXPECT_TRUE(scale->isViewLoaded());
    auto object = scale->representedObject();
    auto* held = std::any_cast<QPointer<studio::TimelineView>>(&object);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->data(), pane->timelineView.get());

    // Without the timeline view: an empty pointer.
    auto bare = platform::ui::ViewController::make<CountingPane>();
    bare->prepare(platform::ui::StoryboardSegue { QStringLiteral("zoom"), bare, scale }, nullptr);
    object = scale->representedObject();
    held = std::any_cast<QPointer<studio::TimelineView>>(&object);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->isNull());
}

TEST_F(TimelinePaneViewValueTest, TheFormatPopUpOffersGIFMOVAndMP4WithGIFChosenInEveryPane)
{
    auto& popUp = pane->exportFormatPopUpButton.need();
    std::vector<std::pair<QString, QString>> items;
    for (const auto& object : popUp.itemObjects())
        items.emplace_back(object->name(), object->identifier());
    const std::vector<std::pair<QString, QString>> expected { { "GIF", "gif" }, { "MOV", "mov" }, { "MP4", "mp4" } };
    EXPECT_EQ(items, expected);
    EXPECT_EQ(popUp.currentText(), "GIF");
    EXPECT_EQ(popUp.selectedItemObjectIdentifier(), QStringLiteral("gif"));

    // A choice stays with its pane.
    popUp.setSelectedItemObjectIdentifier(QStringLiteral("mp4"));
    auto next = tavro::construct<tavro::TimelineViewController>();
    EXPECT_EQ(next->exportFormatPopUpButton->selectedItemObjectIdentifier(), QStringLiteral("gif"));
}

class TimelinePaneSettingsTest : public TimelinePaneViewValueTest {
protected:
    std::shared_ptr<tavro::DocumentPreferenceViewController> settings()
    {
        return pane->storyboard()->instantiateControllerAs<tavro::DocumentPreferenceViewController>(QStringLiteral("DocumentPreferenceViewController"));
    }
    std::shared_ptr<tavro::DocumentPreferenceViewController> opened()
    {
        auto controller = settings();
        pane->prepare(platform::ui::StoryboardSegue { QStringLiteral("settings"), pane, controller }, nullptr);
        return controller;
    }
    // A document of a composition at 12 fps and the given configuration.
    std::shared_ptr<tavro::Document> documentWith(std::optional<Configuration> configuration)
    {
        auto document = tavro::Document::make();
        document->setComposition(studio::Composition::make(studio::Size(640, 360, 1.0), 12.0, std::nullopt));
        document->setConfiguration(std::move(configuration));
        return document;
    }
};

TEST_F(TimelinePaneSettingsTest, ThePopoverGetsAFreshModelOfTheDocumentEachTime)
{
    const persist::Setting::Resize fit { persist::Setting::Resize::Mode::fit, std::nullopt, std::nullopt, 320.0, 180.0 };
    media::Configuration::GIF gif;
    gif.repeatCount = 3;
    auto document = documentWith(Configuration { std::nullopt, Configuration::Export { fit, gif } });
    placeInWindow(document);

    auto controller = opened();
    EXPECT_TRUE(controller->isViewLoaded());
    auto model = controller->model();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->sourceInfo, tavro::DocumentPreferenceViewModel::SourceInfo::make(*document->composition()));
    EXPECT_EQ(model->frameRate->get(), 12);
    EXPECT_EQ(model->speedMultiplier->get(), 1);
    EXPECT_EQ(model->resize->get(), fit);
    EXPECT_EQ(model->repeatCount->get(), 3);
    EXPECT_EQ(controller->frameRateSetting->textField()->text(), "12");

    auto again = opened()->model();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, model);

    // Without a document, or one without a configuration: none where the source is missing.
    const auto defaults = tavro::DocumentPreferenceViewModel::make(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    for (auto configured : { false, true }) {
        // Held here: the window's controller refers to its document weakly.
        auto unconfigured = configured ? documentWith(std::nullopt) : nullptr;
        windowController->setDocument(unconfigured);
        auto bare = opened()->model();
        ASSERT_NE(bare, nullptr);
        EXPECT_EQ(bare->sourceInfo.has_value(), configured);
        EXPECT_EQ(bare->resize->get(), std::nullopt);
        EXPECT_EQ(bare->repeatCount->get(), defaults->repeatCount->get());
        EXPECT_EQ(bare->frameRate->get(), configured ? 12 : defaults->frameRate->get());
    }
}

TEST_F(TimelinePaneSettingsTest, ClosingThePopoverWritesTheModelIntoTheDocument)
{
    auto document = documentWith(std::nullopt);
    placeInWindow(document);
    // The zoom the pane recorded stays beside the export settings.
    timeline().setSecondLength(70);
    auto controller = opened();
    auto model = controller->model();
    model->frameRate->set(5);
    model->speedMultiplier->set(2);
    model->repeatCount->set(3);
    const persist::Setting::Resize fit { persist::Setting::Resize::Mode::fit, std::nullopt, std::nullopt, 320.0, 180.0 };
    model->resize->set(fit);
    pane->dismiss(controller);

    EXPECT_EQ(document->composition()->frameRate(), 5);
    ASSERT_TRUE(document->configuration());
    EXPECT_EQ(document->configuration()->view, (Configuration::View { 70.0, std::nullopt }));
    EXPECT_EQ(document->configuration()->exportSettings, (Configuration::Export { fit, tavro::makeGIFConfiguration(*model) }));
    EXPECT_EQ(document->configuration()->exportSettings->gif->repeatCount, 3);
}

// Typed into the popover, opened from the pane's Settings… or the toolbar's
// Configuration button, then the window closed by the window manager: the document
// keeps what was typed, and the popover goes with the window.
TEST_F(TimelinePaneSettingsTest, ClosingTheWindowCommitsAndClosesAnOpenPopover)
{
    for (const bool fromToolbar : { false, true }) {
        SCOPED_TRACE(fromToolbar ? "Configuration" : "Settings…");
        auto document = documentWith(std::nullopt);
        placeInWindow(document);
        window->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return window->isVisible(); }, std::chrono::seconds(60)));
        QAbstractButton* opener = fromToolbar ? static_cast<QAbstractButton*>(pane->toolbarView->configurationButton())
                                              : pane->view()->findChild<QAbstractButton*>(QStringLiteral("settings"));
        ASSERT_NE(opener, nullptr);
        EXPECT_TRUE(opener->isVisible() && opener->isEnabled());
        QTest::mouseClick(opener, Qt::LeftButton);
        auto const presented = pane->presentedViewControllers();
        ASSERT_EQ(presented.size(), 1u);
        auto settings = std::dynamic_pointer_cast<tavro::DocumentPreferenceViewController>(presented.front());
        ASSERT_NE(settings, nullptr);
        QPointer<QWidget> popover = settings->view()->window();
        ASSERT_TRUE(support::pumpUntil([&] { return popover && popover->isVisible(); }, std::chrono::seconds(60)));
        auto* field = settings->frameRateSetting->textField();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("5"));
        ASSERT_EQ(settings->model()->frameRate->get(), 5);

        QCloseEvent close;
        QApplication::sendEvent(window.get(), &close);
        EXPECT_EQ(document->composition()->frameRate(), 5);
        EXPECT_TRUE(pane->presentedViewControllers().empty());
        EXPECT_TRUE(!popover || !popover->isVisible());
    }
}

TEST_F(TimelinePaneSettingsTest, NothingIsWrittenWithoutADocumentOrAModel)
{
    auto document = documentWith(std::nullopt);
    // Not in the document's window yet.
    auto controller = opened();
    controller->model()->frameRate->set(5);
    pane->dismiss(controller);
    EXPECT_EQ(document->configuration(), std::nullopt);

    placeInWindow(document);
    auto modelless = settings();
    modelless->view();
    pane->dismiss(modelless);
    EXPECT_EQ(document->configuration(), std::nullopt);
    EXPECT_EQ(document->composition()->frameRate(), 12);
}

TEST_F(TimelinePaneViewValueTest, AnExportOnDisplayLocksTheExportControls)
{
    placeInWindow(tavro::Document::make());
    window->makeKeyAndOrderFront(nullptr);
    Export running;
    pane->setProgression(running.progression);
    running.mediator->progress(0.3);
    EXPECT_FALSE(pane->exportButton->isEnabled());
    EXPECT_FALSE(pane->exportFormatPopUpButton->isEnabled());
    EXPECT_FALSE(pane->progressIndicator->isHidden());
    EXPECT_DOUBLE_EQ(pane->progressIndicator->doubleValue(), 30);
    support::writeScreenshot(*pane->view(), QStringLiteral("exporting"));

    running.mediator->finish();
    EXPECT_TRUE(pane->exportButton->isEnabled());
    EXPECT_TRUE(pane->exportFormatPopUpButton->isEnabled());
    EXPECT_TRUE(pane->progressIndicator->isHidden());
    EXPECT_EQ(pane->progression(), nullptr);
}

}}
