#pragma once

namespace sturdel {

// The handle of a subscription or registration, held by std::shared_ptr: disposing
// it ends what it stands for, once; disposing again does nothing.
class Disposable {
public:
    virtual ~Disposable() = default;

    virtual bool isDisposed() const = 0;
    virtual void dispose() = 0;
};

}
