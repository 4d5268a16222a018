#include "Platform/Foundation/KeyedCoding.hpp"
#include "Platform/Foundation/KeyedCodingError.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"
#include "Platform/Foundation/PropertyListText.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace platform::foundation {

namespace {

// MARK: Writing

class XMLWriter {
public:
    std::string write(const PropertyList& root)
    {
        m_out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                "<plist version=\"1.0\">\n";
        writeValue(root, 0, {});
        m_out += "</plist>\n";
        return std::move(m_out);
    }

private:
    void indent(std::size_t depth) { m_out.append(depth, '\t'); }

    void writeText(const std::string& text, const CodingPath& path)
    {
        if (!propertylisttext::isValidUTF8(text))
            throw EncodingError(path, "Text is not valid UTF-8.");
        for (std::size_t index = 0; index < text.size(); ++index) {
            char c = text[index];
            switch (c) {
            case '&': m_out += "&amp;"; break;
            case '<': m_out += "&lt;"; break;
            case '>': m_out += "&gt;"; break;
            // A literal carriage return would come back as a line feed.
            case '\r': m_out += "&#13;"; break;
            case '\n':
            case '\t': m_out += c; break;
            default:
                // XML 1.0 cannot carry the other control characters, U+FFFE or U+FFFF at
                // all, not even as references: a file holding one is no XML that any
                // reader accepts, so the text is refused instead.
                if (static_cast<unsigned char>(c) < 0x20)
                    throw EncodingError(path, "Text holds a control character that XML cannot carry.");
                if (static_cast<unsigned char>(c) == 0xEF && index + 2 < text.size() && static_cast<unsigned char>(text[index + 1]) == 0xBF
                    && (static_cast<unsigned char>(text[index + 2]) & 0xFE) == 0xBE)
                    throw EncodingError(path, "Text holds U+FFFE or U+FFFF, which XML cannot carry.");
                m_out += c;
            }
        }
    }

    void writeElement(std::string_view tag, std::string_view content, std::size_t depth)
    {
        indent(depth);
        m_out += '<';
        m_out += tag;
        m_out += '>';
        m_out += content;
        m_out += "</";
        m_out += tag;
        m_out += ">\n";
    }

    static std::string realText(double value)
    {
        if (std::isnan(value))
            return "nan";
        if (std::isinf(value))
            return value > 0 ? "+infinity" : "-infinity";
        char digits[32];
        auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        return std::string(digits, end);
    }

    static std::string dateText(PropertyList::Date date, const CodingPath& path)
    {
        using namespace std::chrono;
        double unix = date.unixTime();
        // Years 0000-9999 only: the form has four digits for the year.
        if (!std::isfinite(unix) || unix < -62167219200.0 || unix >= 253402300800.0)
            throw EncodingError(path, "Date is outside the years the XML form can hold.");
        auto seconds = static_cast<std::int64_t>(std::floor(unix));
        sys_seconds moment { std::chrono::seconds(seconds) };
        auto day = floor<days>(moment);
        year_month_day civil { day };
        hh_mm_ss time { moment - day };
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(civil.year()),
            static_cast<unsigned>(civil.month()), static_cast<unsigned>(civil.day()), static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
        return text;
    }

    void writeValue(const PropertyList& value, std::size_t depth, const CodingPath& path)
    {
        switch (value.kind()) {
        case PropertyList::Kind::boolean:
            indent(depth);
            m_out += *value.boolean() ? "<true/>\n" : "<false/>\n";
            break;
        case PropertyList::Kind::integer: {
            char digits[24];
            auto end = std::to_chars(digits, digits + sizeof digits, *value.integer()).ptr;
            writeElement("integer", std::string_view(digits, static_cast<std::size_t>(end - digits)), depth);
            break;
        }
        case PropertyList::Kind::real:
            writeElement("real", realText(*value.real()), depth);
            break;
        case PropertyList::Kind::date:
            writeElement("date", dateText(*value.date(), path), depth);
            break;
        case PropertyList::Kind::string:
            indent(depth);
            m_out += "<string>";
            writeText(*value.string(), path);
            m_out += "</string>\n";
            break;
        case PropertyList::Kind::data: {
            indent(depth);
            m_out += "<data>\n";
            std::string encoded = propertylisttext::base64(*value.data());
            for (std::size_t i = 0; i < encoded.size(); i += 68) {
                indent(depth);
                m_out.append(encoded, i, 68);
                m_out += '\n';
            }
            indent(depth);
            m_out += "</data>\n";
            break;
        }
        case PropertyList::Kind::array: {
            auto& array = *value.array();
            indent(depth);
            if (array.empty()) {
                m_out += "<array/>\n";
                break;
            }
            m_out += "<array>\n";
            for (std::size_t i = 0; i < array.size(); ++i)
                writeValue(array[i], depth + 1, detail::appending(path, "Index " + std::to_string(i)));
            indent(depth);
            m_out += "</array>\n";
            break;
        }
        case PropertyList::Kind::dictionary: {
            auto& dictionary = *value.dictionary();
            indent(depth);
            if (dictionary.empty()) {
                m_out += "<dict/>\n";
                break;
            }
            m_out += "<dict>\n";
            for (auto& [key, element] : dictionary) {
                auto elementPath = detail::appending(path, key);
                indent(depth + 1);
                m_out += "<key>";
                writeText(key, elementPath);
                m_out += "</key>\n";
                writeValue(element, depth + 1, elementPath);
            }
            indent(depth);
            m_out += "</dict>\n";
            break;
        }
        }
    }

