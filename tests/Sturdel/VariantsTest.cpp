#include "Sturdel/Coded.hpp"
#include "Sturdel/Defaulting.hpp"
#include "Sturdel/Proxy.hpp"
#include "Sturdel/Stored.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using sturdel::BlockCoder;
using sturdel::BlockDecoder;
using sturdel::Disposable;
using sturdel::Immutable;
using sturdel::ImmutableCoded;
using sturdel::ImmutableDefaulting;
using sturdel::ImmutableProxy;
using sturdel::Mutable;
using sturdel::MutableCoded;
using sturdel::MutableDefaulting;
using sturdel::MutableProxy;
using sturdel::Stored;

int parse(const std::string& text)
{
    std::size_t used = 0;
    int value = std::stoi(text, &used);
    if (used != text.size())
        throw std::invalid_argument("not a number: " + text);
    return value;
}

std::string print(const int& value)
{
    if (value < 0)
        throw std::invalid_argument("negative");
    return std::to_string(value);
}

// --- Defaulting ----------------------------------------------------------------

TEST(DefaultingTest, ReadsTheDefaultWhileTheSourceIsEmpty)
{
    auto source = Stored<std::optional<int>>::make(std::nullopt);
    auto value = MutableDefaulting<int>::make(source, 30);
    EXPECT_EQ(value->get(), 30);
    EXPECT_EQ(value->defaultValue(), 30);
    EXPECT_EQ(value->unwrapped(), std::nullopt);

    value->set(60);
    EXPECT_EQ(value->get(), 60);
    EXPECT_EQ(value->unwrapped(), std::optional<int>(60));
    EXPECT_EQ(source->get(), std::optional<int>(60));

    value->clear();
    EXPECT_EQ(value->get(), 30);
    EXPECT_EQ(value->unwrapped(), std::nullopt);
    EXPECT_EQ(source->get(), std::nullopt);
}

TEST(DefaultingTest, ObserversHearTheDefaultAfterClearNeverAnEmptyValue)
{
    auto source = Stored<std::optional<int>>::make(std::nullopt);
    auto value = sturdel::defaulting(source, 30);
    static_assert(std::is_same_v<decltype(value), std::shared_ptr<MutableDefaulting<int>>>);
    std::vector<int> heard;
    auto handle = value->observe([&](const int& written) { heard.push_back(written); });
    ASSERT_NE(handle, nullptr);

    value->set(10);
    value->clear();
    source->set(20);
    source->set(std::nullopt);
    value->setUnwrapped(std::nullopt);
    value->setUnwrapped(5);
    value->modifyUnwrapped([](std::optional<int>& current) { current = current.value_or(0) + 1; });
    EXPECT_EQ(heard, (std::vector<int> { 10, 30, 20, 30, 30, 5, 6 }));
}

TEST(DefaultingTest, BuiltFromAnEmptyValueNotifiesThroughItsOwnStorage)
{
    auto value = MutableDefaulting<int>::make(std::nullopt, 7);
    EXPECT_EQ(value->get(), 7);
    std::vector<int> heard;
    auto handle = value->observe([&](const int& written) { heard.push_back(written); });
    value->set(7);
    value->set(7);
    value->clear();
    EXPECT_EQ(heard, (std::vector<int> { 7, 7, 7 }));
}

TEST(DefaultingTest, BuiltFromBlocksGoesThroughAnOptionalValue)
{
    std::optional<int> storage;
    auto value = MutableDefaulting<int>::make([&] { return storage; },
        [&](const std::optional<int>& written) { storage = written; }, nullptr, 1);
    EXPECT_EQ(value->get(), 1);
    std::vector<int> heard;
    auto handle = value->observe([&](const int& written) { heard.push_back(written); });
    value->set(4);
    value->clear();
    EXPECT_EQ(storage, std::nullopt);
    EXPECT_EQ(heard, (std::vector<int> { 4, 1 }));
}

