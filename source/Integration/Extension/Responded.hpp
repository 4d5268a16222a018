#pragma once

#include "Platform/Network/DataRequest.hpp"
#include "Platform/Reactive/Signal.hpp"

#include <memory>
#include <string>

namespace integration {

// Bytes of a reply body.
using Data = std::string;

// A new signal over the outcome of `request`, delivered on the main queue: the
// transport error as its failure, or the body (whatever the HTTP status) as its one
// value, then completion; a reply without a body only completes. Each call adds
// one more handler to the request.
platform::reactive::Signal<Data, platform::network::HttpError> responded(const std::shared_ptr<platform::network::DataRequest>& request);

}
