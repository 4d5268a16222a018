#include "Platform/Network/HttpError.hpp"

namespace platform::network {

HttpError::HttpError(Kind kind, std::string description)
    : m_kind(kind)
    , m_description(std::move(description))
{
}

}