TEST(DefaultingTest, ImmutableDefaultingFollowsItsSource)
{
    auto source = Stored<std::optional<std::string>>::make(std::nullopt);
    auto value = ImmutableDefaulting<std::string>::make(std::static_pointer_cast<sturdel::Readable<std::optional<std::string>>>(source), "none");
    EXPECT_EQ(value->get(), "none");
    std::vector<std::string> heard;
    auto handle = value->observe([&](const std::string& written) { heard.push_back(written); });
    source->set("a");
    source->clear();
    EXPECT_EQ(heard, (std::vector<std::string> { "a", "none" }));
    EXPECT_EQ(value->unwrapped(), std::nullopt);

    auto unobservable = ImmutableDefaulting<int>::make([] { return std::optional<int>(); }, nullptr, 2);
    EXPECT_EQ(unobservable->get(), 2);
    EXPECT_EQ(unobservable->observe([](const int&) { }), nullptr);
}

TEST(DefaultingTest, ReleasingTheValueEndsItsSubscriptionOnTheSource)
{
    auto source = Stored<std::optional<int>>::make(std::nullopt);
    auto value = MutableDefaulting<int>::make(source, 0);
    int heard = 0;
    auto handle = value->observe([&](const int&) { ++heard; });
    value.reset();
    EXPECT_TRUE(handle->isDisposed());
    source->set(3);
    EXPECT_EQ(heard, 0);
}

// --- Coded ---------------------------------------------------------------------

TEST(CodedTest, WritesEncodedAndReadsDecoded)
{
    auto source = Stored<std::string>::make("1");
    auto value = sturdel::coded(source, parse, print);
    static_assert(std::is_same_v<decltype(value), std::shared_ptr<MutableCoded<int>>>);
    EXPECT_EQ(value->get(), 1);
    value->set(42);
    EXPECT_EQ(source->get(), "42");
    EXPECT_EQ(value->get(), 42);

    std::vector<int> heard;
    auto handle = value->observe([&](const int& written) { heard.push_back(written); });
    source->set("7");
    value->set(8);
    value->set(8);
    EXPECT_EQ(heard, (std::vector<int> { 7, 8, 8 }));
}

TEST(CodedTest, CoderErrorsReachTheCaller)
{
    auto source = Stored<std::string>::make("1");
    auto value = MutableCoded<int>::make(source, std::shared_ptr<sturdel::Coder<int, std::string>>(
        BlockCoder<int, std::string>::make(parse, print)));
    std::vector<int> heard;
    int sourceObserverCalls = 0;
    auto handle = value->observe([&](const int& written) { heard.push_back(written); });
    auto sourceHandle = source->observe([&](const std::string&) { ++sourceObserverCalls; });

    // A value that cannot be encoded is not written and not announced.
    EXPECT_THROW(value->set(-1), std::invalid_argument);
    EXPECT_EQ(source->get(), "1");
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(sourceObserverCalls, 0);

    // A stored form that cannot be decoded fails the read, and fails the writer of
    // the source after the source's other observers have heard it.
    EXPECT_THROW(source->set("one"), std::invalid_argument);
    EXPECT_EQ(sourceObserverCalls, 1);
    EXPECT_THROW(value->get(), std::invalid_argument);
    EXPECT_TRUE(heard.empty());

    source->set("2");
    EXPECT_EQ(heard, std::vector<int> { 2 });
}

TEST(CodedTest, ImmutableCodedDecodesEveryReadAndObservation)
{
    auto source = Stored<std::string>::make("3");
    auto value = sturdel::coded(std::static_pointer_cast<sturdel::Readable<std::string>>(source), parse);
    static_assert(std::is_same_v<decltype(value), std::shared_ptr<ImmutableCoded<int>>>);
    EXPECT_EQ(value->get(), 3);
    std::vector<int> heard;
    auto handle = value->observe([&](const int& written) { heard.push_back(written); });
    source->set("4");
    EXPECT_EQ(value->get(), 4);
    EXPECT_EQ(heard, std::vector<int> { 4 });

    auto decoder = BlockDecoder<int, std::string>::make(parse);
    auto throughDecoder = sturdel::coded(source, decoder);
    static_assert(std::is_same_v<decltype(throughDecoder), std::shared_ptr<ImmutableCoded<int>>>);
    EXPECT_EQ(throughDecoder->get(), 4);
}

