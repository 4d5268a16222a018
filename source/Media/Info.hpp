#pragma once

#include <memory>
#include <utility>

namespace media {

// Holds the platform object that a source description describes; subclasses add
// the description's own interface. Immutable.
template<typename Base>
class Info {
public:
    explicit Info(std::shared_ptr<Base> base) : m_base(std::move(base)) { }
    virtual ~Info() = default;

    const std::shared_ptr<Base>& base() const { return m_base; }

private:
    std::shared_ptr<Base> m_base;
};

}
