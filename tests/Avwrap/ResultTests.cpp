#include "Avwrap/Dictionary.hpp"
#include "Avwrap/Error.hpp"
#include "Avwrap/Identable.hpp"
#include "Avwrap/Result.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace avwrap {
namespace { namespace TAVRO_TEST_FILE {

struct HandleCase {
    const char* name;
    int result;
    bool retry;
    bool eof;
    std::optional<Status> status; // none: throws
    const char* description;      // the thrown text
};

TEST(Handle, MapsReturnCodesByTheCallersFlags)
{
    const HandleCase cases[] = {
        { "zero", 0, false, false, Status::success, nullptr },
        { "one", 1, true, true, Status::success, nullptr },
        { "positive", 4096, false, false, Status::success, nullptr },
        { "again allowed", AVERROR(EAGAIN), true, false, Status::retry, nullptr },
        { "again allowed with eof", AVERROR(EAGAIN), true, true, Status::retry, nullptr },
        { "again refused", AVERROR(EAGAIN), false, true, std::nullopt, "Resource temporarily unavailable" },
        { "eof allowed", AVERROR_EOF, false, true, Status::eof, nullptr },
        { "eof refused", AVERROR_EOF, true, false, std::nullopt, "End of file" },
        { "missing file", AVERROR(ENOENT), true, true, std::nullopt, "No such file or directory" },
        { "invalid data", AVERROR_INVALIDDATA, true, true, std::nullopt, "Invalid data found when processing input" },
        { "unknown code", -123456, false, false, std::nullopt, "Error number -123456 occurred" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        if (entry.status) {
            EXPECT_EQ(handle(entry.result, entry.retry, entry.eof, "step"), *entry.status);
            continue;
        }
        try {
            handle(entry.result, entry.retry, entry.eof, "Failed step.");
            ADD_FAILURE() << "no error thrown";
        } catch (const FFmpegError& error) {
            // FFmpeg's text alone: the step's message is only for the fallback.
            EXPECT_EQ(error.description(), entry.description);
            EXPECT_EQ(error.result(), entry.result);
            EXPECT_EQ(error.domain(), "Avwrap.Error");
        }
    }
}

TEST(Handle, FallbackTextNamesTheCodeAndStep)
{
    EXPECT_EQ(detail::fallbackDescription(-22, "Failed to open codec."), "Unknown error with code \"-22\" Failed to open codec..");
    EXPECT_EQ(detail::fallbackDescription(-1, std::nullopt), "Unknown error with code \"-1\".");
    EXPECT_TRUE(detail::isValidUTF8("Invalid argument"));
    EXPECT_TRUE(detail::isValidUTF8("Fehler: ungültig ✓"));
    EXPECT_FALSE(detail::isValidUTF8("ung\xfcltig"));     // Latin-1
    EXPECT_FALSE(detail::isValidUTF8("\xc0\xaf"));        // overlong
    EXPECT_FALSE(detail::isValidUTF8("\xed\xa0\x80"));    // surrogate
    EXPECT_FALSE(detail::isValidUTF8("cut \xe2\x9c"));     // truncated
}

TEST(Handle, TryAgainIsTheSystemsEAGAIN)
{
    EXPECT_EQ(AVERROR(EAGAIN), -EAGAIN);
    EXPECT_EQ(handle(-EAGAIN, true, false, std::nullopt), Status::retry);
    EXPECT_EQ(static_cast<unsigned>(AVERROR_EOF), 0xDFB9B0BBu);
}

TEST(Result, MapsStatusesToOutcomes)
{
    auto success = makeResult(3, true, true, 42);
    ASSERT_TRUE(success.isSuccess());
    EXPECT_EQ(success.value(), 42);

    EXPECT_TRUE(makeResult(AVERROR(EAGAIN), true, true).isUnavailable());
    EXPECT_TRUE(makeResult(AVERROR_EOF, true, true).isEof());

    // An operation that allows neither can only succeed or fail.
    auto again = makeResult(AVERROR(EAGAIN), false, false);
    ASSERT_TRUE(again.isError());
    EXPECT_THROW(again.rethrowIfError(), FFmpegError);
    auto end = makeResult(AVERROR_EOF, false, false);
    ASSERT_TRUE(end.isError());
    try {
        end.rethrowIfError();
        FAIL();
    } catch (const FFmpegError& error) {
        EXPECT_EQ(error.description(), "End of file");
    }
}

TEST(Dictionary, BuildsFromAKeyedMapInOrder)
{
    EXPECT_FALSE(Dictionary::construct({}));

    auto dictionary = Dictionary::construct({ { "loop", std::int64_t(0) }, { "final_delay", std::int64_t(250) }, { "name", std::string("text") } });
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary.count(), 3);
    EXPECT_STREQ(dictionary.value("loop"), "0");
    EXPECT_STREQ(dictionary.value("final_delay"), "250");
    EXPECT_STREQ(dictionary.value("name"), "text");

    auto replaced = Dictionary::construct({ { "key", std::int64_t(-1) }, { "key", std::int64_t(2) } });
    EXPECT_EQ(replaced.count(), 1);
    EXPECT_STREQ(replaced.value("key"), "2");

    Dictionary moved = std::move(replaced);
    EXPECT_FALSE(replaced);
    EXPECT_STREQ(moved.value("key"), "2");
}

struct Node : Identable {
    int content = 7;
};

TEST(Identable, ComparesIdentityNotContents)
{
    Node first;
    Node second;
    EXPECT_FALSE(first == second);
    EXPECT_TRUE(first == first);
}

}}
}
