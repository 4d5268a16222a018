#include "Sturdel/Error.hpp"

namespace sturdel {

const char* Error::what() const noexcept
{
    try {
        m_what = description();
    } catch (...) {
        m_what = "Error";
    }
    return m_what.c_str();
}

}
