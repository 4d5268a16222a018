#include "Tavro/Media/Media.Center.Item.Actions.Filename.hpp"

#include <cstdint>
#include <cstdio>

namespace tavro {

namespace {

// One code point of UTF-8 at `at`, and how many bytes it takes; none (one byte) for a
// byte that starts no well-formed sequence (overlong forms and surrogates included).
struct Decoded {
    std::optional<char32_t> codePoint;
    std::size_t length = 1;
};

Decoded decode(std::string_view text, std::size_t at)
{
    auto byte = [&](std::size_t index) { return static_cast<std::uint8_t>(text[index]); };
    auto lead = byte(at);
    if (lead < 0x80)
        return { lead, 1 };
    std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size())
        return {};
    char32_t value = lead & (0xFF >> (length + 1));
    for (std::size_t index = 1; index < length; ++index) {
        auto next = byte(at + index);
        if ((next & 0xC0) != 0x80)
            return {};
        value = (value << 6) | (next & 0x3F);
    }
    const char32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {};
    return { value, length };
}

bool isLineBreak(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isControl(char32_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

bool isBidiControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Unicode's White_Space property.
bool isWhiteSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028
        || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}

std::optional<FilenameFault> filenameFault(std::string_view name)
{
    if (name.empty())
        return FilenameFault::empty;
    if (name == "." || name == "..")
        return FilenameFault::dots;
    if (name.size() > 255)
        return FilenameFault::tooLong;
    bool blank = true;
    for (std::size_t at = 0; at < name.size();) {
        auto decoded = decode(name, at);
        at += decoded.length;
        if (!decoded.codePoint) {
            blank = false;
            continue;
        }
        auto c = *decoded.codePoint;
        if (c == 0)
            return FilenameFault::nul;
        if (c == '/')
            return FilenameFault::slash;
        if (isLineBreak(c))
            return FilenameFault::lineBreak;
        if (isControl(c))
            return FilenameFault::controlCharacter;
        if (isBidiControl(c))
            return FilenameFault::bidiControl;
        blank = blank && isWhiteSpace(c);
    }
    if (blank)
        return FilenameFault::blank;
    return std::nullopt;
}

std::string printableFilename(std::string_view name)
{
    std::string printable;
    printable.reserve(name.size());
    char escape[16];
    for (std::size_t at = 0; at < name.size();) {
        auto decoded = decode(name, at);
        if (!decoded.codePoint) {
            std::snprintf(escape, sizeof escape, "\\x{%02X}", static_cast<unsigned>(static_cast<std::uint8_t>(name[at])));
            printable += escape;
        } else if (auto c = *decoded.codePoint; isControl(c) || isLineBreak(c) || isBidiControl(c)) {
            std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(c));
            printable += escape;
        } else {
            printable.append(name.substr(at, decoded.length));
        }
        at += decoded.length;
    }
    return printable;
}

}
