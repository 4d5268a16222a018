#include "Internal/Preference.Clearable.hpp"
#include "Internal/Preference.hpp"
#include "Petrin/Foundation/KeyPath.PropertyList.hpp"
#include "Petrin/Foundation/KeyPath.Store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

using namespace internal;
using platform::foundation::PropertyList;
using platform::foundation::UserDefaults;

static_assert(petrin::KeyValueStore<UserDefaults>, "the user defaults take dotted key paths");

namespace { namespace TAVRO_TEST_FILE {

// A hotkey stored in its integer form, key code | modifiers << 16.
struct Hotkey {
    std::int64_t keyCode;
    std::int64_t modifiers;
    bool operator==(const Hotkey&) const = default;
};

class HotkeyCoder final : public PreferenceCoder<Hotkey> {
public:
    mutable std::vector<StoredValue> decoded;

    std::optional<Hotkey> decode(const StoredValue& stored) const override
    {
        decoded.push_back(stored);
        auto number = stored ? stored->as<std::int64_t>() : std::nullopt;
        if (!number)
            return std::nullopt;
        return Hotkey { *number & 0xFFFF, *number >> 16 };
    }
    StoredValue encode(const std::optional<Hotkey>& hotkey) const override
    {
        if (!hotkey)
            return std::nullopt;
        return PropertyList(hotkey->keyCode | (hotkey->modifiers << 16));
    }
};

// A text stored in capitals, read where the store keeps it; the stored values it saw.
class ShoutCoder final : public InPlacePreferenceCoder<std::string> {
public:
    mutable std::vector<const PropertyList*> seen;

    std::optional<std::string> decodeInPlace(const PropertyList* stored) const override
    {
        seen.push_back(stored);
        if (!stored || !stored->string())
            return std::nullopt;
        std::string text = *stored->string();
        for (auto& character : text)
            character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
        return text;
    }
    StoredValue encode(const std::optional<std::string>& value) const override
    {
        return value ? StoredValue(PropertyList(*value)) : std::nullopt;
    }
};

// Every test runs over fresh in-memory defaults, never the user's configuration.
class PreferenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", "/nonexistent/tavro-tests-never-write-here", 1);
        defaults = UserDefaults::make({});
        store = Preferences::make(defaults);
        Preferences::setShared(store);
    }

    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<Preferences> store;
};

TEST_F(PreferenceTest, ANeverWrittenKeyReadsAsTheDecodedInitialValue)
{
    EXPECT_EQ(Preferences::preference<std::int64_t>("Missing")->get(), std::nullopt);
    EXPECT_EQ(Preferences::preference<std::int64_t>("Missing", PropertyList(12))->get(), 12);

    // The coder receives the initial value exactly as if it had been stored.
    auto coder = std::make_shared<HotkeyCoder>();
    auto hotkey = Preferences::preference<Hotkey>("Hotkey", coder, PropertyList(15 | (256 << 16)));
    EXPECT_EQ(hotkey->get(), (Hotkey { 15, 256 }));
    ASSERT_EQ(coder->decoded.size(), 1u);
    EXPECT_EQ(coder->decoded[0], PropertyList(15 | (256 << 16)));
}

TEST_F(PreferenceTest, ACoderThatDecodesInPlaceReadsTheStoredValueOrTheInitialOneWithoutACopy)
{
    auto coder = std::make_shared<ShoutCoder>();
    auto name = Preferences::preference<std::string>("Name", coder, PropertyList("initial"));
    EXPECT_TRUE(name->decodesInPlace());
    EXPECT_FALSE(Preferences::preference<Hotkey>("Hotkey", std::make_shared<HotkeyCoder>())->decodesInPlace());
    EXPECT_TRUE(Preferences::preference<std::int64_t>("Plain")->decodesInPlace());

    EXPECT_EQ(name->get(), "INITIAL");
    ASSERT_EQ(coder->seen.size(), 1u);
    EXPECT_EQ(coder->seen[0], &*name->initial());

    defaults->set("Name", PropertyList("stored"));
    EXPECT_EQ(name->get(), "STORED");
    // The value the defaults hold, not a copy of it.
    const PropertyList* held = defaults->read("Name", [](const PropertyList* stored) { return stored; });
    EXPECT_EQ(coder->seen.back(), held);
    // The same through `decode` and through a composite's lookup.
    EXPECT_EQ(coder->decode(PropertyList("x")), "X");
    EXPECT_EQ(defaults->readMany([&](const auto& lookup) { return name->decodeStored(lookup("Name")); }), "STORED");
    EXPECT_EQ(defaults->readMany([&](const auto& lookup) { return name->decodeStored(lookup("Absent")); }), "INITIAL");
    defaults->set("Name", PropertyList(3));
    EXPECT_EQ(name->get(), std::nullopt);
}

