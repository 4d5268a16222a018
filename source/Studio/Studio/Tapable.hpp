#pragma once

namespace studio {

// A marker of the library's tappable objects; it asks nothing of them.
class Tapable {
protected:
    Tapable() = default;
    ~Tapable() = default;
};

}
