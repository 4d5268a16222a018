#pragma once

#include "Sturdel/Mutable.hpp"
#include "Tavro/Application/Preferences.hpp"

#include <filesystem>
#include <memory>
#include <optional>

namespace tavro {

// The output folder, kept under "General.OutputDirectory.Path" with the home folder
// written as "~" (only where it is a whole path component). Reading expands the "~";
// nothing checks the folder exists. Writing nil removes the key. The key's changes are
// the change source: every change of the key through the store (this composite, the
// single-key member, the migration) reaches each observer once, as the path a read
// makes of the stored text. The bookmark key of sandboxed builds is never touched.
// Holds nothing; any thread.
class Preferences::General::OutputDirectoryURL final : public sturdel::Mutable<std::optional<std::filesystem::path>> {
public:
    using Path = std::optional<std::filesystem::path>;

    static std::shared_ptr<OutputDirectoryURL> make();

    // A new value over this one that passes only existing directories, both ways:
    // reading gives nil for a stored folder that is gone, and writing a folder that is
    // not an existing directory clears the preference.
    std::shared_ptr<sturdel::Mutable<Path>> validated();

    // The path a read makes of a stored text.
    static Path fromStored(const std::optional<std::string>& stored);

private:
    OutputDirectoryURL();
};

}
