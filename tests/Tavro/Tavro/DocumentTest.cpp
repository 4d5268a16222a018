#include "Tavro/Tavro/Tavro.Document.hpp"

#include "Platform/Foundation/DocumentBase.hpp"
#include "Platform/Reactive/TestScheduler.hpp"
#include "Platform/UI/Window.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WidgetApplication.hpp"
#include "Tavro/UI/View/Document/View.Document.hpp"

#include <chrono>
#include <exception>
#include <filesystem>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Autosaves wait on a scheduler of the test's own, so none runs after a test ended.
class DocumentTest : public support::WidgetTest {
protected:
    void SetUp() override
    {
        registerStoryboards();
        platform::foundation::DocumentController::setShared(nullptr);
    }

    void TearDown() override
    {
        for (auto const& window : platform::ui::Application::shared().windows())
            window->close();
        platform::foundation::DocumentController::setShared(nullptr);
    }

    static std::shared_ptr<DocumentWindowController> editor(const std::shared_ptr<platform::foundation::DocumentBase>& document)
    {
        auto controllers = document->windowControllers();
        return controllers.size() == 1 ? std::dynamic_pointer_cast<DocumentWindowController>(controllers.front()) : nullptr;
    }

    std::shared_ptr<platform::reactive::TestScheduler> scheduler = platform::reactive::TestScheduler::make();
    support::TemporaryDirectory folder;
};

TEST_F(DocumentTest, ADocumentWithoutCompositionGetsAnEditorAndAnEmptyComposition)
{
    auto document = Document::make(scheduler);
    document->makeWindowControllers();
    auto controller = editor(document);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->document(), document);
    auto composition = document->composition();
    ASSERT_NE(composition, nullptr);
    auto const defaults = studio::Composition::make();
    EXPECT_EQ(composition->size(), defaults->size());
    EXPECT_EQ(composition->frameRate(), defaults->frameRate());
    EXPECT_TRUE(composition->tracks().empty());

    document->removeWindowController(controller);
    EXPECT_EQ(controller->document(), nullptr);
}

TEST_F(DocumentTest, ADocumentWithACompositionKeepsIt)
{
    auto document = Document::make(scheduler);
    auto composition = studio::Composition::make(studio::Size(320, 200, 1.0), 12.0);
    document->setComposition(composition);
    document->makeWindowControllers();
    EXPECT_NE(editor(document), nullptr);
    EXPECT_EQ(document->composition(), composition);
}

TEST_F(DocumentTest, OpeningForDisplayShowsTheEditor)
{
    auto package = fs::path(folder.path()) / "Item.tavro";
    auto saved = persist::Document::make(studio::Composition::make(studio::Size(64, 48, 1.0), 10.0), std::nullopt, scheduler);
    bool savedDone = false;
    saved->save(package, "Document", platform::foundation::SaveOperation::saveAs, [&](std::exception_ptr error) {
        EXPECT_FALSE(error);
        savedDone = true;
    });
    ASSERT_TRUE(support::pumpUntil([&] { return savedDone; }, 60s));

    auto controller = makeDocumentController(scheduler);
    EXPECT_EQ(platform::foundation::DocumentController::shared(), controller);
    std::shared_ptr<platform::foundation::DocumentBase> opened;
    bool shownBeforeCompletion = false;
    controller->openDocument(package, true, [&](auto document, bool, std::exception_ptr error) {
        EXPECT_FALSE(error);
        opened = document;
        auto shown = document ? editor(document) : nullptr;
        shownBeforeCompletion = shown && shown->window()->isVisible();
    });
    ASSERT_TRUE(support::pumpUntil([&] { return opened != nullptr; }, 60s));
    auto document = std::dynamic_pointer_cast<Document>(opened);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(shownBeforeCompletion);
    EXPECT_EQ(document->composition()->size(), studio::Size(64, 48, 1.0));

    // Opened again, the same document shows the same window.
    std::shared_ptr<platform::foundation::DocumentBase> again;
    editor(document)->window()->orderOut(nullptr);
    controller->openDocument(package, true, [&](auto document, bool wasOpen, std::exception_ptr) {
        EXPECT_TRUE(wasOpen);
        again = document;
    });
    ASSERT_TRUE(support::pumpUntil([&] { return again != nullptr; }, 60s));
    EXPECT_EQ(again, opened);
    EXPECT_EQ(document->windowControllers().size(), 1u);
    EXPECT_TRUE(editor(document)->window()->isVisible());
}

TEST_F(DocumentTest, OpeningWithoutDisplayMakesNoWindow)
{
    auto package = fs::path(folder.path()) / "Item.tavro";
    auto saved = persist::Document::make(studio::Composition::make(), std::nullopt, scheduler);
    bool savedDone = false;
    saved->save(package, "Document", platform::foundation::SaveOperation::saveAs, [&](std::exception_ptr) { savedDone = true; });
    ASSERT_TRUE(support::pumpUntil([&] { return savedDone; }, 60s));
    auto controller = makeDocumentController(scheduler);
    std::shared_ptr<platform::foundation::DocumentBase> opened;
    controller->openDocument(package, false, [&](auto document, bool, std::exception_ptr) { opened = document; });
    ASSERT_TRUE(support::pumpUntil([&] { return opened != nullptr; }, 60s));
    EXPECT_TRUE(opened->windowControllers().empty());
}

}}
}
