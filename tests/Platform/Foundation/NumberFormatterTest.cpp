#include "Platform/Foundation/NumberFormatter.hpp"

#include <QLocale>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using platform::foundation::NumberFormatter;

// Sets the default QLocale for one test and restores the one before.
class NumberFormatterTest : public ::testing::Test {
protected:
    void TearDown() override { QLocale::setDefault(previous); }
    QLocale previous;
};

TEST_F(NumberFormatterTest, FormatsInTheUsersLocaleWithGroupingAndHalfEvenRounding)
{
    struct Case {
        const char* locale;
        int fractionDigits;
        double number;
        std::string expected;
    };
    std::vector<Case> cases {
        { "en_US", 1, 17.5, "17.5" },
        { "en_US", 1, 1500, "1,500.0" },
        { "de_DE", 1, 17.5, "17,5" },
        { "de_DE", 1, 1500, "1.500,0" },
        { "en_US", 0, 3.6, "4" },
        { "en_US", 0, 2.5, "2" },
        { "en_US", 0, 3.5, "4" },
    };
    for (const auto& c : cases) {
        QLocale::setDefault(QLocale(c.locale));
        NumberFormatter formatter;
        formatter.setMinimumFractionDigits(c.fractionDigits);
        formatter.setMaximumFractionDigits(c.fractionDigits);
        EXPECT_EQ(formatter.localeIdentifier(), c.locale);
        EXPECT_EQ(formatter.string(c.number), c.expected) << c.locale << " " << c.number;
    }
}

TEST_F(NumberFormatterTest, ParsesTheWholeTextWithTheLocalesSeparators)
{
    struct Case {
        const char* locale;
        std::string text;
        std::optional<double> expected;
    };
    std::vector<Case> cases {
        { "en_US", "1,500", 1500 },
        { "en_US", "17.5", 17.5 },
        { "de_DE", "17,5", 17.5 },
        { "de_DE", "1.500", 1500 },
        { "en_US", "abc", std::nullopt },
        { "en_US", "12abc", std::nullopt },
        { "en_US", "", std::nullopt },
    };
    for (const auto& c : cases) {
        QLocale::setDefault(QLocale(c.locale));
        NumberFormatter formatter;
        EXPECT_EQ(formatter.number(c.text), c.expected) << c.locale << " '" << c.text << "'";
    }
}

}}
