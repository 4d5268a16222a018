#include "Bindle/ReactiveBridge.hpp"

#include "Platform/Reactive/Property.hpp"

#include "Sturdel/ActionDisposable.hpp"
#include "Sturdel/Mutable.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::reactive;

std::shared_ptr<sturdel::Mutable<int>> plainMutable(std::shared_ptr<int> storage)
{
    return sturdel::Mutable<int>::make([storage] { return *storage; }, [storage](const int& value) { *storage = value; });
}

TEST(ReactiveBridgeTest, FinishingHelpers)
{
    struct Case {
        const char* name;
        std::function<void(const Observer<int, std::string>&)> finish;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        { "completeWithResult value", [](auto& input) { bindle::completeWithResult(input, Result<int, std::string>::success(1)); }, { "value 1", "completed" } },
        { "completeWithResult error", [](auto& input) { bindle::completeWithResult(input, Result<int, std::string>::failure("bad")); }, { "failed bad" } },
        { "sendResult value", [](auto& input) { bindle::sendResult(input, Result<int, std::string>::success(2)); }, { "value 2" } },
        { "completeWithValue", [](auto& input) { bindle::completeWithValue(input, 3); }, { "value 3", "completed" } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto [signal, input] = Signal<int, std::string>::pipe();
        std::vector<std::string> events;
        signal.observe(Handlers<int, std::string> {
            .value = [&](int value) { events.push_back("value " + std::to_string(value)); },
            .failed = [&](const std::string& error) { events.push_back("failed " + error); },
            .completed = [&] { events.push_back("completed"); },
        });
        testCase.finish(input);
        EXPECT_EQ(events, testCase.expected);
    }
}

TEST(ReactiveBridgeTest, DisposableWrappersForwardBothWays)
{
    int reactiveEnded = 0;
    auto reactiveDisposable = ActionDisposable::make([&] { ++reactiveEnded; });
    auto asSturdel = bindle::toSturdel(reactiveDisposable);
    EXPECT_FALSE(asSturdel->isDisposed());
    asSturdel->dispose();
    EXPECT_TRUE(asSturdel->isDisposed());
    EXPECT_TRUE(reactiveDisposable->isDisposed());
    EXPECT_EQ(reactiveEnded, 1);

    int sturdelEnded = 0;
    auto sturdelDisposable = sturdel::ActionDisposable::make([&] { ++sturdelEnded; });
    auto asReactive = bindle::toReactive(sturdelDisposable);
    asReactive->dispose();
    EXPECT_TRUE(asReactive->isDisposed());
    EXPECT_TRUE(sturdelDisposable->isDisposed());
    EXPECT_EQ(sturdelEnded, 1);
    EXPECT_EQ(bindle::toSturdel(nullptr), nullptr);
}

TEST(ReactiveBridgeTest, MutableFromGetterSetterAndSignal)
{
    auto storage = std::make_shared<int>(1);
    auto [changes, input] = Signal<int, NoError>::pipe();
    auto value = bindle::makeMutable<int>([storage] { return *storage; }, [storage](const int& v) { *storage = v; }, changes);
    std::vector<int> seen;
    auto observation = value->observe([&](const int& v) { seen.push_back(v); });
    ASSERT_TRUE(observation);
    value->set(5);
    EXPECT_EQ(*storage, 5);
    EXPECT_TRUE(seen.empty()); // the setter alone notifies nobody
    input.send(6);
    EXPECT_EQ(seen, std::vector<int> { 6 });
    observation->dispose();
    input.send(7);
    EXPECT_EQ(seen, std::vector<int> { 6 });
    EXPECT_EQ(changes.observerCount(), 0u);
}

TEST(ReactiveBridgeTest, MutableFromAWritablePropertyRoundTrips)
{
    auto property = MutableProperty<int>::make(1);
    auto value = bindle::makeMutable<int>(std::shared_ptr<WritableProperty<int>>(property));
    std::vector<int> seen;
    auto observation = value->observe([&](const int& v) { seen.push_back(v); });
    EXPECT_EQ(value->get(), 1);
    value->set(2);
    EXPECT_EQ(property->value(), 2);
    property->setValue(3);
    EXPECT_EQ(value->get(), 3);
    EXPECT_EQ(seen, (std::vector<int> { 2, 3 }));
}

TEST(ReactiveBridgeTest, MutableFromASetterAndAReadOnlyProperty)
{
    auto property = MutableProperty<int>::make(4);
    int written = 0;
    auto value = bindle::makeMutable<int>([&](const int& v) { written = v; }, std::shared_ptr<ReadableProperty<int>>(property));
    std::vector<int> seen;
    auto observation = value->observe([&](const int& v) { seen.push_back(v); });
    EXPECT_EQ(value->get(), 4);
    value->set(9);
    EXPECT_EQ(written, 9);
    EXPECT_EQ(property->value(), 4);
    property->setValue(5);
    EXPECT_EQ(seen, std::vector<int> { 5 });
}

TEST(ReactiveBridgeTest, WrappedWritesTheMutableAndReportsEveryLaterWrite)
{
    auto storage = std::make_shared<int>(0);
    auto value = plainMutable(storage);
    auto proxy = bindle::wrapped(value);
    std::vector<int> seen;
    proxy->producer().startWithValues([&](int v) { seen.push_back(v); });
    proxy->setValue(3);
    EXPECT_EQ(*storage, 3);
    value->set(4);
    EXPECT_EQ(proxy->value(), 4);
    EXPECT_EQ(seen, (std::vector<int> { 0, 3, 4 }));
}

TEST(ReactiveBridgeTest, WrappedBindingLastsAsLongAsTheValue)
{
    auto storage = std::make_shared<int>(0);
    auto value = plainMutable(storage);
    auto source = MutableProperty<int>::make(7);
    platform::reactive::bind(bindle::wrapped(value)->bindingTarget(), *source);
    EXPECT_EQ(*storage, 7);
    source->setValue(8);
    EXPECT_EQ(*storage, 8);
    value.reset();
    EXPECT_EQ(source->signal().observerCount(), 0u);
}

TEST(ReactiveBridgeTest, RoundTripMutableToPropertyAndBack)
{
    auto storage = std::make_shared<int>(1);
    auto original = plainMutable(storage);
    auto proxy = bindle::wrapped(original);
    auto back = bindle::makeMutable<int>(std::shared_ptr<WritableProperty<int>>(proxy));
    std::vector<int> seen;
    auto observation = back->observe([&](const int& v) { seen.push_back(v); });
    back->set(2);
    EXPECT_EQ(*storage, 2);
    original->set(3);
    EXPECT_EQ(back->get(), 3);
    EXPECT_EQ(seen, (std::vector<int> { 2, 3 }));
}

}}
