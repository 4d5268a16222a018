#include "Petrin/Foundation/Bundle.hpp"
#include "Petrin/Foundation/KeyPath.Store.hpp"

#include <gtest/gtest.h>

#include <any>
#include <map>
#include <string>

namespace { namespace TAVRO_TEST_FILE {

using petrin::KeyPath;
using Dictionary = std::map<std::string, std::any>;

// A user-defaults stand-in: top-level values by key, nothing stored for absent.
class MemoryStore final : public petrin::KeyValueStoreBase<std::any> {
public:
    std::optional<std::any> object(const std::string& key) const override
    {
        auto const entry = values.find(key);
        if (entry == values.end())
            return std::nullopt;
        return entry->second;
    }

    void set(const std::string& key, std::optional<std::any> value) override
    {
        ++writes;
        if (value)
            values.insert_or_assign(key, std::move(*value));
        else
            values.erase(key);
    }

    Dictionary values;
    int writes = 0;
};

static_assert(petrin::KeyValueStore<MemoryStore>);

const Dictionary* dictionaryIn(const Dictionary& parent, const std::string& key)
{
    auto const entry = parent.find(key);
    return entry == parent.end() ? nullptr : std::any_cast<Dictionary>(&entry->second);
}

TEST(KeyPath, SplitsAtEveryDot)
{
    struct Case {
        const char* dotted;
        std::vector<std::string> segments;
    };
    Case const cases[] = {
        {"a", {"a"}},
        {"a.b.c", {"a", "b", "c"}},
        {"", {""}},
        {"a..b", {"a", "", "b"}},
        {".a", {"", "a"}},
        {"a.", {"a", ""}},
        {" a . b ", {" a ", " b "}},
    };
    for (Case const& c : cases) {
        KeyPath const path = c.dotted;
        EXPECT_EQ(path.segments, c.segments) << '"' << c.dotted << '"';
        EXPECT_EQ(path.path(), c.dotted);
        EXPECT_FALSE(path.isEmpty());
    }
}

TEST(KeyPath, BeheadsIntoHeadAndTail)
{
    EXPECT_TRUE(KeyPath().isEmpty());
    EXPECT_EQ(KeyPath().behead(), std::nullopt);
    auto const parts = KeyPath("g.i.c").behead();
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->head, "g");
    EXPECT_EQ(parts->tail, KeyPath(std::vector<std::string> {"i", "c"}));
    auto const last = KeyPath("g").behead();
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->tail.isEmpty());
}

TEST(KeyPathDictionary, WritingCreatesAndRemovingPrunesNestedDictionaries)
{
    Dictionary root;
    petrin::setValueAt(root, "g.i.c", std::optional<std::any>(3));
    const Dictionary* g = dictionaryIn(root, "g");
    ASSERT_NE(g, nullptr);
    const Dictionary* i = dictionaryIn(*g, "i");
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(std::any_cast<int>(i->at("c")), 3);
    EXPECT_EQ(std::any_cast<int>(*petrin::valueAt(root, "g.i.c")), 3);

    petrin::setValueAt(root, "g.x", std::optional<std::any>(std::string("kept")));
    petrin::setValueAt(root, "g.i.c", std::optional<std::any>());
    EXPECT_EQ(dictionaryIn(*dictionaryIn(root, "g"), "i"), nullptr) << "the emptied parent i goes";
    EXPECT_EQ(std::any_cast<std::string>(*petrin::valueAt(root, "g.x")), "kept");

    petrin::setValueAt(root, "g.x", std::optional<std::any>());
    EXPECT_TRUE(root.empty());
}

TEST(KeyPathDictionary, AValueInTheWayIsReplacedOrRemoved)
{
    Dictionary root {{"g", std::string("text")}};
    EXPECT_EQ(petrin::valueAt(root, "g.i"), std::nullopt) << "a string has no entries";

    Dictionary removed = root;
    petrin::setValueAt(removed, "g.i", std::optional<std::any>());
    EXPECT_TRUE(removed.empty());

    petrin::setValueAt(root, "g.i", std::optional<std::any>(1.5));
    ASSERT_NE(dictionaryIn(root, "g"), nullptr);
    EXPECT_EQ(std::any_cast<double>(*petrin::valueAt(root, "g.i")), 1.5);
}

TEST(KeyPathDictionary, EmptyPathsAndEmptySegments)
{
    Dictionary root {{"a", 1}};
    EXPECT_EQ(petrin::valueAt(root, KeyPath()), std::nullopt);
    petrin::setValueAt(root, KeyPath(), std::optional<std::any>(2));
    EXPECT_EQ(root.size(), 1u);

    petrin::setValueAt(root, "b..c", std::optional<std::any>(5));
    const Dictionary* b = dictionaryIn(root, "b");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(dictionaryIn(*b, ""), nullptr) << "two dots address the empty key";
    EXPECT_EQ(std::any_cast<int>(dictionaryIn(*b, "")->at("c")), 5);
}

