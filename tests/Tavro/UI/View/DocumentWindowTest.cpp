// The reactive headers name parameters `signals`: they come before any Qt header.
#include "Tavro/UI/View/Document/View.Document.hpp"

#include "Persist/Document/Document.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Toolbar.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"
#include "Tavro/UI/View/Document/View.Document.Split.hpp"
#include "Tavro/UI/View/Document/View.Document.Workspace.hpp"
#include "Support/WidgetApplication.hpp"

#include <gtest/gtest.h>

#include <QToolBar>

#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using Log = std::vector<std::string>;

// Counts the represented objects it is given and logs its will-appear.
class CountingContent : public platform::ui::ViewController {
public:
    int sets = 0;
    Log* log = nullptr;

    void setRepresentedObject(std::any object) override
    {
        ++sets;
        platform::ui::ViewController::setRepresentedObject(std::move(object));
    }

protected:
    void loadView() override
    {
        auto* view = new QWidget;
        view->setMinimumSize(10, 10);
        setView(view);
    }
    void viewWillAppear() override
    {
        if (log)
            log->push_back("willAppear");
    }
};

// Logs its fitting and whether it was visible then, and counts the invalidations.
class CountingWindow : public tavro::DocumentWindow {
public:
    Log* log = nullptr;
    int invalidations = 0;

    void willShow() override
    {
        log->push_back(std::string("willShow") + (isVisible() ? "+" : "-"));
        tavro::DocumentWindow::willShow();
    }
    void invalidateRestorableState() override
    {
        ++invalidations;
        tavro::DocumentWindow::invalidateRestorableState();
    }

protected:
    friend class platform::ui::Window;
    CountingWindow() = default;
};

// A pane that asks for a size of its own.
class SizedView : public QWidget {
public:
    QSize sizeHint() const override { return { 420, 236 }; }
};

class DocumentWindowTest : public support::WidgetTest {
protected:
    void SetUp() override
    {
        support::WidgetTest::SetUp();
        tavro::registerStoryboards();
    }

    void TearDown() override
    {
        platform::ui::Appearance::setApplication(std::nullopt);
        support::deleteReleasedWidgetsNow();
    }

    // A constructed controller whose content counts what it is handed.
    std::shared_ptr<tavro::DocumentWindowController> controllerWithCountingContent()
    {
        auto controller = tavro::construct<tavro::DocumentWindowController>();
        content = platform::ui::ViewController::make<CountingContent>();
        controller->window()->setContentViewController(content);
        return controller;
    }

    std::shared_ptr<CountingContent> content;
};

TEST_F(DocumentWindowTest, TheLoadedWindowIsDarkWithAnEmptyToolbarAndNoTitle)
{
    for (auto application : { platform::ui::Appearance::aqua(), platform::ui::Appearance::darkAqua() }) {
        platform::ui::Appearance::setApplication(application);
        auto controller = tavro::construct<tavro::DocumentWindowController>();
        auto window = controller->window();
        ASSERT_NE(std::dynamic_pointer_cast<tavro::DocumentWindow>(window), nullptr);
        EXPECT_EQ(window->titleVisibility(), platform::ui::WindowTitleVisibility::hidden);
        using namespace platform::ui::styleMask;
        EXPECT_EQ(window->styleMask(), titled | closable | miniaturizable | resizable | unifiedTitleAndToolbar);
        auto toolbar = window->toolbar();
        ASSERT_NE(toolbar, nullptr);
        EXPECT_EQ(toolbar->identifier().toUtf8(), QByteArray("\xE2\x80\xA6"));
        EXPECT_TRUE(toolbar->items().empty());
        EXPECT_TRUE(toolbar->showsBaselineSeparator());
        EXPECT_EQ(platform::ui::effectiveAppearance(window.get()), platform::ui::Appearance::vibrantDark());
        EXPECT_NE(std::dynamic_pointer_cast<tavro::DocumentViewController>(window->contentViewController()), nullptr);
    }
}

