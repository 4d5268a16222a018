#pragma once

#include "Avwrap/FFmpeg.hpp"
#include "Avwrap/Identable.hpp"

#include <memory>
#include <string>

namespace avwrap {

// Owns one AVFormatContext; the subclasses open it for reading or create it for
// writing and free it on release. Not thread-safe: a format and its streams are
// used from one thread or serial queue at a time.
class Format : public Identifiable, public std::enable_shared_from_this<Format> {
public:
    ~Format() override = default;
    Format(const Format&) = delete;
    Format& operator=(const Format&) = delete;

    AVFormatContext* pointer() const { return m_pointer; }

    // The context's url, set by FFmpeg on opening or creation.
    std::string url() const { return m_pointer->url ? std::string(m_pointer->url) : std::string(); }

protected:
    explicit Format(AVFormatContext* pointer) : m_pointer(pointer) { }

    AVFormatContext* m_pointer;
};

}
