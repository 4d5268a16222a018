#include "Brevane/AnnouncementStore.hpp"
#include "Brevane/UserDefaultsAnnouncementStore.hpp"

#include "Platform/Foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

namespace { namespace TAVRO_TEST_FILE {

using brevane::AnnouncementStore;
using brevane::UserDefaultsAnnouncementStore;
using platform::foundation::PropertyList;
using platform::foundation::UserDefaults;

AnnouncementStore::Attribute const skipCount("SkipCount");
AnnouncementStore::Attribute const launchDates("LaunchDates");

class AnnouncementStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<UserDefaults> defaults = UserDefaults::make({});
    std::shared_ptr<UserDefaultsAnnouncementStore> feedback = UserDefaultsAnnouncementStore::make(defaults, "Announcement.Feedback");
};

TEST_F(AnnouncementStoreTest, AttributesLiveInNestedDictionariesUnderTheFirstSegment)
{
    feedback->set<std::int64_t>(skipCount, 3);
    auto const top = defaults->dictionary("Announcement");
    ASSERT_TRUE(top);
    ASSERT_NE(top->find("Feedback"), nullptr);
    ASSERT_NE(top->find("Feedback")->dictionary(), nullptr);
    EXPECT_EQ(*top->find("Feedback")->dictionary()->find("SkipCount"), PropertyList(3));
    EXPECT_EQ(feedback->get<std::int64_t>(skipCount), 3);
}

TEST_F(AnnouncementStoreTest, MissingAndMistypedAttributesReadAbsent)
{
    EXPECT_EQ(feedback->get<std::int64_t>(skipCount), std::nullopt);
    feedback->set<std::string>(skipCount, std::string("three"));
    EXPECT_EQ(feedback->get<std::int64_t>(skipCount), std::nullopt);
    EXPECT_EQ(feedback->get<std::string>(skipCount), "three");
}

TEST_F(AnnouncementStoreTest, ReadingWithADefault)
{
    EXPECT_EQ(feedback->get<std::int64_t>(skipCount, 5, false), 5);
    EXPECT_FALSE(defaults->object("Announcement")) << "not written with the flag off";
    EXPECT_EQ(feedback->get<std::int64_t>(skipCount, 5), 5);
    EXPECT_EQ(feedback->get<std::int64_t>(skipCount), 5) << "written with the flag left out";
    std::uint64_t const writes = defaults->fileWriteCount();
    auto const before = defaults->dictionaryRepresentation();
    EXPECT_EQ(feedback->get<std::int64_t>(skipCount, 9), 5);
    EXPECT_EQ(defaults->dictionaryRepresentation(), before);
    EXPECT_EQ(defaults->fileWriteCount(), writes);
}

TEST_F(AnnouncementStoreTest, RemovingTheLastAttributeRemovesTheKey)
{
    auto const shared = UserDefaultsAnnouncementStore::make(defaults, "Announcement");
    feedback->set<std::int64_t>(skipCount, 1);
    shared->set<std::string>(launchDates, std::string("today"));
    auto const top = defaults->dictionary("Announcement");
    ASSERT_TRUE(top);
    EXPECT_EQ(top->size(), 2u) << "side by side in one dictionary";

    feedback->set<std::int64_t>(skipCount, std::nullopt);
    EXPECT_EQ(defaults->dictionary("Announcement")->size(), 1u);
    EXPECT_EQ(shared->get<std::string>(launchDates), "today");
    shared->set<std::string>(launchDates, std::nullopt);
    EXPECT_FALSE(defaults->object("Announcement"));
}

TEST_F(AnnouncementStoreTest, TheBaseStoreStoresNothing)
{
    auto const store = AnnouncementStore::make();
    store->set<std::int64_t>("key", 1);
    EXPECT_EQ(store->get<std::int64_t>("key"), std::nullopt);
    EXPECT_EQ(store->get<std::int64_t>(skipCount, 7), 7);
    EXPECT_EQ(store->get<std::int64_t>(skipCount, 8), 8);
}

}}
