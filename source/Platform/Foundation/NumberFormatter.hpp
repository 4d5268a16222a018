#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// Formats and parses decimal numbers through ICU in a locale: grouping on, rounding
// half to even, between a minimum and a maximum number of fraction digits. The locale
// is the user's (QLocale's default, so tests switch it with QLocale::setDefault) as
// read when the formatter is made, unless set.
//
// Any thread: ICU formatters are not safe to share, so each call holds the
// formatter's mutex.
class NumberFormatter {
public:
    static std::shared_ptr<NumberFormatter> make();
    NumberFormatter();
    ~NumberFormatter();
    NumberFormatter(const NumberFormatter&) = delete;
    NumberFormatter& operator=(const NumberFormatter&) = delete;

    int minimumFractionDigits() const;
    void setMinimumFractionDigits(int digits);
    int maximumFractionDigits() const;
    void setMaximumFractionDigits(int digits);
    std::string localeIdentifier() const;
    void setLocaleIdentifier(std::string_view identifier);

    std::string string(double number) const;
    // The number the whole text stands for (the locale's decimal and group separators),
    // or nothing when any of it does not read.
    std::optional<double> number(std::string_view text) const;

private:
    void rebuild();

    struct Implementation;
    mutable std::mutex m_mutex;
    std::unique_ptr<Implementation> m_implementation;
};

}