TEST_F(PreferenceTest, AStoredValueOfAnotherTypeReadsAsAbsent)
{
    defaults->set("FrameRate", PropertyList("fast"));
    EXPECT_EQ(Preferences::preference<std::int64_t>("FrameRate")->get(), std::nullopt);
    EXPECT_EQ(Preferences::preference<std::string>("FrameRate")->get(), "fast");
    defaults->set("FrameRate", PropertyList(2.5));
    EXPECT_EQ(Preferences::preference<std::int64_t>("FrameRate")->get(), std::nullopt);
    EXPECT_EQ(Preferences::preference<double>("FrameRate")->get(), 2.5);
}

TEST_F(PreferenceTest, WritesEncodeIntoTheDefaultsAndReadBack)
{
    auto hotkey = Preferences::preference<Hotkey>("Hotkey.Record", std::make_shared<HotkeyCoder>());
    hotkey->set(Hotkey { 15, 256 });
    EXPECT_EQ(defaults->object("Hotkey.Record"), PropertyList(15 | (256 << 16)));
    EXPECT_EQ(hotkey->get(), (Hotkey { 15, 256 }));

    auto rate = Preferences::preference<double>("Export.GIF.FrameRate");
    rate->set(15.0);
    EXPECT_EQ(defaults->object("Export.GIF.FrameRate"), PropertyList(15.0));
}

TEST_F(PreferenceTest, AnAbsentWriteRemovesTheKeyAndObserversHearTheInitialValue)
{
    auto rate = Preferences::preference<std::int64_t>("Rate", PropertyList(30));
    std::vector<std::optional<std::int64_t>> heard;
    auto observation = rate->observe([&](const std::optional<std::int64_t>& value) { heard.push_back(value); });
    rate->set(60);
    rate->set(std::nullopt);
    EXPECT_EQ(defaults->object("Rate"), std::nullopt);
    EXPECT_EQ(store->value("Rate", PropertyList("default")), PropertyList("default"));
    EXPECT_EQ(heard, (std::vector<std::optional<std::int64_t>> { 60, 30 }));
    EXPECT_EQ(rate->get(), 30);
}

TEST_F(PreferenceTest, WritingTheSameValueTwiceNotifiesTwiceSynchronously)
{
    auto name = Preferences::preference<std::string>("Name");
    std::vector<std::pair<std::string, std::thread::id>> heard;
    auto observation = name->observe([&](const std::optional<std::string>& value) { heard.emplace_back(value.value_or("-"), std::this_thread::get_id()); });

    std::thread writer([&] {
        name->set(std::string("same"));
        // The observer has already run, on this thread, before `set` returned.
        EXPECT_EQ(heard.size(), 1u);
        name->set(std::string("same"));
        EXPECT_EQ(heard.size(), 2u);
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_EQ(heard[0].second, std::this_thread::get_id());
        EXPECT_EQ(heard[1].second, std::this_thread::get_id());
    });
    writer.join();
    EXPECT_EQ(heard[0].first, "same");
    EXPECT_EQ(heard[1].first, "same");
}

TEST_F(PreferenceTest, TheStoreSendsEveryWriteAndClear)
{
    std::vector<std::pair<std::string, StoredValue>> changes;
    auto observation = store->changes().observeValues([&](const Preferences::Change& change) { changes.emplace_back(change.key, change.value); });
    store->setValue(PropertyList(1), "A");
    store->clear("NeverThere");
    store->setValue(std::nullopt, "A");
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0], (std::pair<std::string, StoredValue>("A", PropertyList(1))));
    EXPECT_EQ(changes[1], (std::pair<std::string, StoredValue>("NeverThere", std::nullopt)));
    EXPECT_EQ(changes[2], (std::pair<std::string, StoredValue>("A", std::nullopt)));
    EXPECT_EQ(store->value("A", std::nullopt), std::nullopt);

    // The per-key signal passes only its key.
    std::vector<StoredValue> forB;
    auto keyed = store->valueSignal("B").observeValues([&](const StoredValue& value) { forB.push_back(value); });
    store->setValue(PropertyList(2), "A");
    store->setValue(PropertyList(3), "B");
    EXPECT_EQ(forB, (std::vector<StoredValue> { PropertyList(3) }));
}

