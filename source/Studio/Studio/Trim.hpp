#pragma once

#include "Platform/Foundation/Forward.hpp"

namespace studio {

// The seconds cut from the beginning and from the end of a frame source (`end` is
// measured back from the source's end, not a time position). Unchecked: its holder
// keeps both amounts non-negative and within the source. A plain value; any thread.
struct Trim {
    double start = 0;
    double end = 0;

    double duration() const { return start + end; }

    friend bool operator==(const Trim&, const Trim&) = default;

    void encode(platform::foundation::Encoder& encoder) const;
    static Trim decode(platform::foundation::Decoder& decoder);
};

}