TEST_F(DocumentWindowTest, TheDocumentHandsItsCompositionAndFrameNameOver)
{
    auto controller = controllerWithCountingContent();
    auto composition = studio::Composition::make(std::nullopt, std::nullopt, std::nullopt);
    auto document = tavro::Document::make();
    document->setComposition(composition);
    document->setFileURL(std::filesystem::path("/library/Compositions/2024-05-01 09.30.12.tavro"));

    document->addWindowController(controller);
    EXPECT_EQ(content->sets, 1);
    EXPECT_EQ(content->representedObjectAs<studio::Composition>(), composition);
    // Named when shown, once placed: a name stores the frame the window has then.
    EXPECT_EQ(controller->window()->frameAutosaveName(), "");
    controller->showWindow(nullptr);
    EXPECT_EQ(controller->window()->frameAutosaveName(), "DocumentWindow 2024-05-01 09.30.12");

    // The same document again hands over again.
    controller->setOwningDocument(document);
    EXPECT_EQ(content->sets, 2);
    EXPECT_EQ(content->representedObjectAs<studio::Composition>(), composition);

    document->removeWindowController(controller);
    EXPECT_EQ(content->sets, 3);
    EXPECT_FALSE(content->representedObject().has_value());
    // The window keeps its frame name.
    EXPECT_EQ(controller->window()->frameAutosaveName(), "DocumentWindow 2024-05-01 09.30.12");
}

TEST_F(DocumentWindowTest, OtherDocumentsAndMissingCompositionsHandNothingOver)
{
    auto composition = studio::Composition::make(std::nullopt, std::nullopt, std::nullopt);
    // Another class of document: nothing, and no frame name.
    auto controller = controllerWithCountingContent();
    auto other = persist::Document::make(composition, std::nullopt);
    other->setFileURL(std::filesystem::path("/library/Compositions/other.tavro"));
    other->addWindowController(controller);
    EXPECT_EQ(content->sets, 1);
    EXPECT_FALSE(content->representedObject().has_value());
    controller->showWindow(nullptr);
    EXPECT_EQ(controller->window()->frameAutosaveName(), "");

    // Ours without composition: nothing, but a frame name ("unknown" without a file).
    controller = controllerWithCountingContent();
    auto empty = tavro::Document::make();
    empty->addWindowController(controller);
    EXPECT_EQ(content->sets, 1);
    EXPECT_FALSE(content->representedObject().has_value());
    controller->showWindow(nullptr);
    EXPECT_EQ(controller->window()->frameAutosaveName(), "DocumentWindow unknown");
}

TEST_F(DocumentWindowTest, TheFirstShowingFitsTheContentBeforeItAppears)
{
    Log log;
    auto window = tavro::ThemeWindow::make<CountingWindow>(QRect(0, 0, 200, 100), platform::ui::styleMask::titled);
    window->log = &log;
    window->setToolbar(platform::ui::Toolbar::make("strip"));
    auto controller = platform::ui::ViewController::make<CountingContent>();
    controller->log = &log;
    auto* view = new SizedView;
    controller->setView(view);
    window->setContentViewController(controller);

    window->orderFront(nullptr);
    EXPECT_EQ(log, (Log { "willShow-", "willAppear" }));
    EXPECT_NEAR(view->width(), 420, 1);
    EXPECT_NEAR(view->height(), 236, 1);
    EXPECT_EQ(window->invalidations, 1);

    // Visible already, or ordered out: never fitted again.
    window->orderFront(nullptr);
    window->orderOut(nullptr);
    EXPECT_EQ(log, (Log { "willShow-", "willAppear" }));
    EXPECT_EQ(window->invalidations, 3);
    EXPECT_EQ(window->restorableStateInvalidations(), 3);
}

TEST_F(DocumentWindowTest, WithoutContentViewShowingLeavesTheSize)
{
    Log log;
    auto window = tavro::ThemeWindow::make<CountingWindow>(QRect(0, 0, 200, 100), platform::ui::styleMask::titled);
    window->log = &log;
    window->orderFront(nullptr);
    EXPECT_EQ(log, (Log { "willShow-" }));
    EXPECT_EQ(window->size(), QSize(200, 100));
}

}}
