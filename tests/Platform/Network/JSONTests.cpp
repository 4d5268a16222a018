#include "Platform/Network/JSON.hpp"
#include "Platform/Network/MIMEType.hpp"
#include "Platform/Network/MultipartFormData.hpp"

#include <gtest/gtest.h>

using namespace platform::network;

TEST(JSON, ParseGivesNullForAbsentBrokenAndScalarTexts)
{
    struct Case {
        std::optional<std::string> text;
        bool isNull;
    };
    for (const auto& [text, isNull] : std::vector<Case> { { std::nullopt, true }, { "x", true }, { "3", true }, { "\"s\"", true },
             { "{}", false }, { "[]", false }, { "{\"error\":1}", false } }) {
        auto value = json::parse(text);
        EXPECT_EQ(value.is_null(), isNull) << text.value_or("<absent>");
        EXPECT_FALSE(json::stringAt(value, { "error" }));
    }
}

TEST(JSON, StringLookupsCountOnlyStrings)
{
    auto value = json::parse(R"({"error":{".tag":"x","n":3},"s":"t","a":["u"]})");
    EXPECT_EQ(json::stringAt(value, { "error", ".tag" }), "x");
    EXPECT_EQ(json::stringAt(value, { "s" }), "t");
    EXPECT_FALSE(json::stringAt(value, { "error" }));
    EXPECT_FALSE(json::stringAt(value, { "error", "n" }));
    EXPECT_FALSE(json::stringAt(value, { "s", "t" }));
    EXPECT_FALSE(json::stringAt(value, { "a" }));
}

TEST(JSON, CompactKeepsInsertionOrder)
{
    JSON value = JSON::object();
    value["path"] = "/A";
    value["b"] = 1;
    EXPECT_EQ(json::compact(value), R"({"path":"/A","b":1})");
}

TEST(JSON, AsciiEscapedWritesEveryNonAsciiCharacterAsEscapes)
{
    EXPECT_EQ(json::asciiEscaped(JSON { { "path", "/Grüße 😀.gif" } }), R"({"path":"/Gr\u00fc\u00dfe \ud83d\ude00.gif"})");
    auto broken = json::asciiEscaped(JSON { { "path", "a\r\nb\x7f" } });
    EXPECT_EQ(broken, R"({"path":"a\r\nb\u007f"})");
    EXPECT_EQ(broken.find('\n'), std::string::npos);
    for (unsigned char c : broken)
        EXPECT_LT(c, 0x7f);
}

TEST(MIMEType, ForExtension)
{
    struct Case {
        const char* extension;
        const char* type;
    };
    for (const auto& [extension, type] : std::vector<Case> { { "gif", "image/gif" }, { "GIF", "image/gif" }, { "mp4", "video/mp4" },
             { "mov", "video/quicktime" }, { "zzqx", "application/octet-stream" }, { "", "application/octet-stream" } })
        EXPECT_EQ(MIMEType::forExtension(extension), type) << extension;
}

TEST(MultipartFormData, FileNamesCannotBreakTheirHeader)
{
    MultipartFormData form;
    form.append(std::string("x"), "gif", "a \"b\"\r\nX: y.gif", "image/gif");
    EXPECT_EQ(MultipartFormData::contentDisposition(form.parts()[0]), "form-data; name=\"gif\"; filename=\"a %22b%22%0D%0AX: y.gif\"");
}
