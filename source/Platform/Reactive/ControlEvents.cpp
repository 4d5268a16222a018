#include "Platform/Reactive/ControlEvents.hpp"

#include <QObject>

#include <mutex>
#include <optional>
#include <unordered_map>

namespace platform::reactive {

namespace {

using UnitPipe = Signal<Unit, NoError>::Pipe;

// One action pipe per control that anybody asked about, dropped (and completed) when the
// control is destroyed. Shared by every thread, hence the mutex.
struct ActionRegistry {
    std::mutex mutex;
    std::unordered_map<const QObject*, UnitPipe> pipes;
};

ActionRegistry& registry()
{
    static auto* instance = new ActionRegistry;
    return *instance;
}

}

Signal<Unit, NoError> didSendAction(const QObject& control)
{
    auto& table = registry();
    {
        std::lock_guard guard(table.mutex);
        auto found = table.pipes.find(&control);
        if (found != table.pipes.end())
            return found->second.output;
    }
    auto pipe = Signal<Unit, NoError>::pipe();
    {
        std::lock_guard guard(table.mutex);
        auto [entry, inserted] = table.pipes.emplace(&control, pipe);
        if (!inserted)
            return entry->second.output;
    }
    const QObject* key = &control;
    QObject::connect(&control, &QObject::destroyed, [key] {
        std::optional<UnitPipe> ending;
        {
            auto& table = registry();
            std::lock_guard guard(table.mutex);
            auto found = table.pipes.find(key);
            if (found == table.pipes.end())
                return;
            ending = std::move(found->second);
            table.pipes.erase(found);
        }
        ending->input.sendCompleted();
    });
    return pipe.output;
}

void noteDidSendAction(const QObject& control)
{
    std::optional<Observer<Unit, NoError>> input;
    {
        auto& table = registry();
        std::lock_guard guard(table.mutex);
        auto found = table.pipes.find(&control);
        if (found == table.pipes.end())
            return;
        input = found->second.input;
    }
    input->send(Unit {});
}

}
