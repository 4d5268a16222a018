#include "Platform/Foundation/DateFormatter.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::foundation;
using namespace std::chrono;

DateFormatter::Date at(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    auto days = sys_days(year_month_day(std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)));
    return DateFormatter::Date(days + hours(hour) + minutes(minute) + seconds(second) + milliseconds(millisecond));
}

TEST(DateFormatter, FormatsUnicodePatternsInTheGivenZone)
{
    DateFormatter formatter;
    formatter.setTimeZoneIdentifier("UTC");
    struct Case {
        std::string pattern;
        DateFormatter::Date date;
        std::string expected;
    };
    std::vector<Case> cases {
        { "yyyy-MM-dd HH:mm:ss.SSS", at(2024, 3, 7, 21, 5, 9, 42), "2024-03-07 21:05:09.042" },
        { "yyyy-MM-dd HH.mm.ss", at(2024, 12, 31, 23, 59, 59, 999), "2024-12-31 23.59.59" },
        { "yyyy-MM-dd 'at' h.mm.ss a", at(2021, 1, 2, 15, 4, 5, 0), "2021-01-02 at 3.04.05 PM" },
        { "EEEE, MMMM d", at(2021, 1, 2, 0, 0, 0, 0), "Saturday, January 2" },
        { "yyyy-MM-dd HH:mm:ss.SSS", at(1969, 12, 31, 23, 59, 59, 999), "1969-12-31 23:59:59.999" },
    };
    for (const auto& test : cases) {
        formatter.setDateFormat(test.pattern);
        EXPECT_EQ(formatter.dateFormat(), test.pattern);
        EXPECT_EQ(formatter.string(test.date), test.expected) << test.pattern;
    }
}

TEST(DateFormatter, UsesTheLocalZoneByDefault)
{
    DateFormatter formatter("HH:mm");
    formatter.setTimeZoneIdentifier("Asia/Kolkata");
    EXPECT_EQ(formatter.string(at(2024, 1, 1, 0, 0, 0, 0)), "05:30");
    // The local zone is read from TZ when the zone is left empty.
    ::setenv("TZ", "Asia/Tokyo", 1);
    formatter.setTimeZoneIdentifier("");
    EXPECT_EQ(formatter.string(at(2024, 1, 1, 0, 0, 0, 0)), "09:00");
}

TEST(DateFormatter, KeepsAsciiDigitsAndGregorianYearsWhateverTheUserLocale)
{
    ::setenv("LANG", "ar_EG.UTF-8", 1);
    ::setenv("LC_ALL", "th_TH.UTF-8", 1);
    DateFormatter formatter("yyyy-MM-dd HH:mm:ss.SSS");
    formatter.setTimeZoneIdentifier("UTC");
    EXPECT_EQ(formatter.localeIdentifier(), "en_US_POSIX");
    auto text = formatter.string(at(2024, 3, 7, 1, 2, 3, 4));
    EXPECT_EQ(text, "2024-03-07 01:02:03.004");
}

TEST(DateFormatter, ParsesTheWholeTextOrNothing)
{
    DateFormatter formatter("yyyy-MM-dd HH.mm.ss");
    formatter.setTimeZoneIdentifier("UTC");
    EXPECT_EQ(formatter.date("2024-03-07 21.05.09"), at(2024, 3, 7, 21, 5, 9, 0));
    EXPECT_EQ(formatter.date("2024-03-07 21.05"), std::nullopt);
    EXPECT_EQ(formatter.date("2024-03-07 21.05.09 trailing"), std::nullopt);
    EXPECT_EQ(formatter.date("2024-13-40 21.05.09"), std::nullopt);
    EXPECT_EQ(formatter.date(""), std::nullopt);
}

TEST(DateFormatter, SharedAcrossThreads)
{
    auto formatter = DateFormatter::make("yyyy-MM-dd HH:mm:ss.SSS");
    formatter->setTimeZoneIdentifier("UTC");
    std::vector<std::thread> threads;
    std::atomic<int> wrong = 0;
    for (int thread = 0; thread < 8; ++thread) {
        threads.emplace_back([&, thread] {
            for (int index = 0; index < 200; ++index) {
                auto date = at(2000 + thread, 1 + index % 12, 1 + index % 28, index % 24, index % 60, 0, index % 1000);
                auto text = formatter->string(date);
                if (formatter->date(text) != date)
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

// Sets the locale variables for one scope (ctest runs every test under LC_ALL=C).
class LocaleEnvironment {
public:
    explicit LocaleEnvironment(const char* language)
    {
        for (const char* name : { "LC_ALL", "LC_TIME", "LANG" }) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        ::setenv("LANG", language, 1);
    }
    ~LocaleEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

TEST(DateFormatter, StylesFollowTheUsersLocale)
{
    using Style = DateFormatter::Style;
    struct Case {
        const char* language;
        Style dateStyle;
        Style timeStyle;
        std::string expected;
    };
    // ICU's own texts for these locales; U+202F is the narrow space before "PM".
    const std::vector<Case> cases {
        { "en_US.UTF-8", Style::longStyle, Style::shortStyle, "January 2, 2021 at 3:04\u202FPM" },
        { "de_DE.UTF-8", Style::longStyle, Style::shortStyle, "2. Januar 2021 um 15:04" },
        { "en_US.UTF-8", Style::shortStyle, Style::none, "1/2/21" },
        { "de_DE.UTF-8", Style::mediumStyle, Style::mediumStyle, "02.01.2021, 15:04:05" },
        { "de_DE.UTF-8", Style::none, Style::fullStyle, "15:04:05 Koordinierte Weltzeit" },
        { "C", Style::none, Style::none, "" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.language << " " << static_cast<int>(test.dateStyle) << "/" << static_cast<int>(test.timeStyle));
        LocaleEnvironment environment(test.language);
        auto formatter = DateFormatter::make(test.dateStyle, test.timeStyle);
        formatter->setTimeZoneIdentifier("UTC");
        EXPECT_EQ(formatter->string(at(2021, 1, 2, 15, 4, 5, 0)), test.expected);
        EXPECT_EQ(formatter->dateStyle(), test.dateStyle);
    }
}

TEST(DateFormatter, APatternReplacesTheStyles)
{
    LocaleEnvironment environment("de_DE.UTF-8");
    auto formatter = DateFormatter::make(DateFormatter::Style::longStyle, DateFormatter::Style::none);
    formatter->setTimeZoneIdentifier("UTC");
    EXPECT_EQ(formatter->localeIdentifier(), "de_DE");
    EXPECT_EQ(formatter->dateFormat(), "d. MMMM y");
    formatter->setDateFormat("yyyy-MM-dd");
    EXPECT_EQ(formatter->dateStyle(), DateFormatter::Style::none);
    EXPECT_EQ(formatter->string(at(2021, 1, 2, 15, 4, 5, 0)), "2021-01-02");
}

}}
