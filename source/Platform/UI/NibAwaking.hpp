#pragma once

namespace platform::ui {

// Objects of a scene or nib that want a call once the scene is built and every
// outlet of it is connected.
class NibAwaking {
public:
    virtual ~NibAwaking() = default;
    virtual void awakeFromNib() { }
};

}
