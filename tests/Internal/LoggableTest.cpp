#include "Internal/Log/Loggable.hpp"

#include "Internal/Log/Logger.hpp"

#include "Support/LogCollector.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace internal;

class ScreenSelectorToolsetViewController final : public LoggerContextual {
public:
    bool isViewOrWindowController() const override { return true; }
};

class RecordingController final : public LoggerContextual { };

class ExportGIF final : public LoggerDescribable { };

template<typename Value>
class Box final : public LoggerContextual { };

std::string messageOf(const std::string& line)
{
    auto start = line.find("] ");
    return line.substr(start + 2, line.size() - start - 3);
}

TEST(Loggable, TypeWordsAndWordSplitting)
{
    struct Case {
        std::string typeName;
        std::string word;
    };
    std::vector<Case> cases {
        { "Button", "Button" },
        { "Box<Int>", "Box" },
        { "Module.Type", "Module" },
        { "<>", "<>" },
        { "", "" },
    };
    for (const auto& test : cases)
        EXPECT_EQ(typeWord(test.typeName), test.word) << test.typeName;
    EXPECT_EQ(decapitalized("checkForUpdates"), "check For Updates");
    EXPECT_EQ(decapitalized("checkForUpdates", "_"), "check_For_Updates");
    EXPECT_EQ(bareTypeName(typeid(ScreenSelectorToolsetViewController)), "ScreenSelectorToolsetViewController");
    EXPECT_EQ(bareTypeName(typeid(Box<std::vector<int>>)), "Box");
    EXPECT_EQ(bareTypeName(typeid(int)), "int");
}

TEST(Loggable, DescriptionsOfCasesAndTypes)
{
    struct Case {
        std::string caseName;
        std::string typeName;
        std::string expected;
    };
    std::vector<Case> cases {
        { "startRecording", "Button", "start recording button" },
        { "checkForUpdates", "MenuItem", "check for updates menu item" },
        { "exportGIF", "Button", "export g i f button" },
    };
    for (const auto& test : cases)
        EXPECT_EQ(caseLoggerDescription(test.caseName, test.typeName), test.expected);
    EXPECT_EQ(ExportGIF().loggerDescription(), "export g i f");
}

TEST(Loggable, ContextsOfControllersAndOtherTypes)
{
    EXPECT_EQ(ScreenSelectorToolsetViewController().loggerContext(), "screen selector toolset view");
    EXPECT_EQ(RecordingController().loggerContext(), "recording controller");
    EXPECT_EQ(Box<int>().loggerContext(), "box");
    EXPECT_EQ(typeLoggerContext("LibraryWindowController", true), "library window");
    EXPECT_EQ(typeLoggerContext("LibraryWindowController", false), "library window controller");
}

TEST(Loggable, PressesAreLoggedAsEvents)
{
    support::DefaultLogScope scope;
    ScreenSelectorToolsetViewController toolset;
    PressableCase("startRecording", "Button").log(&toolset);
    PressableCase("checkForUpdates", "MenuItem").log(nullptr);
    ASSERT_EQ(scope.collector->lines().size(), 2u);
    EXPECT_NE(scope.collector->lines()[0].find(" [EVENT] "), std::string::npos);
    EXPECT_EQ(messageOf(scope.collector->lines()[0]), "Pressed start recording button in screen selector toolset view.");
    EXPECT_EQ(messageOf(scope.collector->lines()[1]), "Pressed check for updates menu item.");
}

TEST(Loggable, NoPressLineWhenTheDefaultLoggerIsDisabled)
{
    support::DefaultLogScope scope;
    Logger::defaultInstance()->setEnabled(false);
    PressableCase("startRecording", "Button").log(nullptr);
    EXPECT_TRUE(scope.collector->lines().empty());
}

}}
