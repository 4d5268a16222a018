#pragma once

// Every public entry of the UI layer runs on the main thread; a call from any other
// thread is a programming error that stops the program with the place it came from.
namespace platform::ui::detail {

void checkMainThread(const char* file, int line);

}

#define PLATFORM_UI_ASSERT_MAIN_THREAD() ::platform::ui::detail::checkMainThread(__FILE__, __LINE__)
