#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// Formats and parses dates with Unicode (UTS #35) date patterns such as
// "yyyy-MM-dd HH:mm:ss.SSS", through ICU.
//
// Unless told otherwise it uses the POSIX locale ("en_US_POSIX": Gregorian
// calendar, ASCII digits, English names) and the local time zone, so that the
// text a pattern gives does not change with the user's language settings.
//
// Any thread: ICU formatters are not safe to share, so each call holds the
// formatter's mutex.
class DateFormatter {
public:
    using Date = std::chrono::system_clock::time_point;

    static std::shared_ptr<DateFormatter> make(std::string_view dateFormat = {});
    explicit DateFormatter(std::string_view dateFormat = {});
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    std::string dateFormat() const;
    void setDateFormat(std::string_view pattern);
    // An ICU locale identifier; the default is "en_US_POSIX".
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

    struct Implementation;
    mutable std::mutex m_mutex;
    std::unique_ptr<Implementation> m_implementation;
};

}
