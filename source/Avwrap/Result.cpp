#include "Avwrap/Result.hpp"

#include "Avwrap/Error.hpp"
#include "Avwrap/FFmpeg.hpp"

#include <charconv>
#include <cstring>
#include <string>

namespace avwrap {

namespace detail {

bool isValidUTF8(std::string_view text)
{
    std::size_t index = 0;
    while (index < text.size()) {
        auto byte = static_cast<unsigned char>(text[index]);
        std::size_t length;
        std::uint32_t codePoint;
        if (byte < 0x80) {
            ++index;
            continue;
        } else if ((byte & 0xE0) == 0xC0) {
            length = 2;
            codePoint = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            codePoint = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            codePoint = byte & 0x07;
        } else {
            return false;
        }
        if (index + length > text.size())
            return false;
        for (std::size_t offset = 1; offset < length; ++offset) {
            auto next = static_cast<unsigned char>(text[index + offset]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode do not decode.
        static constexpr std::uint32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (codePoint < smallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        index += length;
    }
    return true;
}

std::string fallbackDescription(int result, std::optional<std::string_view> message)
{
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, result).ptr;
    std::string description = "Unknown error with code \"";
    description.append(digits, end);
    description += '"';
    if (message) {
        description += ' ';
        description += *message;
    }
    description += '.';
    return description;
}

}

Status handle(int result, bool retry, bool eof, std::optional<std::string_view> message)
{
    if (retry && result == AVERROR(EAGAIN))
        return Status::retry;
    if (eof && result == AVERROR_EOF)
        return Status::eof;
    if (result >= 0)
        return Status::success;

    char buffer[AV_ERROR_MAX_STRING_SIZE];
    std::memset(buffer, 0, sizeof buffer);
    av_strerror(result, buffer, sizeof buffer);
    std::string_view text(buffer, strnlen(buffer, sizeof buffer));
    if (detail::isValidUTF8(text))
        throw FFmpegError(std::string(text), result);
    auto description = detail::fallbackDescription(result, message);
    throw FFmpegError(std::move(description), result);
}

}
