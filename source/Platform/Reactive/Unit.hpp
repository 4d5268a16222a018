#pragma once

namespace platform::reactive {

// The value of a stream that only says "something happened".
struct Unit {
    bool operator==(const Unit&) const = default;
};

// The error type of a stream that never fails. It has no way to be made by users of a
// stream; operators that need one only ever copy it through.
struct NoError {
    bool operator==(const NoError&) const = default;
};

}
