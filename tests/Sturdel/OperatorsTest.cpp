#include "Sturdel/Error.hpp"
#include "Sturdel/Operators.hpp"
#include "Sturdel/Strong.hpp"
#include "Sturdel/Unwrap.hpp"
#include "Sturdel/Weak.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>

namespace { namespace TAVRO_TEST_FILE {

using sturdel::assign;
using sturdel::describe;
using sturdel::orText;
using sturdel::unwrap;

TEST(UnwrapTest, TupleFormNeedsEveryValue)
{
    std::optional<int> number = 1;
    std::optional<std::string> text = "a";
    std::optional<std::string> empty;
    auto object = std::make_shared<double>(2.5);

    EXPECT_EQ(unwrap(number, empty), std::nullopt);
    EXPECT_EQ(unwrap(number, text), std::optional(std::tuple<int, std::string>(1, "a")));
    auto all = unwrap(number, text, object, std::optional<char>('c'), std::optional<bool>(false));
    ASSERT_TRUE(all);
    EXPECT_EQ(std::get<2>(*all), object);
    EXPECT_EQ(unwrap(number, std::shared_ptr<int>()), std::nullopt);
}

TEST(UnwrapTest, BlockFormCallsTheBlockOnlyWithEveryValue)
{
    std::optional<int> first = 2;
    std::optional<int> second = 3;
    std::optional<int> empty;
    int calls = 0;
    auto multiply = [&](int left, int right) {
        ++calls;
        return left * right;
    };
    EXPECT_EQ(unwrap(first, empty, multiply), std::nullopt);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(unwrap(first, second, multiply), std::optional<int>(6));
    EXPECT_EQ(calls, 1);

    EXPECT_EQ(unwrap(first, [](int value) { return value + 1; }), std::optional<int>(3));
    std::string order;
    EXPECT_TRUE(unwrap(std::optional<std::string>("a"), std::optional<std::string>("b"),
        std::optional<std::string>("c"), [&](const std::string& a, const std::string& b, const std::string& c) {
            order = a + b + c;
        }));
    EXPECT_EQ(order, "abc");
    EXPECT_THROW(unwrap(first, second, [](int, int) -> int { throw std::runtime_error("bad"); }), std::runtime_error);
}

TEST(AssignTest, StoresAndYieldsTheValue)
{
    int variable = 0;
    EXPECT_EQ(assign(variable, 5), 5);
    EXPECT_EQ(variable, 5);

    std::optional<int> optional;
    int yielded = assign(optional, 5);
    EXPECT_EQ(yielded, 5);
    EXPECT_EQ(optional, std::optional<int>(5));

    std::optional<int> other;
    EXPECT_EQ(assign(other, std::optional<int>()), std::nullopt);
}

struct Named {
    std::string description() const { return "named"; }
};

enum class Mode { Fast };
std::string description(Mode) { return "fast"; }

struct Failure final : sturdel::Error {
    std::string description() const override { return "it failed"; }
    std::string domain() const override { return "Test.Failure"; }
    std::int64_t code() const override { return 1; }
};

TEST(OrTextTest, EmptyGivesTheFallbackPresentGivesTheValueText)
{
    int evaluated = 0;
    auto fallback = [&] {
        ++evaluated;
        return "nil";
    };
    EXPECT_EQ(orText(std::optional<int>(), fallback), "nil");
    EXPECT_EQ(evaluated, 1);
    EXPECT_EQ(orText(std::optional<int>(42), fallback), "42");
    EXPECT_EQ(orText(std::optional<std::string>("text"), fallback), "text");
    EXPECT_EQ(orText(std::optional<Named>(Named()), fallback), "named");
    EXPECT_EQ(orText(std::optional<Mode>(Mode::Fast), fallback), "fast");
    EXPECT_EQ(orText(std::make_shared<Failure>(), fallback), "it failed");
    EXPECT_EQ(orText(std::shared_ptr<Failure>(), "none"), "none");
    EXPECT_EQ(evaluated, 1);
}

TEST(DescribeTest, TextsAreLocaleIndependent)
{
    EXPECT_EQ(describe(true), "true");
    EXPECT_EQ(describe(-12), "-12");
    EXPECT_EQ(describe(1.0), "1.0");
    EXPECT_EQ(describe(0.25), "0.25");
    EXPECT_EQ(describe(1e16), "1e+16");
    EXPECT_EQ(describe(0.00001), "1e-05");
    EXPECT_EQ(describe(std::optional<int>(3)), "Optional(3)");
    EXPECT_EQ(describe(std::optional<int>()), "nil");
    EXPECT_EQ(describe("plain"), "plain");
}

TEST(BoxTest, StrongKeepsAndWeakForgets)
{
    auto object = std::make_shared<int>(1);
    auto strong = sturdel::Strong<std::shared_ptr<int>>::make(object);
    auto weak = sturdel::Weak<int>::make(object);
    EXPECT_EQ(weak->get(), object);
    std::weak_ptr<int> watcher = object;
    object.reset();
    EXPECT_FALSE(watcher.expired());
    EXPECT_NE(weak->get(), nullptr);
    strong->set(nullptr);
    EXPECT_EQ(weak->get(), nullptr);

    auto box = sturdel::Strong<int>::make(1);
    box->modify([](int& value) { value += 2; });
    EXPECT_EQ(box->get(), 3);
    auto replacement = std::make_shared<int>(2);
    weak->set(replacement);
    EXPECT_EQ(weak->wrapped(), replacement);
}

}}
