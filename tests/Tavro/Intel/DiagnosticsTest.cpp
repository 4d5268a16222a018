#include "DiagnosticsTestSupport.hpp"

#include "Shared/MainBundle.hpp"
#include "Tavro/Intel/Intel.Diagnostics.hpp"

#include <gtest/gtest.h>

namespace tavro {
namespace {

namespace fs = std::filesystem;

class Diagnostics : public test::DiagnosticsTest {
protected:
    std::shared_ptr<tavro::Diagnostics> diagnostics = tavro::Diagnostics::makeWithoutForwarding();
};

TEST(DiagnosticsLogLines, EveryBreakOfTheSetEndsALine)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        { "a\nb", { "a", "b" } },
        { "a\n", { "a", "" } },
        { "a\r\nb", { "a", "", "b" } },
        { "a\vb\fc\rd", { "a", "b", "c", "d" } },
        { "a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9" "d", { "a", "b", "c", "d" } },
        { "caf\xC3\xA9\n\xFFx", { "caf\xC3\xA9", "\xEF\xBF\xBDx" } },
        { "", { "" } },
    };
    for (const auto& [bytes, lines] : cases)
        EXPECT_EQ(logLines(bytes), lines) << bytes;
}

TEST_F(Diagnostics, LogSummariesKeepTheLastLinesWithoutBlankEnds)
{
    EXPECT_EQ(diagnostics->summarizeLogs(2500), std::nullopt) << "no log yet";
    writeLog("\n\n  " + test::numberedLines(3000) + "\n\n");
    auto all = diagnostics->summarizeLogs(std::nullopt);
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, test::numberedLines(3000));
    // The last 2500 lines of the file end with two empty ones.
    auto tail = diagnostics->summarizeLogs(2500);
    ASSERT_TRUE(tail);
    EXPECT_TRUE(tail->starts_with("503\n504\n")) << tail->substr(0, 20);
    EXPECT_TRUE(tail->ends_with("\n3000"));
    EXPECT_EQ(diagnostics->summarizeLogs(0), "");

    writeLog(" \n\t\r\n ");
    EXPECT_EQ(diagnostics->summarizeLogs(2500), "") << "a blank log is an empty part, not a missing one";
    writeLog("bad \xFF byte\r\nnext");
    EXPECT_EQ(diagnostics->summarizeLogs(std::nullopt), "bad \xEF\xBF\xBD byte\n\nnext");
}

TEST_F(Diagnostics, ALongTailIsReadFromTheEndOfALargeLog)
{
    std::string line(200, 'x');
    std::string text;
    for (int index = 0; index < 20000; ++index)
        text += line + std::to_string(index) + "\n";
    writeLog(text);
    auto tail = diagnostics->summarizeLogs(2500);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tavro::logLines(*tail).size(), 2499u) << "the last of the 2500 is the empty one after the final break";
    EXPECT_TRUE(tail->starts_with(line + "17501\n"));
    EXPECT_TRUE(tail->ends_with(line + "19999"));
}

TEST_F(Diagnostics, TheTrimCutsAtFiveThousandLinesToTheLastTwoThousandFiveHundred)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::size_t> before;
        std::string after;
    };
    const Case cases[] = {
        { "4999 lines", test::numberedLines(4999), std::nullopt, test::numberedLines(4999) },
        { "5000 lines", test::numberedLines(5000), 5000, test::numberedLines(5000).substr(test::numberedLines(2500).size() + 1) },
        { "a final break", test::numberedLines(4999) + "\n", 5000, test::numberedLines(4999).substr(test::numberedLines(2500).size() + 1) + "\n" },
        { "CR LF", test::numberedLines(3000, "\r\n"), 5999, [] {
             std::string kept = "\n";
             for (int line = 1751; line <= 3000; ++line)
                 kept += std::to_string(line) + (line < 3000 ? "\n\n" : "");
             return kept;
         }() },
    };
    for (const auto& [name, bytes, before, after] : cases) {
        SCOPED_TRACE(name);
        writeLog(bytes);
        EXPECT_EQ(tavro::Diagnostics::trimLog(log()), before);
        EXPECT_EQ(read(log()), after);
    }
}

TEST_F(Diagnostics, AnInvalidByteSurvivesTheTrimUnchanged)
{
    writeLog(test::numberedLines(4998) + "\nkept \xFF line\nlast");
    EXPECT_EQ(tavro::Diagnostics::trimLog(log()), 5000u);
    auto kept = read(log());
    EXPECT_TRUE(kept.ends_with("\nkept \xFF line\nlast"));
    EXPECT_EQ(tavro::logLines(kept).size(), 2500u);
    auto summary = diagnostics->summarizeLogs(2);
    EXPECT_EQ(summary, "kept \xEF\xBF\xBD line\nlast");
}

TEST_F(Diagnostics, TheCrashReportTextHasThreePartsAndItsFallbacks)
{
    shared::setMainBundle(petrin::Bundle::make(std::optional(platform::foundation::PropertyList::Dictionary())));
    auto summary = diagnostics->summary();
    EXPECT_TRUE(summary.starts_with("System: ")) << summary.substr(0, 40);
    EXPECT_TRUE(summary.ends_with("\n\n\n\n\nUser preferences are empty or couldn't be retrieved…\n\n\n\n\nLogs are empty or missing…"))
        << summary;

    shared::setMainBundle(nullptr);
    defaults->set("General.ShareCrashAndUsageData", true);
    writeLog("first\nlast line\n");
    summary = diagnostics->summary();
    EXPECT_TRUE(summary.ends_with("\n\n\n\n\nGeneral.ShareCrashAndUsageData: 1\n\n\n\n\nfirst\nlast line")) << summary;
    auto attachments = diagnostics->delegatee->attachments({});
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].fileName, "User Defaults & Standard Log.log");
    EXPECT_EQ(attachments[0].contentType, "text/plain");
}

}
}
