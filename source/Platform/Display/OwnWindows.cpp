#include "Platform/Display/OwnWindows.hpp"

#include <algorithm>
#include <mutex>

namespace platform::display {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<WindowId> ids;
};

Registry& registry()
{
    static auto* instance = new Registry;
    return *instance;
}

}

void OwnWindows::add(WindowId id)
{
    auto& r = registry();
    std::lock_guard guard(r.mutex);
    if (std::find(r.ids.begin(), r.ids.end(), id) == r.ids.end())
        r.ids.push_back(id);
}

void OwnWindows::remove(WindowId id)
{
    auto& r = registry();
    std::lock_guard guard(r.mutex);
    std::erase(r.ids, id);
}

bool OwnWindows::contains(WindowId id)
{
    auto& r = registry();
    std::lock_guard guard(r.mutex);
    return std::find(r.ids.begin(), r.ids.end(), id) != r.ids.end();
}

std::vector<WindowId> OwnWindows::all()
{
    auto& r = registry();
    std::lock_guard guard(r.mutex);
    return r.ids;
}

}
