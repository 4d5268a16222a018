#pragma once

// For this layer's .cpp files only: xcb replies and errors are malloc'd and freed
// with free(); one owner type for all of them.

#include <cstdlib>
#include <memory>

namespace platform::display {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

template<typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

}
