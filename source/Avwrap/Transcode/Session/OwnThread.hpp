#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace quillex {

// Runs `block` on a new thread of its own, named `label` (cut to the 15 characters a
// thread name holds), detached: the thread ends when the block returns, and the block
// keeps alive whatever it uses.
//
// For loops that sleep or wait for their whole run (a transcoding session, a pull
// request, a push loop). On the shared ThreadPool each of them would hold a worker
// until it ends, and as many of them as the pool has workers would starve every other
// strand of the process (the log's queue among them). Throws std::system_error when
// no thread can be started.
void runOnOwnThread(const std::string& label, std::function<void()> block);

// How many blocks started by `runOnOwnThread` have not yet returned and let go of
// what they held.
std::size_t runningOwnThreadCount();

// Waits at most `timeout` until every such block has returned and let go; whether they all did.
// For the end of a process that must not exit while a session still tears down.
bool waitUntilOwnThreadsEnd(std::chrono::milliseconds timeout);

}
