#pragma once

#include <string>
#include <string_view>

namespace platform::network {

struct MIMEType {
    // The MIME type of a file name extension (without the dot, any case), from the
    // desktop's shared MIME database; "application/octet-stream" when unknown.
    static std::string forExtension(std::string_view extension);
};

}
