#include "Tavro/UI/View/View.Permission.hpp"

#include "Platform/UI/Application.hpp"
#include "Platform/UI/Button.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"
#include "Vistrel/Utility/Utility.Screen.hpp"

#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace tavro::test {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

// The window on the offscreen platform, both permissions answered by the test.
class SystemPermissionWindow : public support::WidgetTest {
protected:
    void SetUp() override
    {
        registerStoryboards();
    }
    void TearDown() override
    {
        if (controller && controller->isWindowLoaded())
            controller->window()->close();
        controller.reset();
        support::pumpUntil([] { return false; }, 10ms);
    }
    void show()
    {
        controller = construct<SystemPermissionWindowController>();
        controller->setPermissions({
            [this] { return canCapture; },
            [this] { return canControl; },
            [this] { return requestCount; },
        });
        controller->window()->makeKeyAndOrderFront(nullptr);
    }
    std::shared_ptr<SystemPermissionViewController> content()
    {
        return std::dynamic_pointer_cast<SystemPermissionViewController>(controller->window()->contentViewController());
    }
    static bool same(const QLabel* label, const QPixmap& image) { return label->pixmap().cacheKey() == image.cacheKey(); }

    bool canCapture = true;
    bool canControl = true;
    std::int64_t requestCount = 0;
    std::shared_ptr<SystemPermissionWindowController> controller;
};

TEST_F(SystemPermissionWindow, BothGrantedClosesItAtTheFirstUpdate)
{
    show();
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_EQ(content()->updateCount(), 1);
}

TEST_F(SystemPermissionWindow, RowsShowEachPermissionAndItClosesOnceBothHold)
{
    canControl = false;
    show();
    auto rows = content();
    ASSERT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(rows->authorizeScreenRecordingButton->title(), "Disable Screen Recording");
    EXPECT_EQ(rows->authorizeAccessibilityControlButton->title(), "Enable Accessibility");
    EXPECT_TRUE(same(rows->authorizationScreenRecordingStatus, statusImageOn()));
    EXPECT_TRUE(same(rows->authorizationAccessibilityControlStatus, statusImageOff()));
    EXPECT_TRUE(rows->isPolling());

    // Granted in the meantime: the next poll, a third of a second away, closes the window.
    EXPECT_EQ(rows->pollInterval(), std::chrono::nanoseconds(333'333'333));
    const int before = rows->updateCount();
    canControl = true;
    ASSERT_TRUE(support::pumpUntil([&] { return !controller->window()->isVisible(); }, 60s));
    EXPECT_EQ(rows->updateCount(), before + 1) << "closed by the first poll after the grant";
    EXPECT_FALSE(rows->isPolling());
    // The poll is gone with the window: nothing queued brings it back.
    const int updates = rows->updateCount();
    QCoreApplication::processEvents();
    EXPECT_EQ(rows->updateCount(), updates) << "no tick after hiding";
}

TEST_F(SystemPermissionWindow, OneWindowLivesAtATime)
{
    canCapture = false;
    show();
    auto first = controller;
    show();
    EXPECT_EQ(controller, first);
    EXPECT_EQ(controller->window(), first->window());
}

// Sheets at request counts 2, 5, 8 and none at 0, 1, 3, 4; a granted permission
// adds no request yet shows the sheet at those counts.
TEST_F(SystemPermissionWindow, TheProblemSheetComesAtEveryThirdRequestFromTheSecond)
{
    canControl = false;
    show();
    auto rows = content();
    for (std::int64_t count = 0; count <= 8; ++count) {
        requestCount = count;
        rows->toggleScreenRecording(nullptr);
        const bool presented = !rows->presentedViewControllers().empty();
        EXPECT_EQ(presented, count == 2 || count == 5 || count == 8) << count;
        for (const auto& child : rows->presentedViewControllers()) {
            EXPECT_NE(std::dynamic_pointer_cast<RecordingPermissionProblemViewController>(child), nullptr);
            rows->dismiss(child);
        }
        EXPECT_EQ(vistrel::ScreenUtility::captureAccessRequestCount(), 0) << "a request on X11 counts nothing";
    }
}

}}
}