TEST_F(PreferenceTest, DirectDefaultsWritesReachNoObserverButOtherPreferencesDo)
{
    auto first = Preferences::preference<std::int64_t>("Shared");
    auto second = Preferences::preference<std::int64_t>("Shared");
    std::vector<std::optional<std::int64_t>> heard;
    auto observation = second->observe([&](const std::optional<std::int64_t>& value) { heard.push_back(value); });
    defaults->set("Shared", PropertyList(1));
    EXPECT_TRUE(heard.empty());
    first->set(2);
    store->clear("Shared");
    EXPECT_EQ(heard, (std::vector<std::optional<std::int64_t>> { 2, std::nullopt }));

    observation->dispose();
    first->set(3);
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(PreferenceTest, ReplacingTheSharedStoreMovesEveryLaterOperation)
{
    auto preference = Preferences::preference<std::int64_t>("Moving");
    std::vector<std::optional<std::int64_t>> oldHeard;
    auto oldObservation = preference->observe([&](const std::optional<std::int64_t>& value) { oldHeard.push_back(value); });
    preference->set(1);

    std::vector<std::shared_ptr<Preferences>> replacements;
    auto replacementObservation = Preferences::sharedReplacements().observeValues([&](const std::shared_ptr<Preferences>& replacing) {
        // Sent once the replacement is made.
        EXPECT_EQ(Preferences::shared(), replacing);
        replacements.push_back(replacing);
    });
    auto otherDefaults = UserDefaults::make({});
    auto otherStore = Preferences::make(otherDefaults);
    Preferences::setShared(otherStore);
    EXPECT_EQ(Preferences::shared(), otherStore);
    // Sharing the shared store again replaces nothing.
    Preferences::setShared(otherStore);
    EXPECT_EQ(replacements, std::vector<std::shared_ptr<Preferences>> { otherStore });
    replacementObservation->dispose();
    EXPECT_EQ(preference->get(), std::nullopt);

    std::vector<std::optional<std::int64_t>> newHeard;
    auto newObservation = preference->observe([&](const std::optional<std::int64_t>& value) { newHeard.push_back(value); });
    preference->set(2);
    EXPECT_EQ(otherDefaults->object("Moving"), PropertyList(2));
    EXPECT_EQ(defaults->object("Moving"), PropertyList(1));
    EXPECT_EQ(newHeard, (std::vector<std::optional<std::int64_t>> { 2 }));
    // The earlier observation keeps listening to the old store.
    EXPECT_EQ(oldHeard, (std::vector<std::optional<std::int64_t>> { 1 }));
    store->setValue(PropertyList(5), "Moving");
    EXPECT_EQ(oldHeard, (std::vector<std::optional<std::int64_t>> { 1, 5 }));
}

TEST_F(PreferenceTest, ADefaultingPreferenceShowsItsDefaultAndItsClearableRemovesTheKey)
{
    auto speed = Preferences::defaultingPreference<double>("Speed", nullptr, 1.0);
    EXPECT_EQ(speed->get(), 1.0);
    std::vector<double> heard;
    auto observation = speed->observe([&](const double& value) { heard.push_back(value); });
    speed->set(2.0);
    EXPECT_EQ(speed->get(), 2.0);
    EXPECT_EQ(speed->unwrapped(), 2.0);

    auto clearable = Clearable::of(speed);
    clearable->clear()();
    EXPECT_EQ(defaults->object("Speed"), std::nullopt);
    EXPECT_EQ(speed->get(), 1.0);
    EXPECT_EQ(heard, (std::vector<double> { 2.0, 1.0 }));

    auto plain = Preferences::preference<std::int64_t>("Plain");
    plain->set(4);
    Clearable::of(plain)->clear()();
    EXPECT_EQ(defaults->object("Plain"), std::nullopt);
}

TEST_F(PreferenceTest, TheCoderWorksThroughTheValueCoderInterface)
{
    std::shared_ptr<const sturdel::Coder<std::optional<Hotkey>, StoredValue>> coder = std::make_shared<HotkeyCoder>();
    EXPECT_EQ(coder->encode(Hotkey { 1, 2 }), PropertyList(1 | (2 << 16)));
    EXPECT_EQ(coder->decode(PropertyList(1 | (2 << 16))), (Hotkey { 1, 2 }));
    PreferenceCoder<std::int64_t> plain;
    EXPECT_EQ(plain.decode(PropertyList("x")), std::nullopt);
    EXPECT_EQ(plain.decode(PropertyList(3.0)), 3);
    EXPECT_EQ(plain.encode(std::nullopt), std::nullopt);
}

TEST_F(PreferenceTest, ReadsAndWritesFromManyThreads)
{
    auto counter = Preferences::preference<std::int64_t>("Counter");
    std::atomic<int> heard { 0 };
    auto observation = counter->observe([&](const std::optional<std::int64_t>&) { ++heard; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i) {
                counter->set(t * 1000 + i);
                (void)counter->get();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(heard.load(), 1000);
    EXPECT_TRUE(counter->get().has_value());
}

TEST_F(PreferenceTest, DottedKeyPathsWriteNestedDictionariesIntoTheDefaults)
{
    petrin::setForKeyPath(*defaults, std::optional<PropertyList>(PropertyList(3)), "Announcement.Feedback.SkipCount");
    EXPECT_EQ(petrin::objectForKeyPath(*defaults, "Announcement.Feedback.SkipCount"), PropertyList(3));
    auto top = defaults->dictionary("Announcement");
    ASSERT_TRUE(top);
    EXPECT_EQ(*top->find("Feedback")->dictionary()->find("SkipCount"), PropertyList(3));
    petrin::setForKeyPath(*defaults, std::optional<PropertyList>(), "Announcement.Feedback.SkipCount");
    EXPECT_EQ(defaults->object("Announcement"), std::nullopt);
}

// Two processes over one temporary configuration folder: the first writes through
// the shared store (standard defaults) and exits without synchronizing; the second
// reads each value back with its type. The children are the disabled tests below,
// run by this one.

const char* processRole = "TAVRO_PREFERENCE_TEST_ROLE";

std::string temporaryFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tavro-preferences-XXXXXX").string();
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

int runSelf(const std::string& filter, const std::string& configuration)
{
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filterArgument = "--gtest_filter=" + filter;
    std::string configurationVariable = "XDG_CONFIG_HOME=" + configuration;
    std::string roleVariable = std::string(processRole) + "=child";
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "XDG_CONFIG_HOME=", 16) != 0)
            environment.push_back(*entry);
    }
    environment.push_back(configurationVariable.data());
    environment.push_back(roleVariable.data());
    environment.push_back(nullptr);
    char alsoDisabled[] = "--gtest_also_run_disabled_tests";
    char* arguments[] = { self.data(), alsoDisabled, filterArgument.data(), nullptr };
    pid_t child;
    if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments, environment.data()) != 0)
        return -1;
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PreferenceProcesses, ASecondProcessReadsEachValueWithItsType)
{
    auto folder = temporaryFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(runSelf("PreferenceProcesses.DISABLED_Write", folder), 0);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "Tavro 2" / "Defaults.plist"));
    EXPECT_EQ(runSelf("PreferenceProcesses.DISABLED_Read", folder), 0);
    std::filesystem::remove_all(folder);
}

