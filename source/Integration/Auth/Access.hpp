#pragma once

#include <string>

namespace integration {

// The client credentials a service issued to the application. Configuration read at
// run time, never compiled in.
struct Access {
    std::string key;    // sent as "client_id"
    std::string secret; // sent as "client_secret"; may be empty

    bool operator==(const Access&) const = default;
};

}
