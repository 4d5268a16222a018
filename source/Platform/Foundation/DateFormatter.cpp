#include "Platform/Foundation/DateFormatter.hpp"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>

namespace platform::foundation {

struct DateFormatter::Implementation {
    std::string pattern;
    std::string locale = "en_US_POSIX";
    std::string timeZone;
    std::unique_ptr<icu::SimpleDateFormat> format;
};

std::shared_ptr<DateFormatter> DateFormatter::make(std::string_view dateFormat)
{
    return std::make_shared<DateFormatter>(dateFormat);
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
    m_implementation->pattern = std::string(pattern);
    rebuild();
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
    auto pattern = icu::UnicodeString::fromUTF8(implementation.pattern);
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) {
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
