#pragma once

#include "Platform/Foundation/Block.hpp"

#include <functional>
#include <string_view>

namespace platform::foundation {

// Runs a block that a queue took from its list. An exception escaping such a
// block has no caller left to reach, so it is a programming error: the process
// stops through `sturdel::fatal` with the queue's label and the error's
// description, which says where it happened (a bare std::terminate does not).
void runQueuedBlock(std::string_view label, const std::function<void()>& block);
void runQueuedBlock(std::string_view label, Block& block);

}
