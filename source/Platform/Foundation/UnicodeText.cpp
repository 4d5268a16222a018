#include "Platform/Foundation/UnicodeText.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace platform::foundation {

namespace {

icu::UnicodeString unicode(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

// White space as regular expressions mean it by \s: [\t\n\f\r\p{Z}].
bool isSpace(UChar32 character)
{
    return character == '\t' || character == '\n' || character == '\f' || character == '\r'
        || character == 0x0B || u_isUWhiteSpace(character);
}

}

std::string lowercased(std::string_view text)
{
    return utf8(unicode(text).toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view text)
{
    return utf8(unicode(text).toUpper(icu::Locale::getRoot()));
}

std::string separatingUppercaseLetters(std::string_view text, std::string_view separator)
{
    std::string result;
    result.reserve(text.size() + text.size() / 4);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    bool isFirst = true;
    bool followsSpace = false;
    while (offset < length) {
        int32_t start = offset;
        UChar32 character;
        U8_NEXT(bytes, offset, length, character);
        if (character < 0)
            character = 0xFFFD;
        if (!isFirst && !followsSpace && u_charType(character) == U_UPPERCASE_LETTER)
            result.append(separator);
        result.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
        isFirst = false;
        followsSpace = isSpace(character);
    }
    return result;
}

}
