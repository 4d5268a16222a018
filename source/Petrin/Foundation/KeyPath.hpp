#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace petrin {

struct KeyPathBeheaded;

// A dotted path into nested string-keyed dictionaries ("Announcement.Feedback.SkipCount"):
// a plain list of segments, first segment first. Not a typed member accessor.
struct KeyPath {
    std::vector<std::string> segments;

    KeyPath() = default;
    explicit KeyPath(std::vector<std::string> segments);
    // Splits at every "." and keeps every piece: "" gives one empty segment, "a..b"
    // an empty middle segment, a leading or trailing dot an empty first or last one.
    KeyPath(std::string_view dotted);
    KeyPath(const char* dotted);
    KeyPath(const std::string& dotted);

    friend bool operator==(const KeyPath&, const KeyPath&) = default;

    bool isEmpty() const { return segments.empty(); }
    // The segments joined with ".".
    std::string path() const;
    // The first segment and the rest; nothing for an empty path.
    std::optional<KeyPathBeheaded> behead() const;
};

struct KeyPathBeheaded {
    std::string head;
    KeyPath tail;
};

}
