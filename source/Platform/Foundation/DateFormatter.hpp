#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// Formats and parses dates through ICU, either with a Unicode (UTS #35) date
// pattern such as "yyyy-MM-dd HH:mm:ss.SSS" or with a date style and a time style
// (the forms lists and panes show to the user).
//
// A pattern formatter uses the POSIX locale ("en_US_POSIX": Gregorian calendar,
// ASCII digits, English names) unless told otherwise, so that the text a pattern
// gives does not change with the user's language settings; a style formatter uses
// the user's locale (LC_ALL, else LC_TIME, else LANG). Both use the local time zone
// unless told otherwise.
//
// Any thread: ICU formatters are not safe to share, so each call holds the
// formatter's mutex.
class DateFormatter {
public:
    using Date = std::chrono::system_clock::time_point;

    // How much of the date or of the time a style formatter shows.
    enum class Style { none, shortStyle, mediumStyle, longStyle, fullStyle };

    static std::shared_ptr<DateFormatter> make(std::string_view dateFormat = {});
    static std::shared_ptr<DateFormatter> make(Style dateStyle, Style timeStyle);
    explicit DateFormatter(std::string_view dateFormat = {});
    DateFormatter(Style dateStyle, Style timeStyle);
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    // The pattern in use (for a style formatter, the one its styles give).
    std::string dateFormat() const;
    // Makes this a pattern formatter.
    void setDateFormat(std::string_view pattern);
    // Makes this a style formatter.
    void setStyles(Style dateStyle, Style timeStyle);
    Style dateStyle() const;
    Style timeStyle() const;
    // An ICU locale identifier; the default is "en_US_POSIX" for a pattern
    // formatter and the user's locale for a style formatter.
    std::string localeIdentifier() const;
    void setLocaleIdentifier(std::string_view identifier);
    // An Olson identifier ("Europe/Berlin", "UTC"); empty means the local zone.
    std::string timeZoneIdentifier() const;
    void setTimeZoneIdentifier(std::string_view identifier);

    std::string string(Date date) const;
    // The date the whole text stands for, or nothing when it does not match.
    std::optional<Date> date(std::string_view text) const;

private:
    void rebuild();
    // The ICU identifier of the user's locale, from the environment.
    static std::string userLocaleIdentifier();

    struct Implementation;
    mutable std::mutex m_mutex;
    std::unique_ptr<Implementation> m_implementation;
};

}
