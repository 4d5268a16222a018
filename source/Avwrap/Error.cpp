#include "Avwrap/Error.hpp"

#include <charconv>

namespace avwrap {

FFmpegError::FFmpegError(std::string description, int result)
    : m_description(std::move(description))
    , m_result(result)
{
}

std::string CodecError::description() const
{
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, static_cast<int>(m_id)).ptr;
    std::string text = m_kind == Kind::encoderNotFoundWithId ? "Encoder not found with id " : "Decoder not found with id ";
    text.append(digits, end);
    text += '.';
    return text;
}

}