TEST(PreferenceProcesses, DISABLED_Write)
{
    if (!std::getenv(processRole))
        GTEST_SKIP() << "runs only as a child of ASecondProcessReadsEachValueWithItsType";
    Preferences::preference<double>("Export.GIF.FrameRate")->set(12.5);
    Preferences::preference<std::string>("Capture.Folder")->set(std::string("/home/user/Movies"));
    Preferences::preference<Hotkey>("Hotkey.Record", std::make_shared<HotkeyCoder>())->set(Hotkey { 15, 256 | 2048 });
    Preferences::preference<PropertyList::Date>("Update.LastCheck")->set(PropertyList::Date::fromUnixTime(1700000000));
    petrin::setForKeyPath(*Preferences::shared()->defaults(), std::optional<PropertyList>(PropertyList(3)), "Announcement.Feedback.SkipCount");
    // No synchronize: the exit handler writes the file.
}

TEST(PreferenceProcesses, DISABLED_Read)
{
    if (!std::getenv(processRole))
        GTEST_SKIP() << "runs only as a child of ASecondProcessReadsEachValueWithItsType";
    EXPECT_EQ(Preferences::preference<double>("Export.GIF.FrameRate")->get(), 12.5);
    EXPECT_EQ(Preferences::preference<std::int64_t>("Export.GIF.FrameRate")->get(), std::nullopt);
    EXPECT_EQ(Preferences::preference<std::string>("Capture.Folder")->get(), "/home/user/Movies");
    EXPECT_EQ(Preferences::preference<Hotkey>("Hotkey.Record", std::make_shared<HotkeyCoder>())->get(), (Hotkey { 15, 256 | 2048 }));
    EXPECT_EQ(Preferences::shared()->defaults()->object("Hotkey.Record"), PropertyList(15 | ((256 | 2048) << 16)));
    EXPECT_EQ(Preferences::preference<PropertyList::Date>("Update.LastCheck")->get(), PropertyList::Date::fromUnixTime(1700000000));
    EXPECT_EQ(petrin::objectForKeyPath(*Preferences::shared()->defaults(), "Announcement.Feedback.SkipCount"), PropertyList(3));
}

}}
