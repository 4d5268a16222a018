#include "Persist/Extension/Dictionary.KeyPath.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace { namespace TAVRO_TEST_FILE {

using namespace persist;
using Dictionary = PropertyList::Dictionary;

using Outcome = std::variant<Dictionary, KeyPathError>;

template<typename Body>
Outcome outcome(Body body)
{
    try {
        return body();
    } catch (const KeyPathError& error) {
        return error;
    }
}

std::string describe(const Outcome& outcome)
{
    if (auto error = std::get_if<KeyPathError>(&outcome))
        return error->description();
    return "a dictionary of " + std::to_string(std::get<Dictionary>(outcome).size()) + " entries";
}

bool same(const Outcome& left, const Outcome& right)
{
    if (left.index() != right.index())
        return false;
    if (auto error = std::get_if<KeyPathError>(&left))
        return *error == std::get<KeyPathError>(right);
    return std::get<Dictionary>(left) == std::get<Dictionary>(right);
}

Dictionary nested(std::initializer_list<Dictionary::Entry> entries)
{
    return Dictionary(entries);
}

TEST(KeyPathTest, ReadingConvertsOrNamesTheFailingLevel)
{
    Dictionary one { { "a", 1 } };
    EXPECT_EQ(value<std::int64_t>(one, "a"), 1);
    EXPECT_EQ(value<double>(one, "a"), 1.0);
    EXPECT_EQ(value<std::optional<std::string>>(one, "b"), std::nullopt);
    EXPECT_EQ(value<std::optional<std::int64_t>>(one, "b"), std::nullopt);
    EXPECT_EQ(value<std::optional<std::int64_t>>(Dictionary { { "a", nested({ { "x", 1 } }) } }, "a.b.c"), std::nullopt);
    EXPECT_EQ(value<std::int64_t>(Dictionary { { "a", nested({ { "b", nested({ { "c", 7 } }) } }) } }, "a..b.c."), 7);

    struct Case {
        const char* name;
        std::function<void()> read;
        KeyPathError expected;
    };
    const Case cases[] = {
        { "integer read as text", [&] { value<std::string>(one, "a"); }, KeyPathError::cannotGetValue("a") },
        { "integer read as optional text", [&] { value<std::optional<std::string>>(one, "a"); }, KeyPathError::cannotGetValue("a") },
        { "missing level", [] { value<std::int64_t>(Dictionary { { "a", nested({ { "x", 1 } }) } }, "a.b.c"); }, KeyPathError::cannotGetValue("c") },
        { "number on the way", [] { value<std::int64_t>(Dictionary { { "a", 5 } }, "a.b.c"); }, KeyPathError::cannotGetValue("a.b.c") },
        { "number one level down", [] { value<std::int64_t>(Dictionary { { "a", nested({ { "b", 5 } }) } }, "a.b.c"); },
            KeyPathError::cannotGetValue("b.c") },
        { "empty path", [&] { value<std::int64_t>(one, ""); }, KeyPathError::cannotGetValue("") },
        { "dots only", [&] { value<std::int64_t>(one, "."); }, KeyPathError::cannotGetValue(".") },
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        try {
            row.read();
            ADD_FAILURE() << "read succeeded";
        } catch (const KeyPathError& error) {
            EXPECT_EQ(error.description(), row.expected.description());
        }
    }
}

TEST(KeyPathTest, WritingAndRemovingGiveNewDictionariesOrNameTheFailingLevel)
{
    struct Case {
        const char* name;
        std::function<Dictionary()> operation;
        Outcome expected;
    };
    const Dictionary ab { { "a", nested({ { "b", 1 } }) }, { "z", 0 } };
    const Case cases[] = {
        { "set into nothing", [] { return valueSetting({}, 2, "a.b"); }, Dictionary { { "a", nested({ { "b", 2 } }) } } },
        { "set through a number", [] { return valueSetting({ { "a", 1 } }, 2, "a.b"); }, KeyPathError::cannotGetValue("a") },
        { "set beside an entry", [] { return valueSetting({ { "a", nested({ { "c", 3 } }) } }, 2, "a.b"); },
            Dictionary { { "a", nested({ { "c", 3 }, { "b", 2 } }) } } },
        { "set at an empty path", [] { return valueSetting({}, 2, ""); }, KeyPathError::cannotSetValue("") },
        { "remove the last entry of a level", [&] { return valueRemoving(ab, "a.b"); }, Dictionary { { "z", 0 } } },
        { "remove one of two", [] { return valueRemoving({ { "a", nested({ { "b", 1 }, { "c", 2 } }) }, { "z", 0 } }, "a.b"); },
            Dictionary { { "a", nested({ { "c", 2 } }) }, { "z", 0 } } },
        { "remove what is not there", [] { return valueRemoving({ { "z", 0 } }, "a.b"); }, Dictionary { { "z", 0 } } },
        { "remove with a doubled dot", [&] { return valueRemoving(ab, "a..b"); }, Dictionary { { "z", 0 } } },
        { "remove empties every level", [] { return valueRemoving({ { "x", nested({ { "y", nested({ { "z", 1 } }) } }) }, { "k", 1 } }, "x.y.z"); },
            Dictionary { { "k", 1 } } },
        { "remove through a number", [] { return valueRemoving({ { "a", 1 } }, "a.b"); }, KeyPathError::cannotGetValue("a") },
        { "remove at an empty path", [] { return valueRemoving({ { "a", 1 } }, ""); }, KeyPathError::cannotSetValue("") },
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto got = outcome(row.operation);
        EXPECT_TRUE(same(got, row.expected)) << describe(got) << " instead of " << describe(row.expected);
    }
}

TEST(KeyPathTest, MutatingFormsChangeTheReceiverOnlyOnSuccess)
{
    Dictionary receiver { { "a", 1 }, { "g", nested({ { "speed", 2.0 } }) } };
    const auto before = receiver;
    EXPECT_THROW(valueSet(receiver, PropertyList(3), "a.b"), KeyPathError);
    EXPECT_THROW(valueRemove(receiver, "a.b"), KeyPathError);
    EXPECT_THROW(valueSet(receiver, PropertyList(3), "..."), KeyPathError);
    EXPECT_EQ(receiver, before);

    valueSet(receiver, PropertyList(0.5), "g.speed");
    EXPECT_EQ(value<double>(receiver, "g.speed"), 0.5);
    // No null in a property list: setting no value takes the entry away.
    valueSet(receiver, std::nullopt, "g.speed");
    EXPECT_EQ(receiver, (Dictionary { { "a", 1 } }));
    valueRemove(receiver, "a");
    EXPECT_TRUE(receiver.empty());
}

}}
