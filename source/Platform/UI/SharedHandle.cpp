#include "Platform/UI/SharedHandle.hpp"

#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/Window.hpp"

#include <unordered_map>

namespace platform::ui {

namespace {

std::unordered_map<QObject*, std::shared_ptr<QObject>>& handles()
{
    static std::unordered_map<QObject*, std::shared_ptr<QObject>> table;
    return table;
}

}

std::shared_ptr<QObject> sharedHandle(QObject* object)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (!object)
        return nullptr;
    // A window already has the shared_ptr its notifications are posted with.
    if (auto* window = qobject_cast<Window*>(object); window && window->shared())
        return window->shared();
    auto& table = handles();
    if (auto found = table.find(object); found != table.end())
        return found->second;
    auto handle = std::shared_ptr<QObject>(object, [](QObject*) { });
    table.emplace(object, handle);
    QObject::connect(object, &QObject::destroyed, [object] { handles().erase(object); });
    return handle;
}

}