    std::string m_out;
};

// MARK: Reading

[[noreturn]] void corruptXML(std::string text)
{
    throw DecodingError::dataCorrupted({}, "The data is not a valid XML property list: " + std::move(text));
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

class XMLReader {
public:
    explicit XMLReader(std::string_view text) : m_text(text) { }

    PropertyList read()
    {
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF")
            m_position = 3;
        skipMisc(true);
        Tag tag = readTag();
        std::optional<PropertyList> value;
        if (tag.name == "plist") {
            if (tag.isClosing || tag.isEmpty)
                corruptXML("the plist element holds no value.");
            skipMisc(false);
            value = readValue(readTag(), 1);
            skipMisc(false);
            Tag end = readTag();
            if (!end.isClosing || end.name != "plist")
                corruptXML("the plist element holds more than one value.");
        } else {
            value = readValue(tag, 1);
        }
        skipMisc(false);
        if (m_position != m_text.size())
            corruptXML("content after the document's end.");
        return std::move(*value);
    }

private:
    struct Tag {
        std::string_view name;
        bool isClosing = false;
        bool isEmpty = false;
    };

    bool startsWith(std::string_view prefix) const { return m_text.substr(m_position, prefix.size()) == prefix; }

    void skipPast(std::string_view terminator, const char* what)
    {
        auto found = m_text.find(terminator, m_position);
        if (found == std::string_view::npos)
            corruptXML(std::string("unterminated ") + what + ".");
        m_position = found + terminator.size();
    }

    // Whitespace, comments, processing instructions, and (in the prolog) the DOCTYPE.
    void skipMisc(bool prolog)
    {
        while (m_position < m_text.size()) {
            if (isSpace(m_text[m_position])) {
                ++m_position;
            } else if (startsWith("<!--")) {
                skipPast("-->", "comment");
            } else if (startsWith("<?")) {
                skipPast("?>", "processing instruction");
            } else if (prolog && startsWith("<!DOCTYPE")) {
                int depth = 0;
                for (; m_position < m_text.size(); ++m_position) {
                    char c = m_text[m_position];
                    if (c == '[')
                        ++depth;
                    else if (c == ']')
                        --depth;
                    else if (c == '>' && depth <= 0)
                        break;
                }
                if (m_position >= m_text.size())
                    corruptXML("unterminated DOCTYPE.");
                ++m_position;
            } else {
                return;
            }
        }
    }

    Tag readTag()
    {
        if (m_position >= m_text.size() || m_text[m_position] != '<')
            corruptXML("expected an element.");
        ++m_position;
        Tag tag;
        if (m_position < m_text.size() && m_text[m_position] == '/') {
            tag.isClosing = true;
            ++m_position;
        }
        std::size_t nameStart = m_position;
        while (m_position < m_text.size() && !isSpace(m_text[m_position]) && m_text[m_position] != '>' && m_text[m_position] != '/')
            ++m_position;
        tag.name = m_text.substr(nameStart, m_position - nameStart);
        if (tag.name.empty())
            corruptXML("element without a name.");
        // Attributes (the plist version) carry nothing this reader needs.
        char quote = 0;
        for (; m_position < m_text.size(); ++m_position) {
            char c = m_text[m_position];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (m_position >= m_text.size())
            corruptXML("unterminated tag.");
        tag.isEmpty = !tag.isClosing && m_text[m_position - 1] == '/';
        ++m_position;
        return tag;
    }

    // Character data up to the closing tag of `name`, with references and CDATA resolved.
    std::string readContent(const Tag& open)
    {
        if (open.isEmpty)
            return {};
        std::string text;
        while (true) {
            if (m_position >= m_text.size())
                corruptXML("unterminated <" + std::string(open.name) + ">.");
            char c = m_text[m_position];
            if (c == '&') {
                readReference(text);
            } else if (c == '<') {
                if (startsWith("<![CDATA[")) {
                    std::size_t start = m_position + 9;
                    skipPast("]]>", "CDATA section");
                    text.append(m_text.substr(start, m_position - 3 - start));
                } else if (startsWith("<!--")) {
                    skipPast("-->", "comment");
                } else {
                    Tag close = readTag();
                    if (!close.isClosing || close.name != open.name)
                        corruptXML("<" + std::string(open.name) + "> holds an element.");
                    break;
                }
            } else {
                // Line ends in XML text read as line feeds.
                if (c == '\r') {
                    text += '\n';
                    if (m_position + 1 < m_text.size() && m_text[m_position + 1] == '\n')
                        ++m_position;
                } else {
                    text += c;
                }
                ++m_position;
            }
        }
        if (!propertylisttext::isValidUTF8(text))
            corruptXML("text is not valid UTF-8.");
        return text;
    }

    void readReference(std::string& text)
    {
        auto end = m_text.find(';', m_position);
        if (end == std::string_view::npos || end - m_position > 12)
            corruptXML("bad entity reference.");
        std::string_view name = m_text.substr(m_position + 1, end - m_position - 1);
        m_position = end + 1;
        if (name == "lt")
            text += '<';
        else if (name == "gt")
            text += '>';
        else if (name == "amp")
            text += '&';
        else if (name == "quot")
            text += '"';
        else if (name == "apos")
            text += '\'';
        else if (name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x' || name[1] == 'X';
            std::string_view digits = name.substr(hex ? 2 : 1);
            std::uint32_t scalar = 0;
            auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), scalar, hex ? 16 : 10);
            if (digits.empty() || error != std::errc() || ptr != digits.data() + digits.size() || scalar == 0
                || !propertylisttext::appendUTF8(text, scalar))
                corruptXML("bad character reference.");
        } else {
            corruptXML("unknown entity &" + std::string(name) + ";.");
        }
    }

    static std::int64_t integerValue(std::string_view text)
    {
        text = trimmed(text);
        bool negative = false;
        if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
            negative = text[0] == '-';
            text.remove_prefix(1);
        }
        int base = 10;
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            text.remove_prefix(2);
        }
        std::uint64_t magnitude = 0;
        auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
        if (text.empty() || error != std::errc() || ptr != text.data() + text.size())
            corruptXML("bad integer \"" + std::string(text) + "\".");
        if (negative) {
            if (magnitude > (1ull << 63))
                corruptXML("integer does not fit in 64 bits.");
            return static_cast<std::int64_t>(0 - magnitude);
        }
        if (magnitude >= (1ull << 63))
            corruptXML("integer does not fit in 64 bits.");
        return static_cast<std::int64_t>(magnitude);
    }

    static double realValue(std::string_view text)
    {
        text = trimmed(text);
        if (equalsIgnoringCase(text, "nan") || equalsIgnoringCase(text, "+nan") || equalsIgnoringCase(text, "-nan"))
            return NAN;
        for (std::string_view word : { "inf", "infinity" }) {
            if (equalsIgnoringCase(text, word) || (text.size() > 1 && text[0] == '+' && equalsIgnoringCase(text.substr(1), word)))
                return INFINITY;
            if (text.size() > 1 && text[0] == '-' && equalsIgnoringCase(text.substr(1), word))
                return -INFINITY;
        }
        std::string_view digits = text;
        if (!digits.empty() && digits[0] == '+') {
            digits.remove_prefix(1);
            if (!digits.empty() && digits[0] == '-')
                corruptXML("bad real \"" + std::string(text) + "\".");
        }
        double value = 0;
        auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || error != std::errc() || ptr != digits.data() + digits.size())
            corruptXML("bad real \"" + std::string(text) + "\".");
        return value;
    }

    static PropertyList::Date dateValue(std::string_view text)
    {
        using namespace std::chrono;
        text = trimmed(text);
        // YYYY-MM-DDTHH:MM:SS, optionally with a fraction, then Z.
        auto field = [&](std::size_t at, std::size_t length) -> int {
            int value = 0;
            for (std::size_t i = at; i < at + length; ++i) {
                if (i >= text.size() || text[i] < '0' || text[i] > '9')
                    corruptXML("bad date \"" + std::string(text) + "\".");
                value = value * 10 + (text[i] - '0');
            }
            return value;
        };
        if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':'
            || text.back() != 'Z')
            corruptXML("bad date \"" + std::string(text) + "\".");
        int yearValue = field(0, 4);
        int monthValue = field(5, 2);
        int dayValue = field(8, 2);
        int hour = field(11, 2);
        int minute = field(14, 2);
        int second = field(17, 2);
        double fraction = 0;
        if (text.size() > 20) {
            if (text[19] != '.' || text.size() < 22)
                corruptXML("bad date \"" + std::string(text) + "\".");
            double scale = 0.1;
            for (std::size_t i = 20; i + 1 < text.size(); ++i, scale /= 10) {
                if (text[i] < '0' || text[i] > '9')
                    corruptXML("bad date \"" + std::string(text) + "\".");
                fraction += (text[i] - '0') * scale;
            }
        }
        year_month_day civil { year(yearValue), month(static_cast<unsigned>(monthValue)), day(static_cast<unsigned>(dayValue)) };
        if (!civil.ok() || hour > 23 || minute > 59 || second > 60)
            corruptXML("bad date \"" + std::string(text) + "\".");
        auto daysSinceEpoch = sys_days(civil).time_since_epoch().count();
        double unix = static_cast<double>(daysSinceEpoch) * 86400.0 + hour * 3600 + minute * 60 + second + fraction;
        return PropertyList::Date::fromUnixTime(unix);
    }

    PropertyList readValue(const Tag& tag, std::size_t depth)
    {
        if (depth > PropertyListSerialization::maximumDepth)
            corruptXML("nested too deeply.");
        if (tag.isClosing)
            corruptXML("unexpected </" + std::string(tag.name) + ">.");
        std::string_view name = tag.name;
        if (name == "true" || name == "false") {
            if (!tag.isEmpty && !trimmed(readContent(tag)).empty())
                corruptXML("<" + std::string(name) + "> holds text.");
            return PropertyList(name == "true");
        }
        if (name == "string")
            return PropertyList(readContent(tag));
        if (name == "integer")
            return PropertyList(integerValue(readContent(tag)));
        if (name == "real")
            return PropertyList(realValue(readContent(tag)));
        if (name == "date")
            return PropertyList(dateValue(readContent(tag)));
        if (name == "data") {
            auto bytes = propertylisttext::fromBase64(readContent(tag));
            if (!bytes)
                corruptXML("bad base64 data.");
            return PropertyList(std::move(*bytes));
        }
        if (name == "array") {
            PropertyList::Array array;
            if (tag.isEmpty)
                return PropertyList(std::move(array));
            while (true) {
                skipText();
                Tag next = readTag();
                if (next.isClosing) {
                    if (next.name != "array")
                        corruptXML("</" + std::string(next.name) + "> closes <array>.");
                    break;
                }
                array.push_back(readValue(next, depth + 1));
            }
            return PropertyList(std::move(array));
        }
        if (name == "dict") {
            PropertyList::Dictionary dictionary;
            if (tag.isEmpty)
                return PropertyList(std::move(dictionary));
            while (true) {
                skipText();
                Tag next = readTag();
                if (next.isClosing) {
                    if (next.name != "dict")
                        corruptXML("</" + std::string(next.name) + "> closes <dict>.");
                    break;
                }
                if (next.name != "key")
                    corruptXML("<dict> holds <" + std::string(next.name) + "> where a <key> belongs.");
                std::string key = readContent(next);
                skipText();
                Tag valueTag = readTag();
                if (valueTag.isClosing)
                    corruptXML("<key>" + key + "</key> has no value.");
                dictionary.set(std::move(key), readValue(valueTag, depth + 1));
            }
            return PropertyList(std::move(dictionary));
        }
        corruptXML("unknown element <" + std::string(name) + ">.");
    }

    // Between the elements of a container only whitespace and comments may stand.
    void skipText()
    {
        while (m_position < m_text.size()) {
            if (isSpace(m_text[m_position]))
                ++m_position;
            else if (startsWith("<!--"))
                skipPast("-->", "comment");
            else if (m_text[m_position] == '<')
                return;
            else
                corruptXML("text between elements.");
        }
        corruptXML("unterminated container.");
    }

    std::string_view m_text;
    std::size_t m_position = 0;
};

}

std::string PropertyListSerialization::xmlText(const PropertyList& value)
{
    return XMLWriter().write(value);
}

PropertyList PropertyListSerialization::fromXML(std::string_view text)
{
    return XMLReader(text).read();
}

}
