#pragma once

#include "Sturdel/Wrapper.hpp"

#include <memory>

namespace sturdel {

// A box holding an object weakly: reads give a strong reference, or null once the
// last strong reference elsewhere is gone. No locking.
template<typename Object>
class Weak final : public MutableWrapper<std::shared_ptr<Object>> {
public:
    explicit Weak(const std::shared_ptr<Object>& object = nullptr)
        : m_wrapped(object)
    {
    }

    static std::shared_ptr<Weak> make(const std::shared_ptr<Object>& object = nullptr)
    {
        return std::make_shared<Weak>(object);
    }

    std::shared_ptr<Object> get() const override { return m_wrapped.lock(); }
    void set(std::shared_ptr<Object> object) override { m_wrapped = object; }

private:
    std::weak_ptr<Object> m_wrapped;
};

}
