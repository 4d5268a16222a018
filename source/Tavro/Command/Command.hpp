#pragma once

#include "Platform/Foundation/SerialQueue.hpp"

#include <memory>
#include <optional>

namespace tavro {

// A user action as an object, made with its inputs; `execute()` does the work.
// Always held by std::shared_ptr: `async` keeps the command alive until it ran.
class Command : public std::enable_shared_from_this<Command> {
public:
    virtual ~Command() = default;

    virtual void execute() = 0;

    // Runs `execute()` once on `queue` (none: the main queue) after `delay` seconds
    // (none: 0). Always posted, never run inside the caller; the posted block holds
    // the command, so the caller may let it go at once. Each call is one execution;
    // nothing can be cancelled. Any thread.
    void async(std::shared_ptr<platform::foundation::SerialQueue> queue = nullptr, std::optional<double> delay = std::nullopt);
};

}
