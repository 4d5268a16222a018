#include "Tavro/Command/Command.hpp"

#include "Platform/Foundation/MainQueue.hpp"

#include <chrono>

namespace tavro {

void Command::async(std::shared_ptr<platform::foundation::SerialQueue> queue, std::optional<double> delay)
{
    const auto after = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(delay.value_or(0)));
    auto block = [held = shared_from_this()] { held->execute(); };
    if (queue)
        queue->asyncAfter(after, std::move(block));
    else
        platform::foundation::MainQueue::asyncAfter(after, std::move(block));
}

}
