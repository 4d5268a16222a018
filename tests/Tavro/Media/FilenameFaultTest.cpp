#include "Tavro/Media/Media.Center.Item.Actions.Filename.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace { namespace TAVRO_TEST_FILE {

using tavro::FilenameFault;

TEST(FilenameFault, EveryNameThatIsNotOnePlainLineIsRefusedForItsFirstFault)
{
    using namespace std::string_literals;
    const struct {
        std::string name;
        std::optional<FilenameFault> fault;
    } cases[] = {
        { "", FilenameFault::empty },
        { " ", FilenameFault::blank },
        { " \t ", FilenameFault::controlCharacter },
        { "\u00A0\u3000", FilenameFault::blank },
        { ".", FilenameFault::dots },
        { "..", FilenameFault::dots },
        { std::string(256, 'a'), FilenameFault::tooLong },
        { "x/y", FilenameFault::slash },
        { "a\0b.gif"s, FilenameFault::nul },
        { "a\tb.gif", FilenameFault::controlCharacter },
        { "a\nb.gif", FilenameFault::lineBreak },
        { "a\rb.gif", FilenameFault::lineBreak },
        { "a\u0085b.gif", FilenameFault::lineBreak },
        { "a\u2028b.gif", FilenameFault::lineBreak },
        { "a\u2029b.gif", FilenameFault::lineBreak },
        { "a\x7F" "b.gif", FilenameFault::controlCharacter },
        { "a\u0090b.gif", FilenameFault::controlCharacter },
        { "evil\u202Efig.exe", FilenameFault::bidiControl },
        { "a\u202Ab.gif", FilenameFault::bidiControl },
        { "a\u2066b\u2069.gif", FilenameFault::bidiControl },
        // Sound names: spaces inside, other scripts, a name of exactly 255 bytes, a dot
        // first, and bytes that are not UTF-8 (taken as they are).
        { "ok name.gif", std::nullopt },
        { " leading space.gif", std::nullopt },
        { "émoji 🎬 名前.gif", std::nullopt },
        { std::string(251, 'a') + ".gif", std::nullopt },
        { ".hidden.gif", std::nullopt },
        { "caf\xE9.gif", std::nullopt },
        // An overlong "/" is no slash, and no character at all.
        { "a\xC0\xAF" "b.gif", std::nullopt },
        // U+200F (a mark, not an embedding, override or isolate) is allowed.
        { "a\u200Fb.gif", std::nullopt },
    };
    for (const auto& test : cases)
        EXPECT_EQ(tavro::filenameFault(test.name), test.fault) << tavro::printableFilename(test.name);
}

TEST(FilenameFault, APrintedNameStaysOnOneLineAndShowsWhatItHides)
{
    const struct {
        std::string name;
        std::string printed;
    } cases[] = {
        { "clip.gif", "clip.gif" },
        { "a\nb.gif", "a\\u{000A}b.gif" },
        { "evil\u202Efig.exe", "evil\\u{202E}fig.exe" },
        { "caf\xE9.gif", "caf\\x{E9}.gif" },
        { "né.gif", "né.gif" },
    };
    for (const auto& test : cases)
        EXPECT_EQ(tavro::printableFilename(test.name), test.printed);
}

}}
