#include "Platform/Foundation/DateFormatter.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdlib>

namespace platform::foundation {

struct DateFormatter::Implementation {
    std::string pattern;
    bool isStyled = false;
    Style dateStyle = Style::none;
    Style timeStyle = Style::none;
    std::string locale = "en_US_POSIX";
    std::string timeZone;
    std::unique_ptr<icu::DateFormat> format;
};

namespace {

icu::DateFormat::EStyle icuStyle(DateFormatter::Style style)
{
    switch (style) {
    case DateFormatter::Style::none:
        return icu::DateFormat::kNone;
    case DateFormatter::Style::shortStyle:
        return icu::DateFormat::kShort;
    case DateFormatter::Style::mediumStyle:
        return icu::DateFormat::kMedium;
    case DateFormatter::Style::longStyle:
        return icu::DateFormat::kLong;
    case DateFormatter::Style::fullStyle:
        return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

}

std::shared_ptr<DateFormatter> DateFormatter::make(std::string_view dateFormat)
{
    return std::make_shared<DateFormatter>(dateFormat);
}

std::shared_ptr<DateFormatter> DateFormatter::make(Style dateStyle, Style timeStyle)
{
    return std::make_shared<DateFormatter>(dateStyle, timeStyle);
}

DateFormatter::DateFormatter(Style dateStyle, Style timeStyle)
    : m_implementation(std::make_unique<Implementation>())
{
    m_implementation->isStyled = true;
    m_implementation->dateStyle = dateStyle;
    m_implementation->timeStyle = timeStyle;
    m_implementation->locale = userLocaleIdentifier();
    rebuild();
}

std::string DateFormatter::userLocaleIdentifier()
{
    for (const char* variable : { "LC_ALL", "LC_TIME", "LANG" }) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        std::string identifier(value);
        // "de_DE.UTF-8@euro" → "de_DE"
        identifier = identifier.substr(0, identifier.find_first_of(".@"));
        if (identifier == "C" || identifier == "POSIX" || identifier.empty())
            return "en_US_POSIX";
        return identifier;
    }
    return "en_US_POSIX";
}

DateFormatter::DateFormatter(std::string_view dateFormat)
    : m_implementation(std::make_unique<Implementation>())
{
    m_implementation->pattern = std::string(dateFormat);
    rebuild();
}

DateFormatter::~DateFormatter() = default;

std::string DateFormatter::dateFormat() const
{
    std::lock_guard guard(m_mutex);
    return m_implementation->pattern;
}

void DateFormatter::setDateFormat(std::string_view pattern)
{
    std::lock_guard guard(m_mutex);
    m_implementation->isStyled = false;
    m_implementation->pattern = std::string(pattern);
    rebuild();
}

void DateFormatter::setStyles(Style dateStyle, Style timeStyle)
{
    std::lock_guard guard(m_mutex);
    m_implementation->isStyled = true;
    m_implementation->dateStyle = dateStyle;
    m_implementation->timeStyle = timeStyle;
    rebuild();
}

DateFormatter::Style DateFormatter::dateStyle() const
{
    std::lock_guard guard(m_mutex);
    return m_implementation->isStyled ? m_implementation->dateStyle : Style::none;
}

DateFormatter::Style DateFormatter::timeStyle() const
{
    std::lock_guard guard(m_mutex);
    return m_implementation->isStyled ? m_implementation->timeStyle : Style::none;
}

std::string DateFormatter::localeIdentifier() const
{
    std::lock_guard guard(m_mutex);
    return m_implementation->locale;
}

void DateFormatter::setLocaleIdentifier(std::string_view identifier)
{
    std::lock_guard guard(m_mutex);
    m_implementation->locale = std::string(identifier);
    rebuild();
}

std::string DateFormatter::timeZoneIdentifier() const
{
    std::lock_guard guard(m_mutex);
    return m_implementation->timeZone;
}

void DateFormatter::setTimeZoneIdentifier(std::string_view identifier)
{
    std::lock_guard guard(m_mutex);
    m_implementation->timeZone = std::string(identifier);
    rebuild();
}

void DateFormatter::rebuild()
{
    auto& implementation = *m_implementation;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(implementation.locale.c_str());
    std::unique_ptr<icu::DateFormat> format;
    if (implementation.isStyled && (implementation.dateStyle != Style::none || implementation.timeStyle != Style::none)) {
        format.reset(icu::DateFormat::createDateTimeInstance(icuStyle(implementation.dateStyle), icuStyle(implementation.timeStyle), locale));
        // The pattern the styles stand for, as `dateFormat()` reports it.
        implementation.pattern.clear();
        if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get())) {
            icu::UnicodeString pattern;
            simple->toPattern(pattern);
            pattern.toUTF8String(implementation.pattern);
        }
    } else {
        // Both styles none show nothing, like an empty pattern.
        if (implementation.isStyled)
            implementation.pattern.clear();
        auto pattern = icu::UnicodeString::fromUTF8(implementation.pattern);
        format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    }
    if (!format || U_FAILURE(status)) {
        implementation.format.reset();
        return;
    }
    // The zone is read from the system (TZ, /etc/localtime) when empty.
    icu::TimeZone* zone = implementation.timeZone.empty()
        ? icu::TimeZone::detectHostTimeZone()
        : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(implementation.timeZone));
    format->adoptTimeZone(zone);
    format->setLenient(false);
    implementation.format = std::move(format);
}

std::string DateFormatter::string(Date date) const
{
    std::lock_guard guard(m_mutex);
    if (!m_implementation->format)
        return {};
    // ICU counts milliseconds as a double; floor keeps times before 1970 right.
    auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    m_implementation->format->format(static_cast<UDate>(milliseconds), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

std::optional<DateFormatter::Date> DateFormatter::date(std::string_view text) const
{
    std::lock_guard guard(m_mutex);
    if (!m_implementation->format)
        return std::nullopt;
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::ParsePosition position(0);
    UDate parsed = m_implementation->format->parse(unicode, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != unicode.length())
        return std::nullopt;
    auto milliseconds = std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(parsed)));
    return Date(std::chrono::duration_cast<Date::duration>(milliseconds));
}

}