TEST(KeyPathDictionary, ModifyReadsChangesAndWritesBack)
{
    Dictionary root;
    auto const increment = [](std::optional<std::any>& value) {
        value = value ? std::any_cast<int>(*value) + 1 : 1;
    };
    petrin::modifyValueAt(root, "count.n", increment);
    petrin::modifyValueAt(root, "count.n", increment);
    EXPECT_EQ(std::any_cast<int>(*petrin::valueAt(root, "count.n")), 2);
    petrin::modifyValueAt(root, "count.n", [](std::optional<std::any>& value) { value.reset(); });
    EXPECT_TRUE(root.empty());
}

TEST(KeyPathDictionary, ValueTypesThatCannotNestDropTheEntry)
{
    std::map<std::string, int> root {{"a", 1}};
    petrin::setValueAt(root, "a", std::optional<int>(2));
    EXPECT_EQ(root.at("a"), 2);
    petrin::setValueAt(root, "a.b", std::optional<int>(3));
    EXPECT_TRUE(root.empty()) << "a dictionary cannot be stored as an int";
    EXPECT_EQ(petrin::valueAt(root, "a.b"), std::nullopt);
}

TEST(KeyPathStore, WritesNestedDictionariesUnderTheFirstSegment)
{
    MemoryStore store;
    petrin::setValueAt(store, "g.i.c", std::optional<std::any>(3));
    ASSERT_EQ(store.values.size(), 1u);
    const Dictionary* g = std::any_cast<Dictionary>(&store.values.at("g"));
    ASSERT_NE(g, nullptr);
    ASSERT_NE(dictionaryIn(*g, "i"), nullptr);
    EXPECT_EQ(std::any_cast<int>(dictionaryIn(*g, "i")->at("c")), 3);
    EXPECT_EQ(std::any_cast<int>(*petrin::objectForKeyPath(store, "g.i.c")), 3);

    petrin::setForKeyPath(store, std::nullopt, "g.i.c");
    EXPECT_TRUE(store.values.empty()) << "the last leaf takes every emptied parent with it";
}

TEST(KeyPathStore, AStringInTheWay)
{
    MemoryStore store;
    store.values["g"] = std::string("text");
    EXPECT_EQ(petrin::objectForKeyPath(store, "g.i"), std::nullopt);
    EXPECT_EQ(std::any_cast<std::string>(*petrin::objectForKeyPath(store, "g")), "text");

    petrin::setForKeyPath(store, std::nullopt, "g.i");
    EXPECT_FALSE(store.values.contains("g")) << "removed, not left holding the string";

    store.values["g"] = std::string("text");
    petrin::setForKeyPath(store, std::any(7), "g.i");
    EXPECT_EQ(std::any_cast<int>(*petrin::objectForKeyPath(store, "g.i")), 7);
}

TEST(KeyPathStore, SingleSegmentsAndEmptyPaths)
{
    MemoryStore store;
    petrin::setForKeyPath(store, std::any(1), "top");
    EXPECT_EQ(std::any_cast<int>(store.values.at("top")), 1);
    petrin::setValueAt(store, KeyPath(), std::optional<std::any>(2));
    EXPECT_EQ(store.writes, 1) << "an empty path changes nothing";
    EXPECT_EQ(petrin::valueAt(store, KeyPath()), std::nullopt);
    petrin::setForKeyPath(store, std::nullopt, "top");
    EXPECT_TRUE(store.values.empty());
}

TEST(KeyPathStore, PathsSharingAFirstSegmentLiveSideBySide)
{
    MemoryStore store;
    petrin::setForKeyPath(store, std::any(3), "Announcement.Feedback.SkipCount");
    petrin::setForKeyPath(store, std::any(std::string("x")), "Announcement.LaunchDates");
    EXPECT_EQ(store.values.size(), 1u);
    EXPECT_EQ(std::any_cast<int>(*petrin::objectForKeyPath(store, "Announcement.Feedback.SkipCount")), 3);
    petrin::setForKeyPath(store, std::nullopt, "Announcement.Feedback.SkipCount");
    EXPECT_EQ(std::any_cast<std::string>(*petrin::objectForKeyPath(store, "Announcement.LaunchDates")), "x");
    EXPECT_EQ(petrin::objectForKeyPath(store, "Announcement.Feedback"), std::nullopt);
}

