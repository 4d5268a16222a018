#include "Avwrap/Transcode/Session/OwnThread.hpp"

#include <thread>

#include <pthread.h>

namespace quillex {

void runOnOwnThread(const std::string& label, std::function<void()> block)
{
    std::thread([name = label.substr(0, 15), block = std::move(block)]() mutable {
        pthread_setname_np(pthread_self(), name.c_str());
        block();
        // Released here, on this thread, before it ends: what the block held may be
        // the last reference to a session.
        block = nullptr;
    }).detach();
}

}