// --- Proxy ---------------------------------------------------------------------

struct Settings {
    int frameRate = 30;
    std::string name = "movie";
};

TEST(ProxyTest, MutableProxyWritesIntoTheObjectAndKeepsItsOwnObservers)
{
    auto settings = std::make_shared<Settings>();
    auto value = MutableProxy<Settings, int>::make(settings, &Settings::frameRate);
    EXPECT_EQ(value->get(), 30);
    EXPECT_EQ(value->root(), settings);

    std::vector<int> heard;
    auto handle = value->observe([&](const int& written) { heard.push_back(written); });
    ASSERT_NE(handle, nullptr);
    value->set(60);
    EXPECT_EQ(settings->frameRate, 60);

    // Changes made to the object directly are read, but not announced.
    settings->frameRate = 24;
    EXPECT_EQ(value->get(), 24);
    EXPECT_EQ(heard, std::vector<int> { 60 });
}

TEST(ProxyTest, ImmutableProxyWithoutRegistrationCannotBeObserved)
{
    auto value = ImmutableProxy<Settings, std::string>::make(Settings(), &Settings::name);
    EXPECT_EQ(value->get(), "movie");
    EXPECT_EQ(value->observe([](const std::string&) { }), nullptr);
    EXPECT_EQ(value->keyPath().get(value->root()), "movie");
}

TEST(ProxyTest, ImmutableProxyHandsObserversToItsRegistration)
{
    auto source = Stored<int>::make(0);
    auto settings = std::make_shared<Settings>();
    auto reference = sturdel::ImmutableReference<std::shared_ptr<Settings>, int>::make(settings,
        sturdel::KeyPath<std::shared_ptr<Settings>, int>([](const std::shared_ptr<Settings>& root) { return root->frameRate; }));
    auto value = ImmutableProxy<std::shared_ptr<Settings>, int>::make(reference,
        [source](sturdel::Observer<int> observer) { return source->observe(std::move(observer)); });
    std::vector<int> heard;
    auto handle = value->observe([&](const int& written) { heard.push_back(written); });
    ASSERT_NE(handle, nullptr);
    source->set(5);
    EXPECT_EQ(heard, std::vector<int> { 5 });
    EXPECT_EQ(value->reference(), reference);
    EXPECT_EQ(value->get(), 30);
}

TEST(ProxyTest, MutableProxyWithRegistrationReportsThroughIt)
{
    auto settings = std::make_shared<Settings>();
    auto changes = Stored<int>::make(0);
    auto reference = sturdel::MutableReference<Settings, int>::make(settings,
        sturdel::WritableKeyPath<Settings, int>([](const Settings& root) { return root.frameRate; },
            [changes](Settings& root, const int& written) {
                root.frameRate = written;
                changes->set(written);
            }));
    auto value = MutableProxy<Settings, int>::make(reference,
        [changes](sturdel::Observer<int> observer) { return changes->observe(std::move(observer)); });
    std::vector<int> heard;
    auto handle = value->observe([&](const int& written) { heard.push_back(written); });
    value->set(12);
    EXPECT_EQ(settings->frameRate, 12);
    EXPECT_EQ(heard, std::vector<int> { 12 });
}

// --- Stored --------------------------------------------------------------------

TEST(StoredTest, OverAnyMutableWrapper)
{
    auto box = sturdel::Strong<std::string>::make("a");
    auto value = Stored<std::string>::make(box);
    value->set("b");
    EXPECT_EQ(box->get(), "b");
    box->set("c");
    EXPECT_EQ(value->get(), "c");
}

}}
