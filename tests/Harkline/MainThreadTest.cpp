#include "Harkline/Observer/Notification/NotificationObserver.hpp"
#include "Harkline/Shortcut/Shortcut.hpp"
#include "Harkline/Shortcut/ShortcutCenter.hpp"

#include "Platform/Display/HotkeyService.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using namespace harkline;

void onAWorker(const std::function<void()>& block)
{
    std::thread(block).join();
}

TEST(MainThreadDeathTest, MainThreadClassesRefuseOtherThreads)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        { "shortcut center update", [] {
             auto center = ShortcutCenter::make(platform::display::FakeHotkeyService::make());
             auto shortcut = Shortcut::make();
             onAWorker([&] { center->update(shortcut); });
         } },
        { "notification observer activation", [] {
             auto observer = NotificationObserver::make(false);
             onAWorker([&] { observer->activate(); });
         } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_DEATH(testCase.call(), "Code at .*\\.cpp:[0-9]+ must run on main thread!");
    }
}

}}