TEST(Bundle, CachedLookupsReadTheDictionaryOnce)
{
    int reads = 0;
    auto const bundle = petrin::BasicBundle<std::any>::make([&reads]() -> std::optional<Dictionary> {
        ++reads;
        return Dictionary {{"App", Dictionary {{"Version", std::string("2.0")}}}};
    });
    EXPECT_EQ(bundle->objectForInfoDictionary<std::string>("App.Missing", true), std::nullopt);
    EXPECT_EQ(bundle->objectForInfoDictionary<std::string>("App.Missing", true), std::nullopt);
    EXPECT_EQ(reads, 1) << "the absent answer is cached";

    EXPECT_EQ(bundle->objectForInfoDictionary<std::string>("App.Version", true), "2.0");
    EXPECT_EQ(bundle->objectForInfoDictionary<int>("App.Version", true), std::nullopt) << "another type";
    EXPECT_EQ(reads, 2);

    EXPECT_EQ(bundle->objectForInfoDictionary<std::string>("App.Version", false), "2.0");
    EXPECT_EQ(bundle->objectForInfoDictionary<std::string>("App.Version", false), "2.0");
    EXPECT_EQ(reads, 4) << "without the flag nothing is cached";
}

TEST(Bundle, ABundleWithoutInformationCachesNothing)
{
    int reads = 0;
    auto const bundle = petrin::BasicBundle<std::any>::make([&reads]() -> std::optional<Dictionary> {
        ++reads;
        return std::nullopt;
    });
    EXPECT_EQ(bundle->objectForInfoDictionary<int>("a", true), std::nullopt);
    EXPECT_EQ(bundle->objectForInfoDictionary<int>("a", true), std::nullopt);
    EXPECT_EQ(reads, 2);
}

}}

#include "Petrin/Foundation/KeyPath.PropertyList.hpp"

namespace { namespace TAVRO_TEST_FILE {

using platform::foundation::PropertyList;

TEST(KeyPathPropertyList, WritesAndPrunesNestedPropertyListDictionaries)
{
    PropertyList::Dictionary root;
    petrin::setValueAt(root, "g.i.c", std::optional<PropertyList>(3));
    ASSERT_NE(root.find("g"), nullptr);
    ASSERT_NE(root.find("g")->dictionary(), nullptr);
    PropertyList const* i = root.find("g")->dictionary()->find("i");
    ASSERT_NE(i, nullptr);
    ASSERT_NE(i->dictionary(), nullptr);
    EXPECT_EQ(*i->dictionary()->find("c"), PropertyList(3));
    EXPECT_EQ(petrin::valueAt(root, "g.i.c"), PropertyList(3));

    petrin::setValueAt(root, "g.i.c", std::optional<PropertyList>());
    EXPECT_TRUE(root.empty());

    root.set("g", PropertyList("text"));
    EXPECT_EQ(petrin::valueAt(root, "g.i"), std::nullopt);
    petrin::setValueAt(root, "g.i", std::optional<PropertyList>(true));
    EXPECT_EQ(petrin::valueAt(root, "g.i"), PropertyList(true));
}

TEST(KeyPathPropertyList, BundleConvertsToTheAskedType)
{
    auto const bundle = petrin::Bundle::make(PropertyList::Dictionary {
        {"Build", PropertyList::Dictionary {{"Number", PropertyList(42)}, {"Name", PropertyList("Tavro")}}},
    });
    EXPECT_EQ(bundle->objectForInfoDictionary<std::int64_t>("Build.Number", true), 42);
    EXPECT_EQ(bundle->objectForInfoDictionary<std::string>("Build.Name", true), "Tavro");
    EXPECT_EQ(bundle->objectForInfoDictionary<std::string>("Build.Number", true), std::nullopt);
}

}}

#include "Platform/Foundation/UserDefaults.hpp"

namespace { namespace TAVRO_TEST_FILE {

using platform::foundation::UserDefaults;

static_assert(petrin::KeyValueStore<UserDefaults>);

TEST(KeyPathUserDefaults, WritesCreateAndRemovalsPruneNestedDictionaries)
{
    auto const defaults = UserDefaults::make({});
    petrin::setForKeyPath(*defaults, PropertyList(3), "g.i.c");
    auto const g = defaults->dictionary("g");
    ASSERT_TRUE(g);
    ASSERT_NE(g->find("i"), nullptr);
    ASSERT_NE(g->find("i")->dictionary(), nullptr);
    EXPECT_EQ(*g->find("i")->dictionary()->find("c"), PropertyList(3));
    EXPECT_EQ(petrin::objectForKeyPath(*defaults, "g.i.c"), PropertyList(3));

    petrin::setForKeyPath(*defaults, std::nullopt, "g.i.c");
    EXPECT_FALSE(defaults->object("g")) << "the key goes with every emptied dictionary";

    defaults->set("g", PropertyList("text"));
    EXPECT_EQ(petrin::objectForKeyPath(*defaults, "g.i"), std::nullopt);
    petrin::setForKeyPath(*defaults, std::nullopt, "g.i");
    EXPECT_FALSE(defaults->object("g")) << "a string in the way is removed";
    defaults->set("g", PropertyList("text"));
    petrin::setForKeyPath(*defaults, PropertyList(true), "g.i");
    EXPECT_EQ(petrin::objectForKeyPath(*defaults, "g.i"), PropertyList(true)) << "and replaced by a dictionary";
    EXPECT_EQ(petrin::objectForKeyPath(*defaults, ""), std::nullopt);
}

}}
