// The preference tabs without a window: what a tab view controller must hold.
#include "Support/WidgetApplication.hpp"
#include "Tavro/UI/View/Preference/View.Preference.hpp"

#include <gtest/gtest.h>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using Identifier = PreferenceTabViewItem::Identifier;

// Tabs for every identifier but `missing`, each with an empty pane.
std::shared_ptr<PreferenceTabViewController> tabsWithout(std::optional<Identifier> missing)
{
    auto tabs = platform::ui::ViewController::make<PreferenceTabViewController>();
    for (auto identifier : PreferenceTabViewItem::allCases()) {
        if (identifier != missing)
            tabs->addTabViewItem(platform::ui::TabViewItem::make<PreferenceTabViewItem>(PreferenceTabViewItem::rawValue(identifier), platform::ui::ViewController::make()));
    }
    return tabs;
}

TEST(PreferenceWindowDeathTest, TabsLackingAPaneStopTheProgramWhenTheyLoad)
{
    EXPECT_DEATH(
        {
            support::WidgetApplication::application();
            tabsWithout(Identifier::shortcut)->view();
        },
        "platform::ui::TabView\\(0x[0-9a-f]+\\) is missing a tab with shortcut identifier\\.");
}

TEST(PreferenceWindowTabs, LoadingWrapsEveryPaneOnce)
{
    support::WidgetApplication::application();
    auto tabs = tabsWithout(std::nullopt);
    for (const auto& item : tabs->tabViewItems())
        EXPECT_FALSE(isWrapped(*item->viewController()));
    tabs->view();
    for (const auto& item : tabs->tabViewItems()) {
        auto* wrapper = qobject_cast<WrapperView*>(item->viewController()->view());
        ASSERT_NE(wrapper, nullptr);
        EXPECT_TRUE(isWrapped(*item->viewController()));
        ASSERT_NE(wrapper->wrappee(), nullptr);
        EXPECT_EQ(platform::ui::ViewController::of(wrapper), item->viewController()) << "the wrapper is the controller's view";
        EXPECT_EQ(platform::ui::ViewController::of(wrapper->wrappee()), nullptr);
    }
    // Wrapping again changes nothing.
    auto* first = tabs->tabViewItems().front()->viewController()->view();
    tabs->prepareTabViewItems();
    EXPECT_EQ(tabs->tabViewItems().front()->viewController()->view(), first);
    EXPECT_EQ(tabs->selectedTabViewItemIdentifier(), Identifier::general);
    EXPECT_EQ(first->parentWidget(), tabs->tabView());
}

TEST(PreferenceWindowTabs, RawValuesAreExact)
{
    struct Case {
        const char* text;
        std::optional<Identifier> identifier;
    };
    for (const Case& test : { Case { "general", Identifier::general }, Case { "capture", Identifier::capture }, Case { "export", Identifier::exportTab },
             Case { "sharing", Identifier::sharing }, Case { "shortcut", Identifier::shortcut }, Case { "Capture", std::nullopt },
             Case { "exportTab", std::nullopt }, Case { "", std::nullopt } }) {
        EXPECT_EQ(PreferenceTabViewItem::fromRawValue(QString::fromLatin1(test.text)), test.identifier) << test.text;
        if (test.identifier) {
            EXPECT_EQ(PreferenceTabViewItem::rawValue(*test.identifier), QString::fromLatin1(test.text));
        }
    }
}

}}
}
