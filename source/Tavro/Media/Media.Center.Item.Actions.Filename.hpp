#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavro {

// Why a text cannot be the new name of an exported file: a name is one path component
// that shows as one plain line, read the same way in every direction.
enum class FilenameFault {
    empty,
    // Nothing but white space.
    blank,
    // "." or "..".
    dots,
    // Longer than the 255 bytes a file system's name holds.
    tooLong,
    slash,
    nul,
    // Line feed, carriage return, vertical tab, form feed, next line, or the line and
    // paragraph separators.
    lineBreak,
    // Any other C0 control, DEL or a C1 control.
    controlCharacter,
    // The bidirectional embeddings, overrides and isolates, which make a name read in
    // another order than its characters stand ("clip\u202Efig.exe" shows as "clipexe.gif").
    bidiControl,
};

// The first fault of `name` (its bytes as UTF-8; bytes that are not UTF-8 are taken as
// they are), none for a sound name.
std::optional<FilenameFault> filenameFault(std::string_view name);

// `name` on one line, for logs: line breaks, controls and bidirectional controls as
// "\u{202E}", bytes that are not UTF-8 as "\x{E9}"; the rest as it is.
std::string printableFilename(std::string_view name);

}
