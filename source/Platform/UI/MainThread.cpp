#include "Platform/UI/MainThread.hpp"

#include "Platform/Foundation/MainQueue.hpp"
#include "Sturdel/Fatal.hpp"

#include <string>

namespace platform::ui::detail {

void checkMainThread(const char* file, int line)
{
    if (platform::foundation::MainQueue::isMainThread())
        return;
    sturdel::fatal("Code at " + std::string(file) + ":" + std::to_string(line) + " must run on main thread!");
}

}
