#pragma once

// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Tavro/Media/MediaCenterFixture.hpp"

#include "Internal/Preferences.hpp"
#include "Platform/Foundation/DocumentBase.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Studio/Media/QuickTime.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"
#include "Tavro/UI/View/QuadrantMovie.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace tavrotest {

// The editor's windows on a real X server (Xvfb with openbox) over a library of their
// own: HOME and the XDG folders in a temporary folder, the real store, and the
// application's preferences over the standard user defaults, so window frames and
// settings share one file as in the program (opened in the test program's private
// configuration folder before its first test).
class EditorTest : public MediaCenterTest {
protected:
    void SetUp() override
    {
        // The X server and the xcb application come first: the library's set-up would
        // otherwise make an offscreen one.
        XServer server;
        server.start();
        if (IsSkipped())
            return;
        MediaCenterTest::SetUp();
        if (HasFatalFailure())
            return;
        previous = internal::Preferences::shared();
        internal::Preferences::setShared(internal::Preferences::make(platform::foundation::UserDefaults::standard()));
        tavro::registerResources();
        tavro::registerStoryboards();
        controller = tavro::makeDocumentController();
        platform::foundation::DocumentController::setShared(controller);
    }

    void TearDown() override
    {
        if (controller) {
            for (auto& document : controller->documents())
                controller->removeDocument(document);
        }
        platform::foundation::DocumentController::setShared(nullptr);
        if (previous)
            internal::Preferences::setShared(previous);
        support::deleteReleasedWidgetsNow();
        MediaCenterTest::TearDown();
    }

    // A package saved by the application's document: one movie track of the quadrant
    // movie in a composition at 10 fps.
    std::filesystem::path savePackage(const std::string& name) { return saveMoviePackage(quadrantMovie(), name); }

    // The document opened for display through the shared document controller.
    std::shared_ptr<tavro::Document> open(const std::filesystem::path& package)
    {
        std::shared_ptr<platform::foundation::DocumentBase> opened;
        bool finished = false;
        platform::foundation::DocumentController::shared()->openDocument(package, true,
            [&](std::shared_ptr<platform::foundation::DocumentBase> document, bool, std::exception_ptr error) {
                EXPECT_FALSE(error);
                opened = std::move(document);
                finished = true;
            });
        EXPECT_TRUE(support::pumpUntil([&] { return finished; }, std::chrono::seconds(20)));
        return std::dynamic_pointer_cast<tavro::Document>(opened);
    }

    std::shared_ptr<persist::DocumentController> controller;

private:
    struct XServer : support::WindowManagerTest {
        void start() { SetUp(); }
        void TestBody() override { }
    };
    std::shared_ptr<internal::Preferences> previous;
};

}
