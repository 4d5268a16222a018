#pragma once

#include <filesystem>

namespace media {

// A writer of one file: the file it writes.
class URLWriter {
public:
    virtual ~URLWriter() = default;
    virtual const std::filesystem::path& url() const = 0;
};

}
